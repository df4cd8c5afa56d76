/*
 * Routes the side pages' record edits to whatever the main window has installed in the shared
 * EditorSink, and reads field text straight from the loaded transaction. It also supplies the
 * default Qt dialogs, the message path and the wait cursor, which pages call through replaceable
 * function objects. Each storing operation returns 0 when its sink entry is empty, so a page can
 * run with nothing installed. Reads go through the Type-1 grid or the record's own field grid, and
 * each failure is reported through NISTErrorHandler before returning 0. Texts cross between Qt and
 * the engine as Latin-1 bytes.
 */
#include "editor_operations.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "engine/nist_engine.h"

// A function-local static gives one sink for every caller, built on first use, so whatever the
// main window installs is seen by each Editor* function.
EditorSink& EditorStoreSink() {
  static EditorSink sink;
  return sink;
}

int EditorInsertRecordTxtField(RecordRef record, int fieldNumber, const std::string& value) {
  const auto& f = EditorStoreSink().insertRecordTxtField;
  // An empty entry means nothing takes edits, so 0 comes back with no message shown.
  return f ? f(record, fieldNumber, value) : 0;
}

int EditorInsertRecordBinaryFieldFromFile(RecordRef record, const std::string& fileName, int compressed, int width,
                                          int height) {
  const auto& f = EditorStoreSink().insertRecordBinaryFieldFromFile;
  return f ? f(record, fileName, compressed, width, height) : 0;
}

int EditorUpdateType4Record(RecordRef record, int imp, int fgp1, int fgp2, int fgp3, int fgp4, int fgp5, int fgp6,
                            int isr, int hll, int vll, int gca) {
  const auto& f = EditorStoreSink().updateRecordFields;
  if (!f) return 0;
  // The six finger positions are sent as one comma-joined value of field 4; for example, fgp1 to
  // fgp6 of 1,0,0,0,0,0 give the text "1,0,0,0,0,0".
  const std::string fgp = std::to_string(fgp1) + "," + std::to_string(fgp2) + "," + std::to_string(fgp3) + "," +
                          std::to_string(fgp4) + "," + std::to_string(fgp5) + "," + std::to_string(fgp6);
  // Fields 3 to 8 go to the sink in a single call, keyed by field number, so all six values arrive
  // together.
  return f(record, {{3, std::to_string(imp)},
                    {4, fgp},
                    {5, std::to_string(isr)},
                    {6, std::to_string(hll)},
                    {7, std::to_string(vll)},
                    {8, std::to_string(gca)}});
}

int EditorReadRecordTxtField(RecordRef record, int fieldNumber, const std::string& fieldName,
                             std::string& editFieldText) {
  // Cleared before any check, so that each early return below already leaves the output empty.
  editFieldText.clear();
  if (!transaction_loaded) {
    NISTErrorHandler("Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.");
    return 0;
  }
  const std::string T = std::to_string(record.type);
  // Type-1 reads the global Type-1 grid and has no NistRecord. Other types look their record up by
  // list position, and a miss leaves grid null.
  const FieldGrid* grid = record.type == 1 ? &StringGridInternal1 : nullptr;
  const NistRecord* rec = record.type == 1 ? nullptr : NistRecordAt(nist_current, record);
  if (rec) grid = &rec->fieldGrid;
  if (!grid) {
    NISTErrorHandler("Error: Type-" + T + " record #" + std::to_string(record.index) +
                     " was not found in NIST file.\nUnable to Read Type-" + T + " Record");
    return 0;
  }
  // -1 selects lookup by name. The grid's codes are searched first, from row 1 on. Then, only when
  // a record exists (not Type-1), the six FGP members are tried through the member-pointer table;
  // for example, fieldName "FGP3" returns rec->FGP3.
  if (fieldNumber == -1) {
    static const char* const fgp[6] = {"FGP1", "FGP2", "FGP3", "FGP4", "FGP5", "FGP6"};
    const std::string NistRecord::*members[6] = {&NistRecord::FGP1, &NistRecord::FGP2, &NistRecord::FGP3,
                                                 &NistRecord::FGP4, &NistRecord::FGP5, &NistRecord::FGP6};
    for (int row = 1; row < grid->RowCount(); ++row)
      if (grid->Code(row) == fieldName) {
        editFieldText = grid->Value(row);
        return 1;
      }
    for (int i = 0; rec && i < 6; ++i)
      if (fieldName == fgp[i]) {
        editFieldText = (*rec).*members[i];
        return 1;
      }
    NISTErrorHandler("Error: Type-" + T + " record with name " + fieldName +
                     " was not found in NIST file.\nUnable to Read Type-" + T + " Record");
    return 0;
  }
  // A numbered read goes straight to that grid row, once ValidRow has accepted the number.
  if (!grid->ValidRow(fieldNumber)) {
    NISTErrorHandler("Error: Type-" + T + " record field number " + std::to_string(fieldNumber) +
                     " is invalid.\nUnable to Read Type-" + T + " Record");
    return 0;
  }
  editFieldText = grid->Value(fieldNumber);
  return 1;
}

void EditorStartBatchConversion() {}

QString FromNistBytes(const std::string& bytes) {
  // Latin-1 maps each byte 0 to 255 to the character with the same code, so every byte comes back
  // as exactly one character.
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToNistBytes(const QString& text) {
  // Low 8 bits of each character, as the engine's byte strings hold them.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) bytes.push_back(static_cast<char>(c.unicode() & 0xFF));
  return bytes;
}

QString QtFileDialogFilter(const QString& pipeFilter) {
  // "Description (a;b)|a;b|…" becomes Qt's "Description (a b);;…". "*.*" is
  // written "*" so that names without a period are listed too.
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts are taken as description/pattern pairs, and an unpaired trailing part is dropped. For
  // example, "Images (*.bmp;*.jpg)|*.bmp;*.jpg|All (*.*)|*.*" gives "Images (*.bmp *.jpg);;All
  // (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    const qsizetype paren = description.lastIndexOf(QLatin1String(" ("));
    // The description's own pattern list is cut at its last " (", so that it is not doubled when
    // the patterns are appended below.
    if (paren >= 0) description.truncate(paren);
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns)
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    filters.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  return filters.join(QStringLiteral(";;"));
}

OpenFileDialogFunction DefaultOpenFileDialog() {
  return [](QWidget* parent, const QString& filter) {
    // An empty caption and start folder leave both to Qt's defaults.
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QtFileDialogFilter(filter));
  };
}

FolderDialogFunction DefaultFolderDialog() {
  return [](QWidget* parent, const QString& caption, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, caption, startFolder);
  };
}

void ShowSidePageMessage(const QString& message) { NISTErrorHandler(ToNistBytes(message)); }

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { Restore(); }

void WaitCursor::Restore() {
  // Each WaitCursor pushes one override, and active_ makes it pop only once, so an early Restore
  // followed by the destructor does not pop a second time.
  if (active_) QApplication::restoreOverrideCursor();
  active_ = false;
}
