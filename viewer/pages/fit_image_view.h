// An image viewer that fits its bitmap into its bounds keeping the aspect
// ratio (best fit, centred) and refits whenever it is resized.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QLabel;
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
  // One line of facts along the bottom edge, below the picture (never over
  // it); hidden when empty. The full text is also the tooltip.
  void SetInfoText(const QString& text);
  QString InfoText() const;
  QLabel* InfoStrip() const { return info_; }
  // Where the picture may be drawn: the viewer less the info strip.
  QRect PictureArea() const;

 signals:
  // A left click on the picture, and a context menu asked for on it.
  void clicked();
  void contextMenuRequested(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void PlaceInfoStrip();

  QLabel* info_ = nullptr;
  bool pressed_ = false;
  QImage bitmap_;
  QPixmap scaled_;  // the bitmap at FittedRect's size, made on first paint
  Overlay overlay_;
};

// Best fit of a size into bounds, centred; empty for an empty size.
QRect BestFitRect(QSize image, QRect bounds);

// A bitmap smoothly scaled for the screen. Gray bitmaps stay 8-bit in memory;
// their 32-bit form is made here, where Qt scales it several times faster.
QImage SmoothlyScaled(const QImage& bitmap, QSize size, Qt::AspectRatioMode mode);
