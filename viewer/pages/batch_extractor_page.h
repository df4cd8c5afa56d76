// The batch extractor page ("NIST batch Extractor"): the folders, file mask
// and record types of a batch run. The run itself is not part of this system.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>

#include "editor_operations.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class BatchExtractorPage : public QWidget {
  Q_OBJECT

 public:
  explicit BatchExtractorPage(QWidget* parent = nullptr);

  // The menu item "NIST file batch extractor": emits openRequested() (the
  // main window stores previous_tab and makes this page visible and active).
  void BatchExtractorButtonClick();
  void SelectInputDirectoryButtonClick();
  void SelectOutputDirectoryButtonClick();
  void nist_file_extensionEditChange();
  void StartConversionButtonClick();
  void StopConversionButtonClick();
  void ExportCheckListBoxClick();
  void CloseNISTbatchExtractorButtonClick();
  // Either "Close": emits closeRequested() and writes the "Directories"
  // settings.
  void CloseNISTbatchExtractorTabItem();

  // Batch state.
  QString input_directory;
  QString output_directory;
  QString nist_file_extension = "\\*.nist";
  unsigned char stop_conversion = 0;
  QStringList file_names_StringList;
  QStringList view_file_names_StringList;
  int current_file_index = 0;
  // typeN_export by type, in the order 1 to 22, 98, 99.
  std::array<unsigned char, 24> type_export;

  // Services; replaced by tests.
  EditorOperations operations;
  FolderDialogFunction folderDialog = DefaultFolderDialog();

  // Controls.
  QLineEdit* NistFileExtensionEdit;
  QLineEdit* InputDirectoryEdit;
  QPushButton* SelectInputDirectoryButton;
  QCheckBox* IncludeSubdirectoriesCheckBox;
  QLineEdit* OutputDirectoryEdit;
  QPushButton* SelectOutputDirectoryButton;
  QListWidget* ExportCheckListBox;
  QPushButton* CloseNISTbatchExtractorButton;
  QProgressBar* ConversionProgressBar;
  QLabel* ProgressLabel;
  QPushButton* StartConversionButton;
  QPushButton* StopConversionButton;
  QPushButton* BottomCloseButton;

 signals:
  void openRequested();
  void closeRequested();
  void tabControlEnableRequested(bool enabled);

 private:
  void SelectDirectory(QLineEdit* field, QString& directory);
};
