// The batch extractor page ("NIST batch Extractor"): the folders, file mask
// and record types of a batch run, and the run itself: the batch runner on a
// thread of its own (a worker process per file), its progress, Stop and the
// results per file.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "batch_runner.h"
#include "editor_operations.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The command-line tool that extracts each file: beside the viewer, in the
// build tree, or on the PATH; "" when there is none.
QString BatchWorkerProgram();

class BatchExtractorPage : public QWidget {
  Q_OBJECT

 public:
  explicit BatchExtractorPage(QWidget* parent = nullptr);
  ~BatchExtractorPage() override;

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

  // Services; replaced by tests. "Start conversion" runs
  // operations.startBatchConversion, which is RunBatch() unless replaced.
  EditorOperations operations;
  FolderDialogFunction folderDialog = DefaultFolderDialog();
  QString workerProgram = BatchWorkerProgram();

  // Starts a run with the page's settings; false (with a message) when a
  // folder is missing or a run is going.
  bool RunBatch();
  bool Running() const { return runner_.joinable(); }
  // The options a run takes from the page.
  batch::Options RunOptions() const;
  // The results of the last run so far, in the order they came.
  const std::vector<batch::FileResult>& Results() const { return results_; }
  const batch::Summary& LastSummary() const { return summary_; }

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
  QCheckBox* FieldsCheckBox;
  QCheckBox* NativeCheckBox;
  QCheckBox* ResumeCheckBox;
  QSpinBox* WorkersSpinBox;
  QSpinBox* TimeoutSpinBox;
  QTableWidget* ResultsTable;
  QLabel* RunStatusLabel;

 signals:
  void openRequested();
  void closeRequested();
  void tabControlEnableRequested(bool enabled);
  // A result row was double-clicked: the main window opens the file.
  void openFileRequested(const QString& path);
  void runFinished();

 private:
  void SelectDirectory(QLineEdit* field, QString& directory);
  void ExportItemChanged(QListWidgetItem* item);
  void AddResult(const batch::FileResult& result, const batch::Progress& progress);
  void ShowProgress(const batch::Progress& progress);
  void Finish(const batch::Summary& summary);
  void StopRunner();

  std::thread runner_;
  std::atomic<bool> cancel_{false};
  std::vector<batch::FileResult> results_;
  batch::Summary summary_;
  bool syncingExportList_ = false;
};
