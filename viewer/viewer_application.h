// The viewer's application object: an exception that escapes an event
// handler is shown and ends the program with exit status 1, instead of
// leaving Qt's event loop in an undefined state.
#pragma once

#include <QApplication>

class ViewerApplication : public QApplication {
  Q_OBJECT
 public:
  ViewerApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // The exit status when an exception ends the program.
  static constexpr int kExceptionExitStatus = 1;
  // Shows why the program ends (through the viewer's messages) and asks the
  // event loop to end with kExceptionExitStatus.
  static void EndOnException(const char* what);
};
