#include "batch_extractor_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>
#include <vector>

#include "record_type_entries.h"
#include "viewer_settings.h"

namespace {

// "All Types" and Type 1 come before the types the insertion page lists.
const char* const kExportHeadEntries[2] = {"All Types (1-99)", "Type 1 - Transaction Information"};

}  // namespace

BatchExtractorPage::BatchExtractorPage(QWidget* parent) : QWidget(parent) {
  setObjectName("NISTbatchExtractorTabItem");
  type_export.fill(1);
  auto* layout = new QVBoxLayout(this);

  layout->addWidget(new QLabel("NIST file extension ('nist' is default, use '*' for any)", this));
  NistFileExtensionEdit = new QLineEdit(this);
  layout->addWidget(NistFileExtensionEdit);

  auto folderRow = [&](const QString& label, QLineEdit*& field, QPushButton*& button) {
    layout->addWidget(new QLabel(label, this));
    auto* row = new QHBoxLayout();
    field = new QLineEdit(this);
    button = new QPushButton(this);  // no text
    button->setFixedWidth(32);
    row->addWidget(field);
    row->addWidget(button);
    layout->addLayout(row);
  };
  folderRow("Input directory", InputDirectoryEdit, SelectInputDirectoryButton);
  IncludeSubdirectoriesCheckBox = new QCheckBox("Include subdirectories", this);
  IncludeSubdirectoriesCheckBox->setChecked(false);
  layout->addWidget(IncludeSubdirectoriesCheckBox);
  folderRow("Output directory", OutputDirectoryEdit, SelectOutputDirectoryButton);

  layout->addWidget(new QLabel("Select which records to export", this));
  ExportCheckListBox = new QListWidget(this);
  // Check boxes show the export flags; the list does not change them.
  std::vector<const char*> entries(std::begin(kExportHeadEntries), std::end(kExportHeadEntries));
  entries.insert(entries.end(), kRecordTypeEntriesFromType2.begin(), kRecordTypeEntriesFromType2.end());
  for (const char* entry : entries) {
    auto* item = new QListWidgetItem(entry, ExportCheckListBox);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Checked);
  }
  layout->addWidget(ExportCheckListBox, 1);
  CloseNISTbatchExtractorButton = new QPushButton("Close", this);
  layout->addWidget(CloseNISTbatchExtractorButton, 0, Qt::AlignLeft);

  auto* progressRow = new QHBoxLayout();
  ConversionProgressBar = new QProgressBar(this);
  ConversionProgressBar->setTextVisible(false);
  ProgressLabel = new QLabel("100%", this);
  progressRow->addWidget(ConversionProgressBar, 1);
  progressRow->addWidget(ProgressLabel);
  layout->addLayout(progressRow);

  auto* bottom = new QHBoxLayout();
  StartConversionButton = new QPushButton("Start conversion", this);
  StopConversionButton = new QPushButton("Stop conversion", this);
  BottomCloseButton = new QPushButton("Close", this);
  bottom->addWidget(StartConversionButton);
  bottom->addWidget(StopConversionButton);
  bottom->addWidget(BottomCloseButton);
  bottom->addStretch();
  layout->addLayout(bottom);

  connect(NistFileExtensionEdit, &QLineEdit::textChanged, this, [this] { nist_file_extensionEditChange(); });
  connect(SelectInputDirectoryButton, &QPushButton::clicked, this, [this] { SelectInputDirectoryButtonClick(); });
  connect(SelectOutputDirectoryButton, &QPushButton::clicked, this, [this] { SelectOutputDirectoryButtonClick(); });
  connect(ExportCheckListBox, &QListWidget::itemClicked, this, [this] { ExportCheckListBoxClick(); });
  connect(CloseNISTbatchExtractorButton, &QPushButton::clicked, this,
          [this] { CloseNISTbatchExtractorButtonClick(); });
  connect(BottomCloseButton, &QPushButton::clicked, this, [this] { CloseNISTbatchExtractorButtonClick(); });
  connect(StartConversionButton, &QPushButton::clicked, this, [this] { StartConversionButtonClick(); });
  connect(StopConversionButton, &QPushButton::clicked, this, [this] { StopConversionButtonClick(); });
}

void BatchExtractorPage::BatchExtractorButtonClick() { emit openRequested(); }

void BatchExtractorPage::SelectDirectory(QLineEdit* field, QString& directory) {
  directory.clear();
  const QString typed = field->text();
  if (!typed.isEmpty() && QFileInfo(typed).isDir()) directory = typed;
  const QString chosen = folderDialog(this, "Select a folder:", directory);
  if (chosen.isEmpty()) return;
  directory = chosen;
  field->setText(directory);
}

void BatchExtractorPage::SelectInputDirectoryButtonClick() { SelectDirectory(InputDirectoryEdit, input_directory); }

void BatchExtractorPage::SelectOutputDirectoryButtonClick() {
  SelectDirectory(OutputDirectoryEdit, output_directory);
}

void BatchExtractorPage::nist_file_extensionEditChange() {
  nist_file_extension = "\\*." + NistFileExtensionEdit->text();
}

void BatchExtractorPage::StartConversionButtonClick() { operations.startBatchConversion(); }

void BatchExtractorPage::StopConversionButtonClick() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  stop_conversion = 1;
  BottomCloseButton->setEnabled(true);
  StartConversionButton->setEnabled(true);
  StopConversionButton->setEnabled(false);
}

void BatchExtractorPage::ExportCheckListBoxClick() {}

void BatchExtractorPage::CloseNISTbatchExtractorButtonClick() { CloseNISTbatchExtractorTabItem(); }

void BatchExtractorPage::CloseNISTbatchExtractorTabItem() {
  emit closeRequested();
  if (auto settings = OpenViewerSettings()) {
    settings->beginGroup("Directories");
    settings->setValue("input_directory", InputDirectoryEdit->text());
    settings->setValue("output_directory", OutputDirectoryEdit->text());
    settings->setValue("nist_file_extension", NistFileExtensionEdit->text());
    settings->endGroup();
    settings->sync();
  }
  emit tabControlEnableRequested(true);
}
