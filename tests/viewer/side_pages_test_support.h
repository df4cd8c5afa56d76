// Helpers shared by the side page tests.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <string>
#include <vector>

#include "engine/nist_engine.h"

namespace side_pages_test {

// Collects what the engine's error sink would show in a message box.
struct Messages {
  std::vector<std::string> list;
  Messages() {
    nist_error_handler = 1;
    SetNISTMessagePresenter([this](const std::string& m) { list.push_back(m); });
  }
  ~Messages() { SetNISTMessagePresenter(nullptr); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
};

// A top-level window holding a page, active, so that focus rules can be seen.
struct Host {
  QWidget window;
  explicit Host(QWidget* page, QSize size = {900, 700}) {
    page->setParent(&window);
    page->setGeometry(0, 0, size.width(), size.height());
    window.resize(size);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
};

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = QDir(dir.path()).filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

inline QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline QString CorpusFile(const char* name) { return QDir(VAZI_CORPUS_DIR).filePath(name); }

}  // namespace side_pages_test
