// The status bar's progress of an open: records read, then images decoded,
// with a Cancel button. It shows itself only for opens that take longer
// than kShowAfterMs, so that quick opens do not flicker.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class OpenProgress : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShowAfterMs = 200;

  explicit OpenProgress(QWidget* parent = nullptr);

  // An open starts: hidden until kShowAfterMs have passed.
  void Begin();
  // Reading: no end known yet.
  void SetReading(int recordsRead);
  // Decoding the pictures of the page shown.
  void SetDecoding(int decoded, int total);
  // The open is over: hidden.
  void End();

  QLabel* Text() const { return text_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  void cancelRequested();

 private:
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* delay_ = nullptr;
};
