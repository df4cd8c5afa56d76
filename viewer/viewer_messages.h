// How the viewer shows messages: the engine's, the image dispatcher's and its
// own. By default each message is a modal box; a program that must not block
// (tests, the screenshot mode, the benchmark) installs another hook.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

using ViewerMessageHook = std::function<void(const QString& text)>;

// Replaces the hook; an empty hook restores the modal box.
void SetViewerMessageHook(ViewerMessageHook hook);
// A hook that prints each message to standard error.
ViewerMessageHook StandardErrorMessageHook();

// Shows one message through the hook, or keeps it while messages are gathered.
void ViewerShowMessage(const QString& text);
// Several messages as one (each text unchanged, one after another); nothing
// when the list is empty.
void ViewerShowMessages(const QStringList& texts);

// Engine messages are byte strings: UTF-8 when they are valid UTF-8 (file
// names), Latin-1 otherwise (field values).
QString ViewerTextFromBytes(const std::string& bytes);

// Installs the engine's presenter (ViewerShowMessage) and its notice sink.
void InstallEngineMessagePresenter(std::function<void(const QString&)> noticeSink);

// Messages that say in one plain sentence why a file could not be read, or
// was read only in part (not a transaction, truncated, empty, a folder, no
// permission, missing).
bool IsOpenFailureHeadline(const QString& text);

// A reader's notice meant for the record of what was read, not for the
// user ("ReadXMLnistFile END").
bool IsInternalNotice(const QString& text);

// The further messages of the last box, kept under its "Details"; empty when
// it had none.
QString ViewerLastMessageDetails();

// While one exists, messages are kept and shown together as one message when
// the outermost gathering ends (each text unchanged, one after another). A
// single message is shown on its own, exactly as it was reported. When one of
// them is an open-failure headline, the box says that alone and keeps the
// others, in order, under "Details".
class ViewerMessageGathering {
 public:
  ViewerMessageGathering();
  ~ViewerMessageGathering();
  ViewerMessageGathering(const ViewerMessageGathering&) = delete;
  ViewerMessageGathering& operator=(const ViewerMessageGathering&) = delete;
  // Ends the gathering early and shows what was kept.
  void Flush();
  // Ends the gathering and drops what was kept (an open that was cancelled).
  void Discard();
  // Ends the gathering and hands over what was kept, unshown; inside an
  // outer gathering the outer one keeps it and nothing is handed over.
  QStringList Take();

 private:
  bool active_ = true;
};
