// Editing operations of the side pages, and the platform services they use
// (file and folder dialogs, messages, the wait cursor), injectable so that the
// pages can run without blocking on a dialog.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

// ---- Engine editing operations
// Storing is not part of this system: the three store operations accept their
// arguments and change nothing (they return 1, "done").
int EditorInsertRecordTxtField(int recordType, int idc, int fieldNumber, const std::string& value);
int EditorInsertRecordBinaryFieldFromFile(int recordType, int idc, const std::string& fileName, int compressed,
                                          int width, int height);
int EditorUpdateType4Record(int recordType, int idc, int imp, int fgp1, int fgp2, int fgp3, int fgp4, int fgp5,
                            int fgp6, int isr, int hll, int vll, int gca);
// The current text of field (recordType, idc, fieldNumber) of the loaded
// transaction, or of the field named fieldName when fieldNumber is -1. On
// failure the engine has reported why; editFieldText is then "" and the
// result 0.
int EditorReadRecordTxtField(int recordType, int idc, int fieldNumber, const std::string& fieldName,
                             std::string& editFieldText);
// The batch run of the extractor page; not part of this system.
void EditorStartBatchConversion();

// The operations a page calls; tests replace them to see what a page hands over.
struct EditorOperations {
  std::function<int(int, int, int, const std::string&)> insertRecordTxtField = EditorInsertRecordTxtField;
  std::function<int(int, int, const std::string&, int, int, int)> insertRecordBinaryFieldFromFile =
      EditorInsertRecordBinaryFieldFromFile;
  std::function<int(int, int, int, int, int, int, int, int, int, int, int, int, int)> updateType4Record =
      EditorUpdateType4Record;
  std::function<int(int, int, int, const std::string&, std::string&)> readRecordTxtField = EditorReadRecordTxtField;
  std::function<void()> startBatchConversion = EditorStartBatchConversion;
};

// ---- Texts between the pages and the engine
// Engine texts are 8-bit byte strings; each byte is one character.
QString FromNistBytes(const std::string& bytes);
std::string ToNistBytes(const QString& text);

// ---- Platform services
// Open-file dialog: returns the chosen path, or "" when the user cancels.
// `filter` is in the pipe-separated form "description|pattern|…".
using OpenFileDialogFunction = std::function<QString(QWidget* parent, const QString& filter)>;
OpenFileDialogFunction DefaultOpenFileDialog();
// Folder dialog: returns the chosen folder, or "" when the user cancels.
using FolderDialogFunction =
    std::function<QString(QWidget* parent, const QString& caption, const QString& startFolder)>;
FolderDialogFunction DefaultFolderDialog();
// "description|pattern|…" as a Qt dialog filter.
QString QtFileDialogFilter(const QString& pipeFilter);

// A page's message: through the engine's error sink, so that the program's
// message box shows it (and tests can collect it).
void ShowSidePageMessage(const QString& message);

// The hourglass cursor while an operation runs.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  // Restores the default cursor before the end of the scope.
  void Restore();

 private:
  bool active_ = true;
};
