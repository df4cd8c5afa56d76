// Edits of the open transaction, undo and redo, and saving. Every edit goes
// through the writer, which reads its new bytes back: the pages then show
// exactly what the saved file will hold.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "editor_operations.h"
#include "field_grid_model.h"
#include "image_dispatcher.h"
#include "insert_record_page.h"
#include "main_nist_form.h"
#include "nist_engine.h"
#include "preview_decoder.h"
#include "record_page.h"
#include "viewer_messages.h"

// When set, each hook answers in place of its Qt dialog: the unsaved-changes prompt in
// MaybeSaveChanges, the Save As dialog and the Replace image dialog; when empty, the dialog is
// shown.
std::function<TMainNISTForm::SavePromptAnswer(QWidget*)> TMainNISTForm::save_prompt_hook;
std::function<QString(QWidget*, const QString&)> TMainNISTForm::save_dialog_hook;
std::function<QString(QWidget*)> TMainNISTForm::image_dialog_hook;

namespace {

// 512 << 20 is 536870912 bytes; a larger file is refused from its size alone, before any byte is
// read.
constexpr qint64 kMaxImageFileBytes = qint64(512) << 20;

// Only these types can have their image replaced: 3 to 8, 10, 13 to 22, 98 and 99, so for example
// 9, 11 and 12 give false.
bool HoldsImage(int type) { return (type >= 3 && type <= 8) || type == 10 || (type >= 13 && type <= 22) || type == 98 || type == 99; }

void Show(const std::string& text) { ViewerShowMessage(FromNistBytes(text)); }

// On failure it shows why and returns false with `bytes` left as it was.
bool ReadWholeFile(const QString& name, std::string& bytes) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    Show("Error: the file could not be read:\n" + QFile::encodeName(name).toStdString());
    return false;
  }
  if (file.size() > kMaxImageFileBytes) {
    Show("Error: the file is too large for a record:\n" + QFile::encodeName(name).toStdString());
    return false;
  }
  const QByteArray data = file.readAll();
  bytes.assign(data.constData(), static_cast<size_t>(data.size()));
  return true;
}

// The fields that describe an image file in a record of `type`: by its
// content for a compressed file (the size from its header, else from
// decoding it), or the typed size for raw data.
bool ImageFields(int type, const std::string& data, int compressed, int width, int height,
                 std::map<int, std::string>& fields) {
  // The raw path is taken only when the content is not a known format and the caller says it is
  // uncompressed; a known format goes to NistImageFields, as does unknown content marked
  // compressed.
  NistImageInfo info = NistSniffImage(data);
  std::string why;
  if (info.format == NistImageFormat::kUnknown && compressed == 0) {
    // Each side must be 1 to 65535; e.g. a Type-4 file of 800 by 750 gives fields 6 = "800", 7 =
    // "750", 8 = "0".
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
      Show("Error: Image width and height are needed to store uncompressed data.\nNothing was changed");
      return false;
    }
    const std::string w = std::to_string(width), h = std::to_string(height);
    switch (type) {
      case 3: case 4: case 5: case 6: fields = {{6, w}, {7, h}, {8, "0"}}; break;
      case 7: fields = {{7, w}, {8, h}, {9, "0"}}; break;
      case 8: fields = {{4, "0"}, {6, w}, {7, h}}; break;
      case 99: case 11: case 12: case 18: case 20: case 21: case 22: case 98: fields.clear(); break;
      default: fields = {{6, w}, {7, h}, {11, "NONE"}}; break;
    }
    return true;
  }
  // Decoded only when the header gave no size, so that NistImageFields gets a width and height.
  if (info.format != NistImageFormat::kUnknown && (info.width <= 0 || info.height <= 0)) {
    const QImage picture = DecodePreviewBytes(QByteArray(data.data(), static_cast<qsizetype>(data.size())), width,
                                              height, PreviewFormat::ByContent, type);
    info.width = picture.width();
    info.height = picture.height();
  }
  // NistImageFields writes the fields or a reason; the reason is shown with "Nothing was changed".
  if (!NistImageFields(type, info, fields, why)) {
    Show(why + "\nNothing was changed");
    return false;
  }
  return true;
}

// Records of two transactions at the same place with the same bytes.
std::vector<std::pair<RecordRef, RecordRef>> SameRecords(const NistTransaction& now, const NistTransaction& before) {
  // Pairs are made only at equal indexes and only up to the shorter list: with three Type-4
  // records now and two before, indexes 0 and 1 are compared. Type 1 is never paired.
  std::vector<std::pair<RecordRef, RecordRef>> same;
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    const RecordList& a = now.Type(type)->list;
    const RecordList& b = before.Type(type)->list;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i]->RecordBytes() == b[i]->RecordBytes())
        same.push_back({{type, static_cast<int>(i)}, {type, static_cast<int>(i)}});
  }
  return same;
}

}  // namespace

// Empty for a page of type 1 or below, and for a row that no longer names a record, so the callers
// need check only Valid().
RecordRef TMainNISTForm::SelectedRecord() const {
  const int type = ActivePageType();
  if (type <= 1) return {};
  const int row = RecordPageOf(type)->SelectedIdcRow();
  if (!NistRecordAt(nist_current, {type, row})) return {};
  return {type, row};
}

// Editing needs a named, traditional, loaded transaction; undo and redo also need a step in the
// history.
void TMainNISTForm::UpdateEditActions() {
  const bool editable = !current_file_name.isEmpty() && !current_file_xml && transaction_loaded;
  MenuSave->setEnabled(editable);
  MenuSaveAs->setEnabled(editable);
  MenuUndo->setEnabled(editable && edit_history.CanUndo());
  MenuRedo->setEnabled(editable && edit_history.CanRedo());
  const RecordRef r = SelectedRecord();
  MenuDeleteRecord->setEnabled(editable && r.Valid());
  MenuReplaceImage->setEnabled(editable && r.Valid() && HoldsImage(r.type));
  for (int type : kNistRecordTypes) RecordPageOf(type)->GridModel()->SetEditable(editable);
}

// ---------------------------------------------------------------------------
// Edits

bool TMainNISTForm::ApplyEditResult(NistEditResult&& result) {
  // A failed edit returns before anything is touched, so the transaction, history and pages stay
  // as they were.
  if (!result.ok) {
    Show(result.reason);
    return false;
  }
  // The notice about unread records is given at most once per file, shared with saving through
  // missing_told_.
  if (current_file_partial && !missing_told_) {
    missing_told_ = true;
    std::string list;
    for (const std::string& m : NistMissingRecords(nist_current)) list += (list.empty() ? "" : ", ") + m;
    if (!list.empty())
      Show("This transaction could only be read in part. The records that could not be read are not kept: " +
           list);
  }
  // Recorded before the commit, while nist_current still holds the bytes from before the edit;
  // after it they would be the new ones.
  edit_history.Done(nist_current.bytes);
  CommitEdited(std::move(result.tx), result.kept, result.record);
  return true;
}

void TMainNISTForm::CommitEdited(NistTransaction&& tx, const std::vector<std::pair<RecordRef, RecordRef>>& kept,
                                 RecordRef select) {
  // Cleared so that CommitEdited does not pass on messages already shown at the open.
  tx.messages.clear();  // the read's messages were shown when the file was opened
  NistCommitTransaction(std::move(tx));
  // Pictures of records whose bytes did not change stay; the others are
  // decoded when shown.
  std::vector<std::pair<PictureKey, PictureKey>> moved;
  moved.reserve(kept.size());
  for (const auto& [now, before] : kept) moved.push_back({{now.type, now.index}, {before.type, before.index}});
  PictureCache& pictures = PictureCache::Instance();
  pictures.Reattach(nist_current, moved);
  // Compared with the saved bytes, so an undo back to the saved state clears the changed flag.
  transaction_changed = nist_current.bytes == saved_bytes_ ? 0 : 1;
  UpdateVAZIzidiruCaption();
  RefillAfterEdit(select);
  UpdateEditActions();
  // The survey runs again so that the check sees the decodes of the new records.
  if (background_image_check_) pictures.StartSurvey();
}

void TMainNISTForm::RefillAfterEdit(RecordRef select) {
  // The page-change handler is off during the refill, so that selecting pages and rows does not
  // draw pictures halfway; it gets back its earlier state, not simply true.
  const bool attached = page_change_handler_attached_;
  page_change_handler_attached_ = false;
  CopyStringGrid1();
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    RecordPage* page = RecordPageOf(type);
    const RecordTypeState* s = NistType(type);
    if (s->present != 1) {
      page->ClearPage();
      SetPageVisible(page, false);
      continue;
    }
    const int count = static_cast<int>(s->list.size());
    // The new record's row on its own page, else the row each page had. Clamped: with 3 records
    // and row 5 it becomes 2; with no records, max(-1, 0) = 0.
    int row = select.type == type ? select.index : page->SelectedIdcRow();
    row = std::clamp(row, 0, std::max(count - 1, 0));
    page->FillIdcList();
    page->ShowRecordFields(row);
    page->SelectIdcEntry(row);
    SetPageVisible(page, true);
  }
  EditorAllNistHasChanged(0);
  // The pictures of the page shown now; the others when they are shown.
  for (int type : kNistRecordTypes)
    if (type != 1 && type != 2) page_image_refresh[static_cast<size_t>(NistTypeIndex(type))] = 1;
  DrawPageImages(ActivePageType());
  page_change_handler_attached_ = attached;
}

// An empty map also counts as unchanged and returns true. A record that is not there has no grid
// and goes to the engine, which gives the reason.
bool TMainNISTForm::EditRecordFields(RecordRef record, const std::map<int, std::string>& fields) {
  // Storing the values a record already holds changes nothing.
  const NistRecord* rec = record.type == 1 ? nullptr : NistRecordAt(nist_current, record);
  const FieldGrid* grid = record.type == 1 ? &StringGridInternal1 : rec ? &rec->fieldGrid : nullptr;
  if (grid && std::all_of(fields.begin(), fields.end(),
                          [grid](const auto& f) { return grid->Value(f.first) == f.second; }))
    return true;
  return ApplyEditResult(NistSetFields(nist_current, record, fields, NIST_Engine_Limits()));
}

bool TMainNISTForm::DeleteRecord(RecordRef record) {
  return ApplyEditResult(NistDeleteRecord(nist_current, record, NIST_Engine_Limits()));
}

// A Type-2 record with no file is made empty; Type 2 with a file, and Type 9, are refused.
bool TMainNISTForm::InsertRecordFromFile(int type, const QString& fileName, int compressed, int width, int height) {
  NistNewRecord newRecord;
  newRecord.type = type;
  if (!(type == 2 && fileName.isEmpty())) {
    if (type == 2 || type == 9) {
      Show("Error: a Type-" + std::to_string(type) + " record is not made from a file");
      return false;
    }
    if (!ReadWholeFile(fileName, newRecord.image) ||
        !ImageFields(type, newRecord.image, compressed, width, height, newRecord.fields))
      return false;
  }
  NistEditResult result = NistAddRecord(nist_current, newRecord, NIST_Engine_Limits());
  // Taken before `result` is moved into ApplyEditResult.
  const RecordRef added = result.record;
  if (!ApplyEditResult(std::move(result))) return false;
  // The side page returns to the new record's page.
  previous_tab = RecordPageOf(added.type);
  SetActivePage(previous_tab);
  return true;
}

bool TMainNISTForm::ReplaceRecordImage(RecordRef record, const QString& fileName, int compressed, int width,
                                       int height) {
  std::string image;
  std::map<int, std::string> fields;
  // The file is read and its fields built before the engine is called; either failure leaves the
  // transaction unchanged.
  if (!ReadWholeFile(fileName, image) || !ImageFields(record.type, image, compressed, width, height, fields))
    return false;
  return ApplyEditResult(NistReplaceImage(nist_current, record, image, fields, NIST_Engine_Limits()));
}

void TMainNISTForm::MenuDeleteRecordClick() {
  const RecordRef r = SelectedRecord();
  if (r.Valid()) DeleteRecord(r);
}

void TMainNISTForm::MenuReplaceImageClick() {
  const RecordRef r = SelectedRecord();
  if (!r.Valid() || !HoldsImage(r.type)) return;
  const QString name = image_dialog_hook
                           ? image_dialog_hook(this)
                           : QFileDialog::getOpenFileName(this, QStringLiteral("Replace image"), last_open_directory,
                                                          QtFileDialogFilter(QString::fromLatin1(kInsertImageFileFilter)));
  if (name.isEmpty()) return;
  WaitCursor cursor;
  // Passed as compressed with no size, so the raw path of ImageFields is never taken: the size
  // comes from the header or a decode.
  ReplaceRecordImage(r, name, 1, 0, 0);
}

// Not recorded with Done, so undo is not itself a new step. Records equal at the same place keep
// their pictures, and no record is selected, so each page keeps its row.
void TMainNISTForm::MenuUndoClick() {
  auto back = edit_history.Undo(nist_current.bytes);
  if (!back) return;
  NistTransaction tx = NistReadTraditional(back, NIST_Engine_Limits());
  const auto same = SameRecords(tx, nist_current);
  CommitEdited(std::move(tx), same, {});
}

void TMainNISTForm::MenuRedoClick() {
  auto again = edit_history.Redo(nist_current.bytes);
  if (!again) return;
  NistTransaction tx = NistReadTraditional(again, NIST_Engine_Limits());
  const auto same = SameRecords(tx, nist_current);
  CommitEdited(std::move(tx), same, {});
}

// ---------------------------------------------------------------------------
// Saving

void TMainNISTForm::MenuSaveClick() {
  // Only a traditional file with a name is saved; XML is read-only.
  if (current_file_name.isEmpty() || current_file_xml) return;
  // A file read in part is never written over: its unread records would go.
  if (current_file_partial) {
    MenuSaveAsClick();
    return;
  }
  SaveTransactionTo(current_file_name);
}

void TMainNISTForm::MenuSaveAsClick() {
  if (current_file_name.isEmpty() || current_file_xml) return;
  const QString path = save_dialog_hook ? save_dialog_hook(this, current_file_name)
                                        : QFileDialog::getSaveFileName(this, QStringLiteral("Save As"),
                                                                       current_file_name,
                                                                       QtFileDialogFilter(QString::fromLatin1(kOpenDialogFilter)));
  if (path.isEmpty()) return;
  // canonicalFilePath is compared only for an existing file; a new name can never be the file that
  // was read.
  if (current_file_partial && QFileInfo(path).exists() &&
      QFileInfo(path).canonicalFilePath() == QFileInfo(current_file_name).canonicalFilePath()) {
    Show("Error: this transaction could only be read in part; it may be saved only to a new name");
    return;
  }
  SaveTransactionTo(path);
}

bool TMainNISTForm::SaveTransactionTo(const QString& path) {
  if (current_file_xml) {
    Show("Error: the XML encoding is read-only; this transaction cannot be saved");
    return false;
  }
  std::string why;
  // The engine builds the bytes or gives a reason; then nothing is written.
  const auto bytes = NistBytesToSave(nist_current, NIST_Engine_Limits(), why);
  if (!bytes) {
    Show(why);
    return false;
  }
  if (current_file_partial && !missing_told_) {
    missing_told_ = true;
    std::string list;
    for (const std::string& m : NistMissingRecords(nist_current)) list += (list.empty() ? "" : ", ") + m;
    if (!list.empty())
      Show("This transaction could only be read in part. These records are not written: " + list);
  }
  WaitCursor cursor;
  // Written beside the file and renamed over it only when complete.
  QSaveFile file(path);
  const std::string where = QFile::encodeName(path).toStdString();
  if (!file.open(QIODevice::WriteOnly)) {
    cursor.Restore();
    Show("Error: the file could not be written:\n" + where + "\n" + file.errorString().toStdString() +
         "\nNothing was changed");
    return false;
  }
  // Written straight to the temporary file's descriptor: the space is claimed
  // first and the disk works while the rest is copied.
  const bool written = NistWriteAllToDescriptor(file.handle(), *bytes);
  // errno is taken at once, before further calls can overwrite it.
  const std::string writeError = written ? std::string() : std::strerror(errno);
  // commit() renames the temporary file over the target; cancelWriting() discards it, so a failure
  // at either step keeps the old file.
  if (!written || !file.commit()) {
    const std::string error = written ? file.errorString().toStdString() : writeError;
    file.cancelWriting();
    cursor.Restore();
    Show("Error: the file could not be written:\n" + where + "\n" + error + "\nThe file was left as it was");
    return false;
  }
  // When what was written is not what the transaction holds, it is read back and becomes the
  // transaction. saved_bytes_ is set first so CommitEdited finds it unchanged; the history is
  // cleared so undo cannot return to bytes from before the save.
  if (bytes != nist_current.bytes) {
    // What a partial read saved is now the transaction.
    NistTransaction tx = NistReadTraditional(bytes, NIST_Engine_Limits());
    const auto same = SameRecords(tx, nist_current);
    saved_bytes_ = bytes;
    CommitEdited(std::move(tx), same, {});
    edit_history.Clear();
  }
  saved_bytes_ = bytes;
  current_file_name = path;
  current_file_partial = false;
  program_title = viewer_title + QStringLiteral(" - ") + QFileInfo(path).fileName();
  transaction_changed = 0;
  UpdateVAZIzidiruCaption();
  UpdateEditActions();
  return true;
}

// True means the caller may go on: nothing changed, the changes were discarded, or they were
// saved.
bool TMainNISTForm::MaybeSaveChanges() {
  if (transaction_changed != 1) return true;
  SavePromptAnswer answer = SavePromptAnswer::Cancel;
  if (save_prompt_hook) {
    answer = save_prompt_hook(this);
  } else {
    const auto button = QMessageBox::question(
        this, viewer_title, QStringLiteral("The transaction has unsaved changes. Save them?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    answer = button == QMessageBox::Save      ? SavePromptAnswer::Save
             : button == QMessageBox::Discard ? SavePromptAnswer::Discard
                                              : SavePromptAnswer::Cancel;
  }
  switch (answer) {
    case SavePromptAnswer::Discard:
      return true;
    case SavePromptAnswer::Cancel:
      return false;
    case SavePromptAnswer::Save:
      // A partial file goes through Save As; cancelling that dialog leaves the flag at 1, so the
      // answer is false.
      if (current_file_partial) {
        MenuSaveAsClick();
        return transaction_changed == 0;
      }
      return SaveTransactionTo(current_file_name);
  }
  // Reached only by a value outside the three answers, which is treated as Cancel.
  return false;
}
