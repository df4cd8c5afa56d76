/*
 * Wraps Qt's event delivery so that an exception escaping any handler is reported and then ends
 * the event loop with kExceptionExitStatus. In that case notify reports the event as not handled.
 */
#include "viewer_application.h"

#include <exception>

#include "viewer_messages.h"

ViewerApplication::ViewerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ViewerApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    EndOnException(e.what());
  } catch (...) {
    EndOnException("unknown exception");
  }
  return false;
}

void ViewerApplication::EndOnException(const char* what) {
  // Only the first exception shows a message; later ones, for example from events the message box
  // itself handles, only repeat the request to exit.
  static bool ending = false;
  if (!ending) {
    ending = true;
    ViewerShowMessage(QStringLiteral("Error: the program must end: ") + QString::fromLocal8Bit(what));
  }
  QCoreApplication::exit(kExceptionExitStatus);
}
