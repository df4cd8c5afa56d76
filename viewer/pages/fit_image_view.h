// An image viewer that fits its bitmap into its bounds keeping the aspect
// ratio (best fit, centred) and refits whenever it is resized.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QPainter;
class QTransform;

class FitImageView : public QWidget {
  Q_OBJECT
 public:
  explicit FitImageView(QWidget* parent = nullptr);

  // The viewer keeps its own copy of the bitmap (DrawResizedBitmapOnForm).
  void SetBitmap(const QImage& bitmap);
  void Clear() { SetBitmap(QImage()); }
  const QImage& Bitmap() const { return bitmap_; }
  bool IsEmpty() const { return bitmap_.isNull() || bitmap_.width() == 0 || bitmap_.height() == 0; }
  // Where the bitmap is drawn at the current size; empty when there is none.
  QRect FittedRect() const;
  // Drawn over the bitmap on every paint, with the map from bitmap pixels to
  // the viewer (minutiae); an empty function draws nothing.
  using Overlay = std::function<void(QPainter&, const QTransform&)>;
  void SetOverlay(Overlay overlay);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage bitmap_;
  QPixmap scaled_;  // the bitmap at FittedRect's size, made on first paint
  Overlay overlay_;
};

// Best fit of a size into bounds, centred; empty for an empty size.
QRect BestFitRect(QSize image, QRect bounds);
