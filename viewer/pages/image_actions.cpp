/*
 * Builds the Type-4 fingerprint context menu and carries out its actions on the record that
 * number_of_current_image selects in list_type4_high_resolution_grayscale_fingerprint_image. Edit
 * or Insert turns that record, or the pressed empty slot, into a FingerprintHandOver and emits it
 * to a record page. Copy and the two save actions read the record directly, while Zoom, Save
 * picture and Save original data are passed to a RecordImageActions after it is pointed at the
 * same index. The save actions first ask for a file name, then look the record up again, then
 * write through QSaveFile, and every error goes to NISTErrorHandler.
 */
#include "image_actions.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>

#include "hand_view.h"
#include "image_dispatcher.h"
#include "nist_engine.h"
#include "picture_file.h"
#include "record_image_actions.h"

namespace {

// Passes 1 as the default to NistTextToIntDef, so a field that call cannot read becomes 1 in the
// hand-over.
int TextToIntOr1(const std::string& text) { return NistTextToIntDef(text, 1); }

// The hourglass for the length of one action.
class BusyCursor {
 public:
  // The constructor sets the override cursor and the destructor restores it. Copying is deleted so
  // that each set is matched by exactly one restore, because Qt stacks override cursors.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Keeps only the even-indexed parts of a "description|pattern|..." filter and joins them with
// ";;". For example, "Bitmap (*.bmp)|*.bmp" becomes "Bitmap (*.bmp)". Qt takes the pattern from
// the parentheses in the description, so each description must carry its own pattern.
QString QtFilter(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split('|');
  QStringList descriptions;
  for (int i = 0; i < parts.size(); i += 2) descriptions << parts[i];
  return descriptions.join(";;");
}

void Report(const QString& text) { NISTErrorHandler(text.toStdString()); }

}  // namespace

// Every numeric field goes through TextToIntOr1, so empty or unreadable text arrives as 1. The
// image bytes are copied into a QByteArray, and the preview is decoded right away and sized by
// FingerprintPreviewSize.
FingerprintHandOver MakeType4EditHandOver(const NistRecord& r, int index) {
  FingerprintHandOver h;
  h.fingerprint_record_type = 4;
  h.fingerprint_is_binary = 0;
  h.edit_idc = TextToIntOr1(r.IDC);
  h.edit_imp = TextToIntOr1(r.IMP);
  h.edit_fgp1 = TextToIntOr1(r.FGP1);
  h.edit_fgp2 = TextToIntOr1(r.FGP2);
  h.edit_fgp3 = TextToIntOr1(r.FGP3);
  h.edit_fgp4 = TextToIntOr1(r.FGP4);
  h.edit_fgp5 = TextToIntOr1(r.FGP5);
  h.edit_fgp6 = TextToIntOr1(r.FGP6);
  h.edit_isr = TextToIntOr1(r.ISR);
  h.edit_width = TextToIntOr1(r.HLL);
  h.edit_height = TextToIntOr1(r.VLL);
  h.edit_gca = TextToIntOr1(r.GCA);
  h.recordIndex = index;
  const std::string_view bytes = r.ImageBytes();
  h.imageData = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  h.previewBitmap = RecordImage(r, PictureCache::Request::kDecodeNow);
  h.previewSize = FingerprintPreviewSize(h.previewBitmap);
  return h;
}

// FGP1 takes the pressed slot's number, so the new record belongs to that slot. recordIndex -1
// marks it as new, FGP2 to FGP6 are disabled, and the preview is the placeholder at 100 x 100.
FingerprintHandOver MakeType4InsertHandOver(int pressedSlot, const QImage& emptyFingerBitmap) {
  FingerprintHandOver h;
  h.fingerprint_record_type = 4;
  h.fingerprint_is_binary = 0;
  h.edit_idc = 0;
  h.edit_imp = 0;
  h.edit_fgp1 = pressedSlot;
  h.edit_isr = 1;
  h.edit_width = 0;
  h.edit_height = 0;
  h.edit_gca = 1;
  h.recordIndex = -1;
  h.previewBitmap = emptyFingerBitmap;
  h.previewSize = QSize(kFingerSlotSide, kFingerSlotSide);
  h.disableFgp2To6 = true;
  return h;
}

// Fits the bitmap's aspect ratio into 310 x 310, dropping fractions. For example, 800 x 750 gives
// r ≈ 1.067 and so 310 x 290, while 500 x 1000 gives 155 x 310. A zero-height image counts as
// square and gives 310 x 310.
QSize FingerprintPreviewSize(const QImage& bitmap) {
  constexpr int kSide = 310;
  const double r =
      bitmap.height() == 0 ? 1.0 : static_cast<double>(bitmap.width()) / static_cast<double>(bitmap.height());
  if (r > 1) return {kSide, static_cast<int>(kSide / r)};
  return {static_cast<int>(kSide * r), kSide};
}

// Replaces the extension only when the last dot comes after the last separator. So "scan.wsq" with
// ".bmp" gives "scan.bmp", but "C:/a.b/scan" gives "C:/a.b/scan.bmp". The extension must include
// its dot.
QString ChangeFileExtension(const QString& path, const QString& extension) {
  const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf(QDir::separator()));
  const qsizetype dot = path.lastIndexOf('.');
  if (dot > slash) return path.left(dot) + extension;
  return path + extension;
}

// Opens a save dialog with no caption and no starting directory. The constructor stores this
// function in saveDialog_, which the save actions call in place of the dialog itself.
SaveFileDialogFunction DefaultSaveFileDialog() {
  return [](QWidget* parent, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, QString(), QString(), QtFilter(filter));
  };
}

// Writes the bytes unchanged. QSaveFile writes to a temporary file, so the target is replaced only
// by a successful commit.
bool WriteWsqFile(const QString& path, std::string_view bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    Report(QStringLiteral("Error: open file failed"));
    return false;
  }
  const qint64 written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  // A short write must not replace the old file with part of the data.
  if (written != static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    Report(QStringLiteral("Error: write to file failed"));
    return false;
  }
  if (!file.commit()) {
    Report(QStringLiteral("Error: write to file failed"));
    return false;
  }
  return true;
}

// The null-image and empty-encoding checks come before the file is opened, so neither failure
// creates or touches a file. Error messages name the path in native separators.
bool WriteBmpFile(const QString& path, const QImage& bitmap, PictureResolution resolution) {
  const QString name = QDir::toNativeSeparators(path);
  if (bitmap.isNull()) {
    Report(QStringLiteral("Error: the record has no decoded image; nothing was saved to ") + name);
    return false;
  }
  const QByteArray data = EncodePictureFile(bitmap, resolution, PictureFileFormat::kBmp);
  if (data.isEmpty()) {
    Report(QStringLiteral("Error: the image could not be encoded as BMP; nothing was saved to ") + name);
    return false;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    Report(QStringLiteral("Error: unable to create the BMP file ") + name + ": " + file.errorString());
    return false;
  }
  if (file.write(data) != data.size()) {
    file.cancelWriting();
    Report(QStringLiteral("Error: unable to write the BMP file ") + name + ": " + file.errorString());
    return false;
  }
  if (!file.commit()) {
    Report(QStringLiteral("Error: unable to write the BMP file ") + name + ": " + file.errorString());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

Type4ImageActions::Type4ImageActions(QWidget* dialogParent)
    : QObject(dialogParent), dialogParent_(dialogParent), saveDialog_(DefaultSaveFileDialog()) {
  // Registers the hand-over type so handOverToRecordPage can carry it over queued connections.
  qRegisterMetaType<FingerprintHandOver>();
  PopupMenu4Fingerprint = new QMenu(dialogParent);
  PopupMenu4Fingerprint->setObjectName(QStringLiteral("PopupMenu4Fingerprint"));
  MenuEditType4 = PopupMenu4Fingerprint->addAction(QStringLiteral("Edit"));
  MenuDeleteType4 = PopupMenu4Fingerprint->addAction(QStringLiteral("Delete"));
  MenuCopyType4 = PopupMenu4Fingerprint->addAction(QStringLiteral("Copy to Clipboard"));
  MenuSaveAsWSQType4 = PopupMenu4Fingerprint->addAction(QStringLiteral("Save as WSQ..."));
  MenuSaveAsBMPType4 = PopupMenu4Fingerprint->addAction(QStringLiteral("Save as BMP..."));
  MenuEditType4->setObjectName(QStringLiteral("MenuEditType4"));
  MenuDeleteType4->setObjectName(QStringLiteral("MenuDeleteType4"));
  MenuCopyType4->setObjectName(QStringLiteral("MenuCopyType4"));
  MenuSaveAsWSQType4->setObjectName(QStringLiteral("MenuSaveAsWSQType4"));
  MenuSaveAsBMPType4->setObjectName(QStringLiteral("MenuSaveAsBMPType4"));
  MenuDeleteType4->setEnabled(false);  // records are never deleted
  // Handles Zoom, Save picture and Save original data, shared with the other record types.
  common_ = new RecordImageActions(dialogParent);
  PopupMenu4Fingerprint->addSeparator();
  MenuZoomType4 = PopupMenu4Fingerprint->addAction(QStringLiteral("Zoom"));
  MenuSavePictureType4 = PopupMenu4Fingerprint->addAction(QStringLiteral("Save picture..."));
  MenuSaveOriginalType4 = PopupMenu4Fingerprint->addAction(QStringLiteral("Save original data..."));
  // Wraps a RecordImageActions member. When the item fires, it sets type 4 and the index current
  // at that moment, then calls the member.
  auto onCurrent = [this](auto action) {
    return [this, action] {
      common_->SetRecord(4, number_of_current_image);
      (common_->*action)();
    };
  };
  connect(MenuZoomType4, &QAction::triggered, this, onCurrent(&RecordImageActions::Zoom));
  connect(MenuSavePictureType4, &QAction::triggered, this, onCurrent(&RecordImageActions::SavePicture));
  connect(MenuSaveOriginalType4, &QAction::triggered, this, onCurrent(&RecordImageActions::SaveOriginalData));

  // Adjusts the items each time, just before the menu opens, to the current selection.
  connect(PopupMenu4Fingerprint, &QMenu::aboutToShow, this, &Type4ImageActions::PopupMenu4FingerprintPopup);
  connect(MenuEditType4, &QAction::triggered, this, &Type4ImageActions::MenuEditType4Click);
  connect(MenuDeleteType4, &QAction::triggered, this, &Type4ImageActions::MenuDeleteType4Click);
  connect(MenuCopyType4, &QAction::triggered, this, &Type4ImageActions::MenuCopyType4Click);
  connect(MenuSaveAsWSQType4, &QAction::triggered, this, &Type4ImageActions::MenuSaveAsWSQType4Click);
  connect(MenuSaveAsBMPType4, &QAction::triggered, this, &Type4ImageActions::MenuSaveAsBMPType4Click);
}

Type4ImageActions::~Type4ImageActions() = default;

// Returns null for -1 and for any index at or past the end of the list, such as after the list has
// shrunk since the press.
const NistRecord* Type4ImageActions::CurrentRecord() const {
  const RecordList& list = list_type4_high_resolution_grayscale_fingerprint_image;
  if (number_of_current_image < 0 || static_cast<size_t>(number_of_current_image) >= list.size()) return nullptr;
  return list[static_cast<size_t>(number_of_current_image)].get();
}

void Type4ImageActions::PopupMenu4FingerprintPopup() {
  // -1 means the pressed slot was empty: Edit becomes Insert, and every item that needs a record
  // is hidden.
  const bool filled = number_of_current_image != -1;
  MenuEditType4->setText(filled ? QStringLiteral("Edit") : QStringLiteral("Insert"));
  MenuDeleteType4->setVisible(filled);
  MenuCopyType4->setVisible(filled);
  // "Save as WSQ..." writes the data as it is: offered only for WSQ data.
  const NistRecord* record = CurrentRecord();
  MenuSaveAsWSQType4->setVisible(filled && record && RecordDataIsWsq(*record));
  MenuSaveAsBMPType4->setVisible(filled);
  for (QAction* a : {MenuZoomType4, MenuSavePictureType4, MenuSaveOriginalType4}) a->setVisible(filled);
}

void Type4ImageActions::ShowPopupMenu(const QPoint& globalPos) { PopupMenu4Fingerprint->popup(globalPos); }

// With no current record, inserts into the stored pressed slot using the stored placeholder
// bitmap.
void Type4ImageActions::MenuEditType4Click() {
  if (number_of_current_image == -1) {
    emit handOverToRecordPage(MakeType4InsertHandOver(pressedSlot_, emptyFingerBitmap_));
    return;
  }
  // Emits nothing when the index no longer names a record.
  if (const NistRecord* record = CurrentRecord())
    emit handOverToRecordPage(MakeType4EditHandOver(*record, number_of_current_image));
}

void Type4ImageActions::MenuDeleteType4Click() { BusyCursor busy; }

void Type4ImageActions::MenuCopyType4Click() {
  const NistRecord* record = CurrentRecord();
  if (!record) return;
  // Returns quietly if no clipboard is available.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  const QImage image = RecordImage(*record, PictureCache::Request::kDecodeNow);
  if (image.isNull()) {
    Report(QStringLiteral("Error: the record has no decoded image; nothing was copied to the clipboard"));
    return;
  }
  clipboard->setImage(image);
}

void Type4ImageActions::MenuSaveAsBMPType4Click() {
  const NistRecord* record = CurrentRecord();
  if (!record) return;
  // The BMP filter is converted from pipe form by QtFilter inside the default dialog.
  const QString chosen = saveDialog_(dialogParent_, QString::fromLatin1(kBmpSaveFilter));
  if (chosen.isEmpty()) return;
  BusyCursor busy;
  // The dialog may have run the event loop; take the record again.
  if ((record = CurrentRecord())) {
    const QImage picture = RecordImage(*record, PictureCache::Request::kDecodeNow);
    // Forces the .bmp extension and takes the resolution from PictureDotsPerMetre for this record
    // and its decoded picture.
    WriteBmpFile(ChangeFileExtension(chosen, ".bmp"), picture, PictureDotsPerMetre(nist_current, *record, picture));
  }
}

void Type4ImageActions::MenuSaveAsWSQType4Click() {
  const NistRecord* record = CurrentRecord();
  if (!record) return;
  // The data format is checked here too, not only when the menu decides whether to show this item.
  if (!RecordDataIsWsq(*record)) {
    Report(QStringLiteral("Error: the record's image data is not WSQ; \"Save original data...\" saves it as what it is"));
    return;
  }
  const QString chosen = saveDialog_(dialogParent_, QString::fromLatin1(kWsqSaveFilter));
  if (chosen.isEmpty()) return;
  BusyCursor busy;
  // Forces the .wsq extension and writes the record's raw image bytes as they are.
  if ((record = CurrentRecord())) WriteWsqFile(ChangeFileExtension(chosen, ".wsq"), record->ImageBytes());
}
