// The fingerprint record page ("Insert record"): the header values of one
// Type-3 to Type-6 record, with an image file that can be attached to it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <array>

#include "editor_operations.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QKeyEvent;

// The values a record page hands over (Part of the grid-row selection of
// Types 3 to 6 and of the Type-4 slot menu).
struct FingerprintRecordHandOver {
  // The record edited (index -1: a new one); the values below are shown and
  // compared, never used to find it.
  RecordRef record{4, -1};
  int fingerprint_record_type = 4;  // 3 to 6
  int edit_idc = 0;
  int edit_imp = 29;
  std::array<int, 6> edit_fgp{0, 255, 255, 255, 255, 255};  // FGP1 to FGP6
  int edit_isr = 0;
  int edit_width = 0;
  int edit_height = 0;
  int edit_gca = 0;
  // Page row selected last in the record grid (field = row + 1); decides
  // which control gets the focus. -1: none.
  int selected_grid_row = -1;
};

// The values of a record of the loaded transaction, read as the grid-row
// selection reads them: fields 3, 5, 6, 7, 8 and the names "FGP1" to "FGP6",
// each as an integer, 1 when unreadable.
FingerprintRecordHandOver ReadFingerprintHandOver(RecordRef record, int selectedGridRow);

// The file filter of both insertion pages.
extern const char* const kInsertImageFileFilter;

class InsertRecordPage : public QWidget {
  Q_OBJECT

 public:
  explicit InsertRecordPage(QWidget* parent = nullptr);

  // Takes the hand-over values and shows the page: emits openRequested()
  // first (the main window stores previous_tab and makes this page visible
  // and active), then fills every control from the values.
  void ShowTabItemInsertType4RecordTabItem(const FingerprintRecordHandOver& values);
  // The record kind this page put in the caption when it was shown last.
  QString Caption() const { return caption_; }

  // For the Type-4 slot menu, after the page has been shown.
  void SetPreviewBitmap(const QImage& bitmap);  // fitted into the 310 box
  void SetPreviewBitmap(const QImage& bitmap, QSize displaySize);
  void SetWsqCommentText(const QString& text);
  void SetEditedRecord(int recordIndex, const QByteArray& imageData);
  void DisableSecondToSixthFingerPositions();

  // Handlers, named after their controls.
  void FGP1ComboBoxChange();
  void FGP2ComboBoxChange() { FingerPositionChange(1); }
  void FGP3ComboBoxChange() { FingerPositionChange(2); }
  void FGP4ComboBoxChange() { FingerPositionChange(3); }
  void FGP5ComboBoxChange() { FingerPositionChange(4); }
  void GCAComboBoxChange();
  // True when the key is discarded: only the digits 0 to 9 get through.
  bool ImageWidthEditKeyDown(QKeyEvent* event);
  bool ImageHeightEditKeyDown(QKeyEvent* event);
  void InsertType4RecordOpenFileButtonClick();
  void InsertType4RecordPreviewButtonClick();
  void ResizePreviewImageToCorrectAspectRatio();
  void TabItemInsertType4RecordResize();
  void InsertType4RecordOKButtonClick();
  void InsertType4RecordCancelButtonClick();

  // State of the page.
  FingerprintRecordHandOver handOver;
  int fingerprint_is_binary = 0;
  int image_file_chosen = 0;
  int record_values_changed = 0;
  int edited_record_index = -1;
  QByteArray edited_record_image_data;
  QImage previewBitmap;  // the preview at full size

  // Services; replaced by tests.
  EditorOperations operations;
  OpenFileDialogFunction openFileDialog = DefaultOpenFileDialog();

  // Controls.
  QLineEdit* FileNameEdit;
  QPushButton* OpenFileButton;
  QLineEdit* IDCEdit;
  QComboBox* IMPComboBox;
  std::array<QComboBox*, 6> FGPComboBox;
  QComboBox* ISRComboBox;
  QComboBox* GCAComboBox;
  QLineEdit* ImageWidthEdit;
  QLineEdit* ImageHeightEdit;
  QLabel* PreviewImage;
  QPushButton* PreviewButton;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QLabel* WsqCommentLabel;
  QLineEdit* WsqCommentEdit;

 signals:
  void openRequested();
  void closeRequested();
  // While OK runs the tab control is switched off.
  void tabControlEnableRequested(bool enabled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString caption_;
  void FingerPositionChange(int index);  // FGP2 to FGP5: index 1 to 4
  void RebuildGcaSelector();
  void UpdateSizeFieldsEnabled();
  void ShowPreviewBitmap(QSize displaySize);
  static int SelectedCode(const QComboBox* box);
  static bool SelectCode(QComboBox* box, int code);
  bool DigitsOnly(QKeyEvent* event);
};
