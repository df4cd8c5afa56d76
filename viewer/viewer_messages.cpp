/*
 * Sends every viewer and engine message through one route: an installed hook if there is one,
 * otherwise a modal box. A depth counter shared by all ViewerMessageGathering objects makes
 * messages pile up in one list while any gathering is alive. The outermost gathering to end shows
 * them as one box, hands them over or drops them. When several are shown together, the first
 * open-failure headline becomes the box text and the rest go under Details.
 */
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

// Counts the gatherings alive now; nested ones share the single Gathered list.
int gathering_depth = 0;
QStringList& Gathered() {
  static QStringList list;
  return list;
}

QString& LastDetails() {
  static QString details;
  return details;
}

void Present(const QString& text, const QString& details = QString(), int further = 0) {
  // Details are recorded before the hook is tried, so ViewerLastMessageDetails also answers when a
  // hook replaces the box.
  LastDetails() = details;
  if (Hook()) {
    Hook()(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  if (!details.isEmpty()) {
    // further is the number of messages under Details; one headline among three messages gives "2
    // more messages: see Details."
    box.setInformativeText(further == 1 ? QStringLiteral("1 more message: see Details.")
                                        : QStringLiteral("%1 more messages: see Details.").arg(further));
    box.setDetailedText(details);
  }
  box.exec();
}

// One box for the messages of one open: the reader's plain sentence first,
// what the tokenizer said after it under Details.
void PresentMany(QStringList messages) {
  if (messages.isEmpty()) return;
  if (messages.size() == 1) {
    Present(messages.front());
    return;
  }
  // The first headline wins and is taken out of the list; the others keep their order and are
  // joined with blank lines under Details.
  for (qsizetype i = 0; i < messages.size(); ++i) {
    if (!IsOpenFailureHeadline(messages[i])) continue;
    const QString headline = messages.takeAt(i);
    Present(headline, messages.join(QStringLiteral("\n\n")), static_cast<int>(messages.size()));
    return;
  }
  // With no headline, all messages form one text and Details stays empty.
  Present(messages.join(QStringLiteral("\n\n")));
}

}  // namespace

bool IsOpenFailureHeadline(const QString& text) {
  static const char* const kHeadlines[] = {
      "Error: this file is not an ANSI/NIST-ITL transaction",
      "Error: the transaction is truncated",
      "Error: the file is empty",
      "Error: no permission to read the file",
      "Error: file not found",
      "Error: the file could not be",
      "Error: the file is too large",
      "Error: not enough memory to read the file",
  };
  // Each entry is a prefix, so a headline with the file name or further words after it still
  // counts.
  for (const char* h : kHeadlines)
    if (text.startsWith(QLatin1String(h))) return true;
  // "Error: <path> is a folder, not a transaction file."
  return text.startsWith(QLatin1String("Error: ")) && text.contains(QLatin1String(" is a folder, not a transaction file"));
}

bool IsInternalNotice(const QString& text) { return text == QLatin1String("ReadXMLnistFile END"); }

QString ViewerLastMessageDetails() { return LastDetails(); }

void SetViewerMessageHook(ViewerMessageHook hook) { Hook() = std::move(hook); }

ViewerMessageHook StandardErrorMessageHook() {
  return [](const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
  };
}

void ViewerShowMessage(const QString& text) {
  // While any gathering is alive, nothing is shown here; the text waits for the outermost
  // gathering's end.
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
  PresentMany(texts);
}

QString ViewerTextFromBytes(const std::string& bytes) {
  // Decoding is all or nothing: a single invalid UTF-8 sequence makes the whole string Latin-1, so
  // accented field values are never half-decoded.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void InstallEngineMessagePresenter(std::function<void(const QString&)> noticeSink) {
  // Engine messages go through ViewerShowMessage, so they join any gathering under way like the
  // viewer's own.
  SetNISTMessagePresenter([](const std::string& message) { ViewerShowMessage(ViewerTextFromBytes(message)); });
  if (noticeSink)
    SetNISTNoticeSink([sink = std::move(noticeSink)](const std::string& m) { sink(ViewerTextFromBytes(m)); });
  else
    SetNISTNoticeSink(nullptr);
}

ViewerMessageGathering::ViewerMessageGathering() { ++gathering_depth; }

// After Flush, Discard or Take the gathering is inactive, so the destructor shows nothing a second
// time.
ViewerMessageGathering::~ViewerMessageGathering() { Flush(); }

// Clears the one shared list, so every message gathered so far is dropped, not only this
// gathering's.
void ViewerMessageGathering::Discard() {
  if (!active_) return;
  active_ = false;
  --gathering_depth;
  Gathered().clear();
}

QStringList ViewerMessageGathering::Take() {
  if (!active_) return {};
  active_ = false;
  // A nested gathering only lowers the depth; its messages stay in the shared list for the outer
  // one.
  if (--gathering_depth > 0) return {};
  QStringList messages;
  messages.swap(Gathered());
  return messages;
}

void ViewerMessageGathering::Flush() {
  if (!active_) return;
  active_ = false;
  // Like Take, only the outermost gathering presents the list; the swap leaves the shared list
  // empty for the next gathering.
  if (--gathering_depth > 0) return;
  QStringList messages;
  messages.swap(Gathered());
  PresentMany(messages);
}
