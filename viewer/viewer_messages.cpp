#include "viewer_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringDecoder>
#include <cstdio>

#include "nist_engine.h"

namespace {

ViewerMessageHook& Hook() {
  static ViewerMessageHook hook;
  return hook;
}

int gathering_depth = 0;
QStringList& Gathered() {
  static QStringList list;
  return list;
}

void Present(const QString& text) {
  if (Hook()) {
    Hook()(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace

void SetViewerMessageHook(ViewerMessageHook hook) { Hook() = std::move(hook); }

ViewerMessageHook StandardErrorMessageHook() {
  return [](const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
  };
}

void ViewerShowMessage(const QString& text) {
  if (gathering_depth > 0) {
    Gathered().append(text);
    return;
  }
  Present(text);
}

void ViewerShowMessages(const QStringList& texts) {
  if (texts.isEmpty()) return;
  if (gathering_depth > 0) {
    Gathered().append(texts);
    return;
  }
  Present(texts.size() == 1 ? texts.front() : texts.join(QStringLiteral("\n\n")));
}

QString ViewerTextFromBytes(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void InstallEngineMessagePresenter(std::function<void(const QString&)> noticeSink) {
  SetNISTMessagePresenter([](const std::string& message) { ViewerShowMessage(ViewerTextFromBytes(message)); });
  if (noticeSink)
    SetNISTNoticeSink([sink = std::move(noticeSink)](const std::string& m) { sink(ViewerTextFromBytes(m)); });
  else
    SetNISTNoticeSink(nullptr);
}

ViewerMessageGathering::ViewerMessageGathering() { ++gathering_depth; }

ViewerMessageGathering::~ViewerMessageGathering() { Flush(); }

void ViewerMessageGathering::Discard() {
  if (!active_) return;
  active_ = false;
  --gathering_depth;
  Gathered().clear();
}

QStringList ViewerMessageGathering::Take() {
  if (!active_) return {};
  active_ = false;
  if (--gathering_depth > 0) return {};
  QStringList messages;
  messages.swap(Gathered());
  return messages;
}

void ViewerMessageGathering::Flush() {
  if (!active_) return;
  active_ = false;
  if (--gathering_depth > 0) return;
  QStringList messages;
  messages.swap(Gathered());
  if (messages.isEmpty()) return;
  Present(messages.size() == 1 ? messages.front() : messages.join(QStringLiteral("\n\n")));
}
