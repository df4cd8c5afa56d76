/*
 * Shows one print enlarged in a single shared top-level window. ShowInZoomWindow builds a title,
 * creates or reuses the window, and passes it the bitmap, its resolution and any minutiae sets.
 * ZoomWindow holds a toolbar, a scroll area around a ZoomCanvas, and a ScaleBar. Every zoom change
 * goes through SetZoomAt, which resizes the canvas, moves the scroll bars and then refreshes the
 * percentage label, the button states and the scale bar through UpdateZoomLabel. The canvas paints
 * only the exposed region and then runs an optional overlay with the image-to-canvas scale, which
 * is how minutiae are drawn.
 */
#include "zoom_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "image_dispatcher.h"
#include "minutiae_views.h"
#include "nist_engine.h"
#include "picture_file.h"

namespace {

const QString kViewerTitle = QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1-2000) viewer");

// The one zoom window shared by all callers; a QPointer, so it turns null by itself once the
// window, deleted on close, is gone.
QPointer<ZoomWindow>& SharedZoomWindow() {
  static QPointer<ZoomWindow> window;
  return window;
}

}  // namespace

// ---------------------------------------------------------------------------
// ZoomCanvas

ZoomCanvas::ZoomCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ZoomCanvas"));
  // paintEvent fills the exposed rectangle itself before drawing, so Qt need not erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZoomCanvas::SetImage(const QImage& image) {
  image_ = image;
  // The scroll area does not resize its widget, so the canvas size must follow sizeHint on every
  // image or zoom change for the scroll range to match.
  resize(sizeHint());
  update();
}

void ZoomCanvas::SetZoom(double zoom) {
  zoom_ = zoom;
  resize(sizeHint());
  update();
}

void ZoomCanvas::SetOverlay(Overlay overlay) {
  overlay_ = std::move(overlay);
  update();
}

QSize ZoomCanvas::sizeHint() const {
  // Image size times zoom, rounded, and at least 1x1 so a null image or a tiny zoom still gives a
  // valid widget; 500x400 at 1.25 gives 625x500.
  return {std::max(1, static_cast<int>(std::lround(image_.width() * zoom_))),
          std::max(1, static_cast<int>(std::lround(image_.height() * zoom_)))};
}

void ZoomCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().window());
  if (image_.isNull()) return;
  // Map only the exposed rectangle back to the image, so a print zoomed to
  // many times its size costs no more than the window shows.
  const QRectF target = QRectF(event->rect()).intersected(QRectF(QPointF(0, 0), QSizeF(size())));
  // Dividing by the zoom maps canvas pixels to image pixels: at zoom 4, a 100x100 exposed area at
  // (400,200) reads the 25x25 image area at (100,50).
  const QRectF source(target.x() / zoom_, target.y() / zoom_, target.width() / zoom_, target.height() / zoom_);
  // Smoothing only when shrinking, so enlarged prints keep hard pixel edges.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1.0);
  painter.drawImage(target, image_, source);
  // The overlay gets the same scale as the image, so it can draw in image-pixel coordinates.
  if (overlay_) overlay_(painter, QTransform::fromScale(zoom_, zoom_));
}

// ---------------------------------------------------------------------------
// ScaleBar

ScaleBarLength ScaleBarFor(int ppi, double zoom, int maxPixels) {
  // The negated test also rejects a NaN zoom; an empty result hides the bar.
  if (ppi <= 0 || !(zoom > 0) || maxPixels <= 0) return {};
  // 25.4 mm per inch turns ppi into image pixels per millimetre, and the zoom turns those into
  // screen pixels.
  const double pixelsPerMm = ppi / 25.4 * zoom;
  ScaleBarLength best;
  // Candidates run 0.1, 0.2, 0.5, 1 and so on up to 500 mm, and the longest that fits wins. At 500
  // ppi and zoom 1 there are about 19.69 px per mm: 5 mm is about 98 px and 10 mm about 197 px, so
  // within 160 px the bar is 5 mm, 98 px.
  for (const double decade : {0.1, 1.0, 10.0, 100.0})
    for (const int step : {1, 2, 5}) {
      const double mm = decade * step;
      const double pixels = mm * pixelsPerMm;
      if (pixels <= maxPixels && mm > best.millimetres) best = {mm, static_cast<int>(std::lround(pixels))};
    }
  // A winner that rounds to zero pixels, as at very small zooms, counts as no bar.
  return best.pixels > 0 ? best : ScaleBarLength{};
}

ScaleBar::ScaleBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ZoomScaleBar"));
  // Stays hidden until SetScale finds a length.
  hide();
}

void ScaleBar::SetScale(int ppi, double zoom) {
  length_ = ScaleBarFor(ppi, zoom, kMaxBarPixels);
  setVisible(length_.pixels > 0);
  setToolTip(ppi > 0 ? QStringLiteral("%1 ppi").arg(ppi) : QString());
  update();
}

QString ScaleBar::Text() const {
  // The C locale keeps a decimal point whatever the user's locale; 'g' with 3 digits prints 0.5 or
  // 5 without trailing zeros.
  return length_.pixels > 0 ? QStringLiteral("%1 mm").arg(QLocale::c().toString(length_.millimetres, 'g', 3)) : QString();
}

QSize ScaleBar::sizeHint() const {
  const QFontMetrics fm(font());
  // Room for the longest bar plus the widest label, so the widget keeps its width as the scale
  // changes.
  return {kMaxBarPixels + fm.horizontalAdvance(QStringLiteral(" 500 mm ")) + 12, fm.height() + 10};
}

void ScaleBar::paintEvent(QPaintEvent*) {
  if (length_.pixels <= 0) return;
  QPainter p(this);
  const int y = height() / 2;
  // The bar starts 6 px in, and its text starts 6 px past the bar's end.
  const int x0 = 6, x1 = x0 + length_.pixels;
  p.setPen(QPen(palette().windowText().color(), 2));
  p.drawLine(x0, y, x1, y);
  p.drawLine(x0, y - 4, x0, y + 4);
  p.drawLine(x1, y - 4, x1, y + 4);
  p.drawText(QRect(x1 + 6, 0, width() - x1 - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, Text());
}

// ---------------------------------------------------------------------------
// ZoomWindow

ZoomWindow::ZoomWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("ZoomWindow"));
  // Closing, Escape included, destroys the window, which is what clears the shared QPointer.
  setAttribute(Qt::WA_DeleteOnClose);

  toolBar_ = new QToolBar(this);
  zoomIn_ = toolBar_->addAction(QStringLiteral("Zoom in"), this, &ZoomWindow::ZoomIn);
  zoomOut_ = toolBar_->addAction(QStringLiteral("Zoom out"), this, &ZoomWindow::ZoomOut);
  fit_ = toolBar_->addAction(QStringLiteral("Fit to window"), this, &ZoomWindow::FitToWindow);
  actual_ = toolBar_->addAction(QStringLiteral("1:1"), this, &ZoomWindow::ActualSize);
  zoomIn_->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::Key_Plus)});
  zoomOut_->setShortcuts({QKeySequence::ZoomOut, QKeySequence(Qt::Key_Minus)});
  fit_->setShortcut(QKeySequence(Qt::Key_F));
  actual_->setShortcut(QKeySequence(Qt::Key_1));
  // The keys act anywhere in this window but not in the owner window.
  for (QAction* a : {zoomIn_, zoomOut_, fit_, actual_}) a->setShortcutContext(Qt::WindowShortcut);
  toolBar_->addSeparator();
  showMinutiae_ = toolBar_->addAction(QStringLiteral("Show minutiae"));
  showMinutiae_->setCheckable(true);
  // Disabled until SetMinutiae receives at least one set.
  showMinutiae_->setEnabled(false);
  connect(showMinutiae_, &QAction::toggled, this, [this](bool) { ApplyMinutiae(); });
  toolBar_->addSeparator();
  zoomLabel_ = new QLabel(toolBar_);
  toolBar_->addWidget(zoomLabel_);

  // Created without a parent; setWidget puts it inside the scroll area.
  canvas_ = new ZoomCanvas;
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("ZoomScrollArea"));
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setWidget(canvas_);
  // The canvas keeps its zoomed size and the scroll area scrolls over it rather than stretching
  // it.
  scroll_->setWidgetResizable(false);
  // Wheel zoom and drag-to-pan are handled in this filter before the scroll area sees the events.
  scroll_->viewport()->installEventFilter(this);
  scroll_->viewport()->setCursor(Qt::OpenHandCursor);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar_);
  layout->addWidget(scroll_);
  scaleBar_ = new ScaleBar(this);
  layout->addWidget(scaleBar_, 0, Qt::AlignLeft);
  UpdateZoomLabel();
}

void ZoomWindow::SetImage(const QImage& bitmap, const QString& description) {
  setWindowTitle(description.isEmpty() ? kViewerTitle : kViewerTitle + " - " + description);
  canvas_->SetImage(bitmap);
  // Each new image starts at 1:1, whatever the previous zoom was.
  canvas_->SetZoom(1.0);
  UpdateZoomLabel();
  // Large enough for the print where the screen allows it.
  QSize wanted = bitmap.size() + QSize(scroll_->frameWidth() * 2 + 4, toolBar_->sizeHint().height() + 4);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    wanted = wanted.boundedTo(screen->availableSize() * 0.9);
  resize(wanted.expandedTo(QSize(320, 240)));
}

void ZoomWindow::SetResolution(int ppi) {
  // Any non-positive value becomes -1, unknown, which hides the scale bar.
  ppi_ = ppi > 0 ? ppi : -1;
  UpdateZoomLabel();
}

void ZoomWindow::SetMinutiae(std::vector<minutiae::RecordMinutiae> sets) {
  minutiae_ = std::move(sets);
  showMinutiae_->setEnabled(!minutiae_.empty());
  ApplyMinutiae();
}

void ZoomWindow::ApplyMinutiae() {
  // An empty overlay makes paintEvent draw the image only.
  if (!showMinutiae_->isChecked() || minutiae_.empty()) {
    canvas_->SetOverlay({});
    return;
  }
  // The lambda reads minutiae_ at paint time, so later SetMinutiae calls show without a new
  // overlay.
  canvas_->SetOverlay([this](QPainter& p, const QTransform& t) { PaintMinutiaeSets(p, t, minutiae_); });
}

const QImage& ZoomWindow::Image() const { return canvas_->Image(); }
double ZoomWindow::Zoom() const { return canvas_->Zoom(); }

void ZoomWindow::ZoomIn() { SetZoom(Zoom() * kZoomStep); }
void ZoomWindow::ZoomOut() { SetZoom(Zoom() / kZoomStep); }
void ZoomWindow::ActualSize() { SetZoom(1.0); }

void ZoomWindow::FitToWindow() {
  const QImage& image = Image();
  if (image.isNull()) return;
  const QSize room = scroll_->maximumViewportSize();
  // The smaller ratio makes the whole image fit in the room the viewport has without scroll bars;
  // a 1000x800 image in 500x600 gives min(0.5, 0.75) = 0.5.
  const double zoom = std::min(static_cast<double>(room.width()) / image.width(),
                               static_cast<double>(room.height()) / image.height());
  // Still clamped in SetZoomAt, so a very large image fits at no less than 1/16.
  SetZoom(zoom);
}

void ZoomWindow::SetZoom(double zoom) { SetZoomAt(zoom, scroll_->viewport()->rect().center()); }

void ZoomWindow::SetZoomAt(double zoom, const QPoint& anchor) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  const double old = Zoom();
  QScrollBar* h = scroll_->horizontalScrollBar();
  QScrollBar* v = scroll_->verticalScrollBar();
  // The image point under the anchor, before the change.
  const QPointF inCanvas = canvas_->mapFrom(scroll_->viewport(), anchor);
  const QPointF imagePoint = inCanvas / old;
  canvas_->SetZoom(zoom);
  // Keep that point under the anchor where the scroll bars allow it.
  h->setValue(static_cast<int>(std::lround(imagePoint.x() * zoom - anchor.x())));
  v->setValue(static_cast<int>(std::lround(imagePoint.y() * zoom - anchor.y())));
  UpdateZoomLabel();
}

void ZoomWindow::UpdateZoomLabel() {
  // The percentage is rounded, so 1.25 shows 125%. The buttons turn off at each limit.
  zoomLabel_->setText(QStringLiteral("  %1%").arg(std::lround(Zoom() * 100)));
  zoomIn_->setEnabled(Zoom() < kMaxZoom);
  zoomOut_->setEnabled(Zoom() > kMinZoom);
  if (scaleBar_) scaleBar_->SetScale(ppi_, Zoom());
}

bool ZoomWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != scroll_->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      const int delta = wheel->angleDelta().y();
      // Shift scrolls sideways and Ctrl-less horizontal wheels scroll: only
      // the plain vertical wheel zooms.
      if (delta == 0 || (wheel->modifiers() & Qt::ShiftModifier)) return false;
      // 120 units is one standard notch, so one notch multiplies the zoom by 1.25 and two notches
      // by 1.5625; the zoom is anchored at the cursor.
      const double steps = delta / 120.0;
      SetZoomAt(Zoom() * std::pow(kZoomStep, steps), wheel->position().toPoint());
      // Consuming the event stops the scroll area from scrolling as well.
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      dragging_ = true;
      // Each move applies only the step since the previous position, because dragStart_ is moved
      // along with the mouse.
      dragStart_ = mouse->position().toPoint();
      scroll_->viewport()->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      if (!dragging_) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint now = mouse->position().toPoint();
      const QPoint delta = now - dragStart_;
      dragStart_ = now;
      // Subtracting makes the content follow the mouse: a drag to the right lowers the horizontal
      // value.
      scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->value() - delta.x());
      scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() - delta.y());
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      scroll_->viewport()->setCursor(Qt::OpenHandCursor);
      return true;
    default: return false;
  }
}

void ZoomWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

QString ZoomWindowDescription(const NistRecord& r, const QImage& bitmap) {
  QString text = QStringLiteral("Type-%1 record, IDC %2").arg(r.recordType).arg(QString::fromLatin1(r.IDC));
  const std::string position = ConvertFingerPositionCodeIntoStr(r.FGP1);
  // A known position gives its name with the code in brackets; otherwise the raw code is shown.
  if (!position.empty())
    text += QStringLiteral(", %1 (%2)").arg(QString::fromLatin1(position), QString::fromLatin1(r.FGP1));
  else
    text += QStringLiteral(", finger position %1").arg(QString::fromLatin1(r.FGP1));
  if (!bitmap.isNull()) text += QStringLiteral(", %1x%2").arg(bitmap.width()).arg(bitmap.height());
  return text;
}

ZoomWindow* ShowInZoomWindow(const QImage& bitmap, int recordType, int recordIndex, const QString& text,
                             QWidget* owner) {
  // A null bitmap returns early, leaving any open window as it is.
  if (bitmap.isNull()) return nullptr;
  QString description = text;
  if (description.isEmpty()) {
    // The description is looked up only when type and index name an existing record.
    if (const RecordTypeState* state = NistType(recordType);
        state && recordIndex >= 0 && static_cast<size_t>(recordIndex) < state->list.size())
      description = ZoomWindowDescription(*state->list[static_cast<size_t>(recordIndex)], bitmap);
  }
  QPointer<ZoomWindow>& window = SharedZoomWindow();
  // A window made for another owner is replaced so the new one closes with this owner; the pointer
  // is cleared by hand so a new window is built at once instead of waiting for the deferred
  // deletion.
  if (window && owner && window->parentWidget() != owner) {
    window->close();  // deletes itself later
    window = nullptr;
  }
  // With no owner given, an existing window is reused whatever its parent.
  if (!window) window = new ZoomWindow(owner);
  window->SetImage(bitmap, description);
  const RecordTypeState* state = NistType(recordType);
  const bool known = state && recordIndex >= 0 && static_cast<size_t>(recordIndex) < state->list.size();
  // With a known record the resolution comes from PicturePpi on that record, otherwise from
  // ImagePpi on the bitmap alone.
  window->SetResolution(known ? PicturePpi(nist_current, *state->list[static_cast<size_t>(recordIndex)], bitmap)
                              : ImagePpi(bitmap));
  // An empty list disables Show minutiae and clears the overlay.
  window->SetMinutiae(minutiae::MinutiaeOnImage(nist_current, recordType, recordIndex));
  // Raising and activating bring a reused window to the front.
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// Null when no window is open or the last one was closed.
ZoomWindow* CurrentZoomWindow() { return SharedZoomWindow(); }
