// One QApplication for every viewer test; settings go to a private folder and
// no message ever opens a modal box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "viewer_messages.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  SetViewerMessageHook(StandardErrorMessageHook());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
