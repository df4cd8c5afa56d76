/*
 * Builds a status-bar strip of label, bar and Cancel button that stays hidden until a single-shot
 * timer fires, so it appears only if End() has not stopped that timer within kShowAfterMs of
 * Begin(). SetReading and SetDecoding only rewrite the label text and the bar's range and value,
 * and either may be called between Begin and End.
 */
#include "open_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

OpenProgress::OpenProgress(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OpenProgress"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Not a QLabel subclass of the window's own: a fixed width keeps the
  // status bar from jumping as the counts grow.
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("OpenProgressText"));
  text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(QStringLiteral("Decoding images: 0000 of 0000")));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("OpenProgressBar"));
  bar_->setTextVisible(false);
  bar_->setMaximumWidth(200);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("OpenCancelButton"));
  cancel_->setToolTip(QStringLiteral("Stop opening the file (Esc)"));
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, &OpenProgress::cancelRequested);

  delay_ = new QTimer(this);
  delay_->setSingleShot(true);
  delay_->setInterval(kShowAfterMs);
  connect(delay_, &QTimer::timeout, this, [this] { show(); });
  hide();
}

void OpenProgress::Begin() {
  SetReading(0);
  delay_->start();
}

void OpenProgress::SetReading(int recordsRead) {
  text_->setText(QStringLiteral("Reading: %1 records").arg(recordsRead));
  bar_->setRange(0, 0);  // busy: the count of records is not known yet
}

void OpenProgress::SetDecoding(int decoded, int total) {
  text_->setText(QStringLiteral("Decoding images: %1 of %2").arg(decoded).arg(total));
  // A range of 0 to 0 would turn the bar back into the busy indicator, so total 0 gives a range of
  // 0 to 1 with the value clamped to 1, while 3 of 10 gives value 3 in a range of 0 to 10.
  bar_->setRange(0, std::max(total, 1));
  bar_->setValue(std::min(decoded, std::max(total, 1)));
}

void OpenProgress::End() {
  delay_->stop();
  hide();
}
