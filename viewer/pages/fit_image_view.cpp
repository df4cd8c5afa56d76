#include "fit_image_view.h"

#include <QPainter>
#include <QTransform>

QRect BestFitRect(QSize image, QRect bounds) {
  if (image.isEmpty() || bounds.isEmpty()) return {};
  const QSize fitted = image.scaled(bounds.size(), Qt::KeepAspectRatio);
  const QSize size(std::max(fitted.width(), 1), std::max(fitted.height(), 1));
  return QRect(bounds.x() + (bounds.width() - size.width()) / 2, bounds.y() + (bounds.height() - size.height()) / 2,
               size.width(), size.height());
}

FitImageView::FitImageView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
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

QRect FitImageView::FittedRect() const { return IsEmpty() ? QRect() : BestFitRect(bitmap_.size(), rect()); }

void FitImageView::resizeEvent(QResizeEvent* event) {
  scaled_ = QPixmap();
  QWidget::resizeEvent(event);
}

void FitImageView::paintEvent(QPaintEvent*) {
  const QRect target = FittedRect();
  if (target.isEmpty()) return;
  // Scale once per size: repaints of an unchanged viewer only blit.
  if (scaled_.size() != target.size())
    scaled_ = QPixmap::fromImage(bitmap_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  QPainter painter(this);
  painter.drawPixmap(target.topLeft(), scaled_);
  if (overlay_) {
    QTransform t;
    t.translate(target.x(), target.y());
    t.scale(static_cast<double>(target.width()) / bitmap_.width(), static_cast<double>(target.height()) / bitmap_.height());
    overlay_(painter, t);
  }
}
