/*
 * Draws a bitmap best-fitted and centred above an optional one-line info strip, with an optional
 * overlay drawn in bitmap pixel coordinates. The scaled pixmap is cached in scaled_. It is dropped
 * whenever the bitmap, the size or the strip changes, and it is rebuilt on the next paint. Clicks
 * and context menus count only on the picture.
 */
#include "fit_image_view.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

QRect BestFitRect(QSize image, QRect bounds) {
  if (image.isEmpty() || bounds.isEmpty()) return {};
  const QSize fitted = image.scaled(bounds.size(), Qt::KeepAspectRatio);
  // KeepAspectRatio can round a thin side down to 0: 10000x1 into 100x100 gives 100x0. Forcing at
  // least 1 keeps the rect drawable.
  const QSize size(std::max(fitted.width(), 1), std::max(fitted.height(), 1));
  // Centres the fitted size: a 400x200 image in bounds (0,0,100,100) fits as 100x50 placed at
  // (0,25).
  return QRect(bounds.x() + (bounds.width() - size.width()) / 2, bounds.y() + (bounds.height() - size.height()) / 2,
               size.width(), size.height());
}

QImage SmoothlyScaled(const QImage& bitmap, QSize size, Qt::AspectRatioMode mode) {
  const QImage& source =
      bitmap.format() == QImage::Format_Grayscale8 ? bitmap.convertToFormat(QImage::Format_RGB32) : bitmap;
  return source.scaled(size, mode, Qt::SmoothTransformation);
}

FitImageView::FitImageView(QWidget* parent) : QWidget(parent) {
  // The picture may not cover the whole widget, so Qt has to clear the background before painting.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  info_ = new QLabel(this);
  info_->setObjectName(QStringLiteral("InfoStrip"));
  info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  info_->setContentsMargins(4, 1, 4, 1);
  info_->hide();
}

void FitImageView::SetInfoText(const QString& text) {
  info_->setToolTip(text);
  // The label shows an elided copy, so the whole text is kept in a property for InfoText and for
  // later refits.
  info_->setProperty("fullText", text);
  info_->setVisible(!text.isEmpty());
  PlaceInfoStrip();
  scaled_ = QPixmap();
  update();
}

QString FitImageView::InfoText() const { return info_->property("fullText").toString(); }

QRect FitImageView::PictureArea() const {
  QRect area = rect();
  // The max keeps the area from turning inverted when the strip fills the widget.
  if (!info_->isHidden()) area.setBottom(std::max(area.top(), info_->y() - 1));
  return area;
}

void FitImageView::PlaceInfoStrip() {
  // One line: a narrow viewer elides the end; the tooltip has it all. The
  // text first: the strip's height is that of the text it holds.
  const QString full = InfoText();
  // The 8 matches the strip's left and right content margins of 4 each.
  info_->setText(info_->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, width() - 8)));
  const int h = info_->sizeHint().height();
  info_->setGeometry(0, std::max(0, height() - h), width(), std::min(h, height()));
}

void FitImageView::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton && FittedRect().contains(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void FitImageView::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs both the press and the release with the left button inside the picture; a press
  // that is dragged off the picture is not a click.
  const bool click = pressed_ && event->button() == Qt::LeftButton && FittedRect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) emit clicked();
  QWidget::mouseReleaseEvent(event);
}

void FitImageView::contextMenuEvent(QContextMenuEvent* event) {
  // An empty viewer passes the event on, so a parent's menu can appear instead.
  if (IsEmpty()) {
    QWidget::contextMenuEvent(event);
    return;
  }
  emit contextMenuRequested(event->globalPos());
  event->accept();
}

void FitImageView::SetBitmap(const QImage& bitmap) {
  bitmap_ = bitmap;
  scaled_ = QPixmap();
  update();
}

void FitImageView::SetOverlay(Overlay overlay) {
  overlay_ = std::move(overlay);
  update();
}

QRect FitImageView::FittedRect() const { return IsEmpty() ? QRect() : BestFitRect(bitmap_.size(), PictureArea()); }

void FitImageView::resizeEvent(QResizeEvent* event) {
  scaled_ = QPixmap();
  PlaceInfoStrip();
  QWidget::resizeEvent(event);
}

void FitImageView::paintEvent(QPaintEvent*) {
  const QRect target = FittedRect();
  if (target.isEmpty()) return;
  // Scale once per size: repaints of an unchanged viewer only blit.
  if (scaled_.size() != target.size())
    scaled_ = QPixmap::fromImage(SmoothlyScaled(bitmap_, target.size(), Qt::IgnoreAspectRatio));
  QPainter painter(this);
  painter.drawPixmap(target.topLeft(), scaled_);
  if (overlay_) {
    QTransform t;
    t.translate(target.x(), target.y());
    // Maps bitmap pixels onto the target. A bitmap of 800x600 in the target (10,20,400,300) is
    // scaled by 0.5, so pixel (100,100) lands at (60,70).
    t.scale(static_cast<double>(target.width()) / bitmap_.width(), static_cast<double>(target.height()) / bitmap_.height());
    overlay_(painter, t);
  }
}
