// The enlarged view of one print: a window with the bitmap at full size and
// zoom in, zoom out, fit to window and 1:1, mouse-wheel zoom and scrolling.
#pragma once

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <vector>

#include "minutiae.h"
#include "nist_model.h"

class QAction;
class QLabel;
class QToolBar;

// Draws the image at the zoom factor; only the exposed part is scaled.
class ZoomCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit ZoomCanvas(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }
  QSize sizeHint() const override;
  // Drawn over the image with the map from image pixels to the canvas.
  using Overlay = std::function<void(QPainter&, const QTransform&)>;
  void SetOverlay(Overlay overlay);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  double zoom_ = 1.0;
  Overlay overlay_;
};

// A bar of a round length in millimetres for a resolution and a zoom: the
// longest of 0.1, 0.2, 0.5, 1, 2, 5 ... 500 mm that fits in `maxPixels` on
// the screen. Zero millimetres when the resolution is unknown (ppi <= 0).
struct ScaleBarLength {
  double millimetres = 0;
  int pixels = 0;
};
ScaleBarLength ScaleBarFor(int ppi, double zoom, int maxPixels);

// The scale bar below the zoomed picture; hidden while the resolution is
// unknown.
class ScaleBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxBarPixels = 160;
  explicit ScaleBar(QWidget* parent = nullptr);
  void SetScale(int ppi, double zoom);
  ScaleBarLength Length() const { return length_; }
  QString Text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScaleBarLength length_;
};

class ZoomWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinZoom = 1.0 / 16;
  static constexpr double kMaxZoom = 16.0;
  static constexpr double kZoomStep = 1.25;

  explicit ZoomWindow(QWidget* parent = nullptr);

  // Shows a bitmap at 1:1; `description` follows the viewer title in the
  // window title.
  void SetImage(const QImage& bitmap, const QString& description);
  // The picture's resolution in pixels per inch (-1 unknown): the scale bar.
  void SetResolution(int ppi);
  int Resolution() const { return ppi_; }
  ScaleBar* Scale() const { return scaleBar_; }
  const QImage& Image() const;
  double Zoom() const;

  void ZoomIn();
  void ZoomOut();
  void FitToWindow();
  void ActualSize();
  // Zoom to a factor (clamped) keeping the image point under `anchor` (a
  // position in the viewport) where it is; the viewport centre by default.
  void SetZoom(double zoom);
  void SetZoomAt(double zoom, const QPoint& anchor);

  QScrollArea* ScrollArea() const { return scroll_; }
  ZoomCanvas* Canvas() const { return canvas_; }
  QAction* ZoomInAction() const { return zoomIn_; }
  QAction* ZoomOutAction() const { return zoomOut_; }
  QAction* FitAction() const { return fit_; }
  QAction* ActualSizeAction() const { return actual_; }
  // "Show minutiae": draws the minutiae of the Type-9 records placed on the
  // print shown; enabled only when there are some.
  void SetMinutiae(std::vector<minutiae::RecordMinutiae> sets);
  QAction* ShowMinutiaeAction() const { return showMinutiae_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateZoomLabel();
  void ApplyMinutiae();

  QToolBar* toolBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ZoomCanvas* canvas_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  ScaleBar* scaleBar_ = nullptr;
  int ppi_ = -1;
  QAction* zoomIn_ = nullptr;
  QAction* zoomOut_ = nullptr;
  QAction* fit_ = nullptr;
  QAction* actual_ = nullptr;
  QAction* showMinutiae_ = nullptr;
  std::vector<minutiae::RecordMinutiae> minutiae_;
  QPoint dragStart_;
  bool dragging_ = false;
};

// The title text of a print: type, IDC, finger position and size, for
// example "Type-4 record, IDC 1, Right thumb (1), 800x750".
QString ZoomWindowDescription(const NistRecord& record, const QImage& bitmap);

// Opens (or reuses and raises) the one zoom window with the bitmap. The two
// integers name the record shown (its type and its index in the type's list);
// the title takes `text`, or, when it is empty, ZoomWindowDescription of that
// record. A null bitmap opens nothing. Returns the window, or nullptr. The
// window closes with `owner` (the main window) when one is given.
ZoomWindow* ShowInZoomWindow(const QImage& bitmap, int recordType, int recordIndex, const QString& text,
                             QWidget* owner = nullptr);
// The zoom window currently open, if any.
ZoomWindow* CurrentZoomWindow();
