// The image insertion page ("Insert image"): a new record of a chosen type
// from an image file.
#pragma once

#include <QImage>
#include <QWidget>

#include "editor_operations.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class InsertImagePage : public QWidget {
  Q_OBJECT

 public:
  explicit InsertImagePage(QWidget* parent = nullptr);

  // How the page treats a record type.
  enum class Group { Text, BinaryImage, NotInsertable, GrayscaleImage };
  static Group GroupOfType(int recordType);
  // Record type of a record type selector entry (0 to 15: types 2 to 17; 16: 99).
  static int RecordTypeOfEntry(int entry);
  int SelectedRecordType() const;

  // The menu item "Insert new record": emits openRequested() (the main
  // window stores previous_tab and makes this page visible and active).
  void MenuInsertRecordClick();
  void ShowImageIntoNistForm();
  void RecordTypeComboBoxChange();
  void CompressionComboBoxChange();
  void ImageIntoNistFormOpenFileButtonClick();
  void ImageIntoNistFormPreviewButtonClick();
  void InsertRecordButtonClick();
  void ImageIntoNistFormCloseButtonClick();
  void InsertNewRecordRadioButtonClick();

  QImage viewerBitmap;  // the preview at full size

  // Services; replaced by tests.
  EditorOperations operations;
  OpenFileDialogFunction openFileDialog = DefaultOpenFileDialog();

  // Controls.
  QComboBox* RecordTypeComboBox;
  QLineEdit* FileNameEdit;
  QPushButton* OpenFileButton;
  QLabel* ImageViewer;
  QLabel* CompressionLabel;
  QComboBox* CompressionComboBox;
  QLabel* WidthLabel;
  QLineEdit* WidthEdit;
  QLabel* HeightLabel;
  QLineEdit* HeightEdit;
  QRadioButton* InsertNewRecordRadioButton;
  QPushButton* PreviewButton;
  QPushButton* InsertRecordButton;
  QPushButton* CloseButton;

 signals:
  void openRequested();
  void closeRequested();
  // While Insert runs the tab control is switched off.
  void tabControlEnableRequested(bool enabled);

 private:
  Group SelectedGroup() const { return GroupOfType(SelectedRecordType()); }
  void SetSizeFieldsVisible(bool visible);
  void SetButtonsEnabled(bool enabled);
};
