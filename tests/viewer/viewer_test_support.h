// Helpers of the viewer tests: settings in the private folder, messages
// caught instead of shown, files of the sample corpus.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hand_view.h"
#include "nist_engine.h"
#include "viewer_messages.h"
#include "viewer_settings.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << '[' << list.join("|").toStdString() << ']'; }

namespace viewer_test {

// Tests that read samples into the engine: messages are collected, and the
// records and the selected slot are dropped afterwards.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!nist_initialized) NIST_Engine_Create();
    SetNISTMessagePresenter([this](const std::string& m) { messages.push_back(m); });
    number_of_current_image = -1;
  }
  void TearDown() override {
    number_of_current_image = -1;
    AllNistHasChanged(1);
    clearNist();
    SetNISTMessagePresenter(nullptr);
  }
  std::vector<std::string> messages;
};

inline QString Corpus(const char* name) { return QString::fromUtf8(VAZI_CORPUS_DIR) + QLatin1Char('/') + name; }

inline bool CorpusAvailable(const char* name) { return QFile::exists(Corpus(name)); }

#define VAZI_REQUIRE_CORPUS(name) \
  if (!viewer_test::CorpusAvailable(name)) GTEST_SKIP() << "sample missing: " << name

// Starts each test without a settings file.
inline void RemoveSettings() {
  const QString file = ViewerSettingsFileName();
  if (!file.isEmpty()) QFile::remove(file);
}

inline void WriteSettings(std::initializer_list<std::pair<const char*, const char*>> values) {
  QSettings settings(ViewerSettingsFileName(), QSettings::IniFormat);
  for (const auto& [key, value] : values) settings.setValue(QString::fromLatin1(key), QString::fromLatin1(value));
  settings.sync();
}

// The stored text of a key; empty when it is missing.
inline QString StoredSetting(const char* key) {
  QSettings settings(ViewerSettingsFileName(), QSettings::IniFormat);
  return settings.value(QString::fromLatin1(key)).toString();
}

// Every message presented while it lives (each gathered box counts once).
class MessageCatcher {
 public:
  MessageCatcher() {
    SetViewerMessageHook([this](const QString& text) { shown.append(text); });
  }
  ~MessageCatcher() { SetViewerMessageHook(StandardErrorMessageHook()); }
  QStringList shown;
};

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace viewer_test
