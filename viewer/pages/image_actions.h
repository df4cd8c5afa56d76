// The actions on one Type-4 print: the pop-up menu of the Type-4 finger slots
// with copy to the clipboard, saving as BMP or WSQ, and Edit / Insert, which
// hand the record's values over to the fingerprint record page.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

#include "nist_model.h"
#include "picture_file.h"

class QAction;
class QMenu;
class QWidget;
class RecordImageActions;

// What Edit and Insert give the fingerprint record page ("Insert record").
struct FingerprintHandOver {
  int fingerprint_record_type = 4;
  int fingerprint_is_binary = 0;
  int edit_idc = 0;
  int edit_imp = 0;
  int edit_fgp1 = 0, edit_fgp2 = 0, edit_fgp3 = 0, edit_fgp4 = 0, edit_fgp5 = 0, edit_fgp6 = 0;
  int edit_isr = 1;
  int edit_width = 0;
  int edit_height = 0;
  int edit_gca = 1;

  // Index of the record in its list; -1 for a new record (Insert).
  int recordIndex = -1;
  // The record's image data bytes, unchanged; empty for a new record.
  QByteArray imageData;
  // The preview: the record's bitmap shown at previewSize (Edit), or the
  // page's placeholder at 100 x 100 (Insert).
  QImage previewBitmap;
  QSize previewSize;
  // The record's WSQ comment; the readers never fill one.
  QString wsqComment;
  // Insert: the second to sixth finger position selectors are disabled.
  bool disableFgp2To6 = false;
};

// Edit: the values of record `index` of the Type-4 list (texts read as
// integers, 1 when not a number).
FingerprintHandOver MakeType4EditHandOver(const NistRecord& record, int index);
// Insert from an empty slot: finger position `pressedSlot`, everything else
// at the values of a new record.
FingerprintHandOver MakeType4InsertHandOver(int pressedSlot, const QImage& emptyFingerBitmap);
// The preview size of the fingerprint record page: 310 on the longer side,
// the other side by the bitmap's aspect ratio, fractions dropped.
QSize FingerprintPreviewSize(const QImage& bitmap);

// The chosen name with its extension (from the last period of the file name)
// replaced by `extension`, or with `extension` added when it has none.
QString ChangeFileExtension(const QString& path, const QString& extension);

// The save dialog: returns the chosen path, or "" when the user cancels.
// `filter` is in the pipe-separated form "description|pattern|…".
using SaveFileDialogFunction = std::function<QString(QWidget* parent, const QString& filter)>;
SaveFileDialogFunction DefaultSaveFileDialog();

inline constexpr const char* kBmpSaveFilter = "Windows bitmaps (*.bmp)|*.bmp";
inline constexpr const char* kWsqSaveFilter = "FBI Wavelet Scalar Quantization (*.wsq)|*.wsq";

// Writes bytes through a temporary file that replaces `path` only when every
// byte was written. Reports "Error: open file failed" or "Error: write to
// file failed" through NISTErrorHandler; true on success.
bool WriteWsqFile(const QString& path, std::string_view bytes);
// Saves the bitmap at full size as BMP, the same way: 8-bit gray stays 8-bit
// (a gray palette), the resolution (ppi, -1 unknown) in its pixels per
// metre. Reports a failure.
bool WriteBmpFile(const QString& path, const QImage& bitmap, PictureResolution resolution = {});

// The pop-up menu of the Type-4 slots and its handlers. All work on record
// number_of_current_image of list_type4_high_resolution_grayscale_fingerprint_image.
class Type4ImageActions : public QObject {
  Q_OBJECT
 public:
  // dialogParent: the window the dialogs and the menu belong to.
  explicit Type4ImageActions(QWidget* dialogParent);
  ~Type4ImageActions() override;

  QMenu* PopupMenu4Fingerprint = nullptr;
  QAction* MenuEditType4 = nullptr;
  QAction* MenuDeleteType4 = nullptr;
  QAction* MenuCopyType4 = nullptr;
  QAction* MenuSaveAsWSQType4 = nullptr;
  QAction* MenuSaveAsBMPType4 = nullptr;
  // The actions of every image page, after the items above.
  QAction* MenuZoomType4 = nullptr;
  QAction* MenuSavePictureType4 = nullptr;
  QAction* MenuSaveOriginalType4 = nullptr;

  void SetSaveFileDialog(SaveFileDialogFunction dialog) { saveDialog_ = std::move(dialog); }
  // The Type-4 slot pressed last (1 to 14), used by Insert.
  void SetPressedSlot(int slot) { pressedSlot_ = slot; }
  // The Type-4 page's placeholder, shown in the preview of Insert.
  void SetEmptyFingerBitmap(const QImage& bitmap) { emptyFingerBitmap_ = bitmap; }

  // Prepares the items for the slot under the pointer (runs before showing).
  void PopupMenu4FingerprintPopup();
  // Prepares the items and shows the menu at a global position.
  void ShowPopupMenu(const QPoint& globalPos);

  void MenuEditType4Click();
  void MenuDeleteType4Click();
  void MenuCopyType4Click();
  void MenuSaveAsWSQType4Click();
  void MenuSaveAsBMPType4Click();

 signals:
  // Edit or Insert: show the fingerprint record page with these values
  // (ShowTabItemInsertType4RecordTabItem).
  void handOverToRecordPage(const FingerprintHandOver& values);

 private:
  // The record of number_of_current_image; nullptr when there is none.
  const NistRecord* CurrentRecord() const;

  QWidget* dialogParent_;
  SaveFileDialogFunction saveDialog_;
  RecordImageActions* common_ = nullptr;
  int pressedSlot_ = 0;
  QImage emptyFingerBitmap_;
};

Q_DECLARE_METATYPE(FingerprintHandOver)
