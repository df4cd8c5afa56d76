// Editing operations of the side pages, and the platform services they use
// (file and folder dialogs, messages, the wait cursor), injectable so that the
// pages can run without blocking on a dialog.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "nist_writer.h"

// ---- Engine editing operations
// Every operation names its record by type and list position (RecordRef),
// never by IDC. A new record is RecordRef{type, -1}. They store through the
// main window's edit of the open transaction and return 1 when the edit was
// made, 0 when it was refused (the reason has been shown).
int EditorInsertRecordTxtField(RecordRef record, int fieldNumber, const std::string& value);
// Stores the file's bytes as the record's image, or as the image of a new
// record of record.type when record.index is -1 (Type-2 with an empty name: an
// empty Type-2 record). compressed 0: raw data of width x height; 1: a
// compressed file recognised by its content.
int EditorInsertRecordBinaryFieldFromFile(RecordRef record, const std::string& fileName, int compressed, int width,
                                          int height);
int EditorUpdateType4Record(RecordRef record, int imp, int fgp1, int fgp2, int fgp3, int fgp4, int fgp5, int fgp6,
                            int isr, int hll, int vll, int gca);
// The current text of field fieldNumber of the record, or of the field named
// fieldName when fieldNumber is -1. On failure the engine has reported why;
// editFieldText is then "" and the result 0.
int EditorReadRecordTxtField(RecordRef record, int fieldNumber, const std::string& fieldName,
                             std::string& editFieldText);
// The batch run of the extractor page; not part of this system.
void EditorStartBatchConversion();

// Where the storing operations go: the main window installs its edits here.
struct EditorSink {
  std::function<int(RecordRef, int, const std::string&)> insertRecordTxtField;
  std::function<int(RecordRef, const std::string&, int, int, int)> insertRecordBinaryFieldFromFile;
  std::function<int(RecordRef, const std::map<int, std::string>&)> updateRecordFields;
};
EditorSink& EditorStoreSink();

// The operations a page calls; tests replace them to see what a page hands over.
struct EditorOperations {
  std::function<int(RecordRef, int, const std::string&)> insertRecordTxtField = EditorInsertRecordTxtField;
  std::function<int(RecordRef, const std::string&, int, int, int)> insertRecordBinaryFieldFromFile =
      EditorInsertRecordBinaryFieldFromFile;
  std::function<int(RecordRef, int, int, int, int, int, int, int, int, int, int, int)> updateType4Record =
      EditorUpdateType4Record;
  std::function<int(RecordRef, int, const std::string&, std::string&)> readRecordTxtField = EditorReadRecordTxtField;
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
