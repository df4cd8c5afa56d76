/*
 * Sets up the batch extraction page and runs a batch over a folder of files on a background
 * thread. RunOptions reads the form into batch::Options. RunBatch checks those options, resets the
 * results and starts a runner thread that calls batch::RunBatch and posts each start, file result,
 * tick and final summary back to the page as queued calls. AddResult and ShowProgress fill the
 * table and bar, and Finish joins the thread and writes the closing line. Stop and the destructor
 * set the cancel flag that is handed to batch::RunBatch.
 */
#include "batch_extractor_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>
#include <vector>

#include "nist_model.h"
#include "record_type_entries.h"
#include "viewer_settings.h"

namespace {

// "All Types" and Type 1 come before the types the insertion page lists.
const char* const kExportHeadEntries[2] = {"All Types (1-99)", "Type 1 - Transaction Information"};

// The record type of an export list row after "All Types": 1 to 17, then 99.
int TypeOfExportRow(int row) { return row == 18 ? 99 : row; }

// The table's column order; kColumns counts the columns and sizes the table.
enum ResultColumn { kFileColumn, kStatusColumn, kRecordsColumn, kImagesColumn, kMessageColumn, kColumns };

// Builds the QString from the bytes and their length, so the whole string is read as UTF-8 even if
// it holds a zero byte.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The message a row shows: the first error, else the first message.
QString RowMessage(const batch::FileResult& r) {
  // For a file with status kError the very first message is returned; otherwise the first one
  // starting with "Error" is, so {"Warning a", "Error b"} on a partial file shows "Error b".
  // Newlines become spaces to keep the cell on one line.
  for (const std::string& m : r.messages)
    if (m.rfind("Error", 0) == 0 || r.status == batch::Status::kError) return Utf8(m).replace('\n', ' ');
  // With no error found, the cell shows the first message, or stays empty when there are none.
  return r.messages.empty() ? QString() : Utf8(r.messages.front()).replace('\n', ' ');
}

}  // namespace

// Looks for the worker program beside the viewer, then in the build tree's tools folder, and last
// on the search path; an empty result means none was found.
QString BatchWorkerProgram() {
  const QString dir = QCoreApplication::applicationDirPath();
  // Installed beside the viewer; in the build tree in tools/.
  for (const QString& candidate : {dir + "/vazizidiru-cli", dir + "/../tools/vazizidiru-cli"}) {
    const QFileInfo info(candidate);
    // The canonical path resolves the ".." of the build-tree candidate and any links.
    if (info.isFile() && info.isExecutable()) return info.canonicalFilePath();
  }
  return QStandardPaths::findExecutable(QStringLiteral("vazizidiru-cli"));
}

BatchExtractorPage::BatchExtractorPage(QWidget* parent) : QWidget(parent) {
  setObjectName("NISTbatchExtractorTabItem");
  // Every type starts as exported, matching the list items, which are all created checked below.
  type_export.fill(1);
  // StartConversionButtonClick goes through this function object, so replacing it changes what
  // Start does; by default it runs RunBatch.
  operations.startBatchConversion = [this] { RunBatch(); };
  // The settings, the run and its results are taller than a small window:
  // the page scrolls rather than make the window grow.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  scroll->setWidget(content);

  layout->addWidget(new QLabel("NIST file extension ('nist' is default, use '*' for any)", this));
  NistFileExtensionEdit = new QLineEdit(this);
  layout->addWidget(NistFileExtensionEdit);

  // Adds a label, then a line edit with a narrow button beside it, and stores both widgets through
  // the member pointers passed by reference.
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
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Setting the check state here reaches no ExportItemChanged call, because that connection is
    // made only after the list is filled.
    item->setCheckState(Qt::Checked);
  }
  layout->addWidget(ExportCheckListBox, 1);

  // What a run writes besides the PNGs, and how it runs.
  auto* options = new QHBoxLayout();
  FieldsCheckBox = new QCheckBox("Write each file's fields (fields.json)", this);
  NativeCheckBox = new QCheckBox("Keep the image data as stored (.wsq, .jp2, ...)", this);
  ResumeCheckBox = new QCheckBox("Skip files done in an earlier run", this);
  options->addWidget(FieldsCheckBox);
  options->addWidget(NativeCheckBox);
  options->addWidget(ResumeCheckBox);
  options->addStretch();
  layout->addLayout(options);
  auto* limits = new QHBoxLayout();
  WorkersSpinBox = new QSpinBox(this);
  WorkersSpinBox->setRange(1, batch::kMaxWorkers);
  WorkersSpinBox->setValue(batch::DefaultWorkers());
  TimeoutSpinBox = new QSpinBox(this);
  TimeoutSpinBox->setRange(1, 24 * 3600);
  TimeoutSpinBox->setValue(static_cast<int>(batch::kDefaultTimeoutSeconds));
  limits->addWidget(new QLabel("Files at once", this));
  limits->addWidget(WorkersSpinBox);
  limits->addSpacing(12);
  limits->addWidget(new QLabel("Time limit per file (s)", this));
  limits->addWidget(TimeoutSpinBox);
  limits->addStretch();
  layout->addLayout(limits);

  ResultsTable = new QTableWidget(0, kColumns, this);
  ResultsTable->setHorizontalHeaderLabels({"File", "Status", "Records", "Images", "Message"});
  ResultsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ResultsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  ResultsTable->verticalHeader()->setVisible(false);
  ResultsTable->horizontalHeader()->setStretchLastSection(true);
  ResultsTable->setToolTip("Double-click a file to open it");
  layout->addWidget(ResultsTable, 2);

  CloseNISTbatchExtractorButton = new QPushButton("Close", this);
  layout->addWidget(CloseNISTbatchExtractorButton, 0, Qt::AlignLeft);

  auto* progressRow = new QHBoxLayout();
  ConversionProgressBar = new QProgressBar(this);
  ConversionProgressBar->setTextVisible(false);
  ProgressLabel = new QLabel("100%", this);
  progressRow->addWidget(ConversionProgressBar, 1);
  progressRow->addWidget(ProgressLabel);
  layout->addLayout(progressRow);
  RunStatusLabel = new QLabel(this);
  RunStatusLabel->setWordWrap(true);
  RunStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(RunStatusLabel);

  auto* bottom = new QHBoxLayout();
  StartConversionButton = new QPushButton("Start conversion", this);
  StopConversionButton = new QPushButton("Stop conversion", this);
  BottomCloseButton = new QPushButton("Close", this);
  bottom->addWidget(StartConversionButton);
  bottom->addWidget(StopConversionButton);
  bottom->addWidget(BottomCloseButton);
  bottom->addStretch();
  layout->addLayout(bottom);
  // Stop is only of use during a run: RunBatch enables it, and Finish or Stop disable it again.
  StopConversionButton->setEnabled(false);

  connect(NistFileExtensionEdit, &QLineEdit::textChanged, this, [this] { nist_file_extensionEditChange(); });
  connect(SelectInputDirectoryButton, &QPushButton::clicked, this, [this] { SelectInputDirectoryButtonClick(); });
  connect(SelectOutputDirectoryButton, &QPushButton::clicked, this, [this] { SelectOutputDirectoryButtonClick(); });
  connect(ExportCheckListBox, &QListWidget::itemClicked, this, [this] { ExportCheckListBoxClick(); });
  connect(ExportCheckListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ExportItemChanged(item); });
  connect(ResultsTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // AddResult stores the input path in the file cell's UserRole; a row without one opens
    // nothing.
    const QString path = ResultsTable->item(row, kFileColumn)->data(Qt::UserRole).toString();
    if (!path.isEmpty()) emit openFileRequested(path);
  });
  connect(CloseNISTbatchExtractorButton, &QPushButton::clicked, this,
          [this] { CloseNISTbatchExtractorButtonClick(); });
  connect(BottomCloseButton, &QPushButton::clicked, this, [this] { CloseNISTbatchExtractorButtonClick(); });
  connect(StartConversionButton, &QPushButton::clicked, this, [this] { StartConversionButtonClick(); });
  connect(StopConversionButton, &QPushButton::clicked, this, [this] { StopConversionButtonClick(); });
}

// Sets the cancel flag and waits for the runner thread, so the thread does not outlive the page it
// posts to.
BatchExtractorPage::~BatchExtractorPage() { StopRunner(); }

void BatchExtractorPage::BatchExtractorButtonClick() { emit openRequested(); }

// Resets the member, then seeds the folder dialog with the typed text only when that text names an
// existing folder. Cancelling leaves the field as typed and the member holding that folder or
// empty; choosing a folder writes it to both.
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

// Pops every override cursor, however many were pushed, and raises the cancel flag that was passed
// to batch::RunBatch; the thread is not joined here, because Finish does that when the runner's
// summary arrives.
void BatchExtractorPage::StopConversionButtonClick() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  stop_conversion = 1;
  cancel_ = true;
  BottomCloseButton->setEnabled(true);
  StartConversionButton->setEnabled(true);
  StopConversionButton->setEnabled(false);
}

void BatchExtractorPage::ExportCheckListBoxClick() {}

// A check box of the export list sets its type's flag; "All Types" sets all.
void BatchExtractorPage::ExportItemChanged(QListWidgetItem* item) {
  // Setting other items' states below emits itemChanged again; this flag makes those nested calls
  // return at once, so one click changes each flag once.
  if (syncingExportList_) return;
  syncingExportList_ = true;
  const int row = ExportCheckListBox->row(item);
  const bool on = item->checkState() == Qt::Checked;
  // Row 0, "All Types", checks or unchecks every other row and sets every flag alike.
  if (row == 0) {
    for (int r = 1; r < ExportCheckListBox->count(); ++r)
      ExportCheckListBox->item(r)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    type_export.fill(on ? 1 : 0);
  } else {
    // Rows 1 to 17 are the types of those numbers and row 18 is type 99. Unchecking row 4
    // therefore clears the flag at NistTypeIndex(4) and also unchecks "All Types", which, with the
    // guard set, leaves the other rows as they were.
    const int index = NistTypeIndex(TypeOfExportRow(row));
    if (index >= 0) type_export[static_cast<size_t>(index)] = on ? 1 : 0;
    if (!on) ExportCheckListBox->item(0)->setCheckState(Qt::Unchecked);
  }
  syncingExportList_ = false;
}

// Reads the options straight from the widgets, not from the members set by the folder buttons, so
// typed paths count too; QFile::encodeName converts the paths to the file system's encoding.
batch::Options BatchExtractorPage::RunOptions() const {
  batch::Options o;
  o.inDir = QFile::encodeName(InputDirectoryEdit->text()).toStdString();
  o.outDir = QFile::encodeName(OutputDirectoryEdit->text()).toStdString();
  o.recursive = IncludeSubdirectoriesCheckBox->isChecked();
  const QString extension = NistFileExtensionEdit->text().trimmed();
  // An extension left blank, or made only of spaces, means "nist".
  o.extensions = batch::ParseExtensions(extension.isEmpty() ? std::string("nist") : extension.toStdString());
  // With "All Types" checked the type list stays empty; otherwise it holds the checked types, so
  // rows 2 and 18 give {2, 99}.
  if (ExportCheckListBox->item(0)->checkState() != Qt::Checked) {
    for (int row = 1; row < ExportCheckListBox->count(); ++row)
      if (ExportCheckListBox->item(row)->checkState() == Qt::Checked) o.request.types.push_back(TypeOfExportRow(row));
    // Nothing checked is nothing asked for, not everything.
    if (o.request.types.empty()) o.request.types.push_back(-1);
  }
  o.request.native = NativeCheckBox->isChecked();
  o.request.fields = FieldsCheckBox->isChecked();
  o.resume = ResumeCheckBox->isChecked();
  o.workers = WorkersSpinBox->value();
  o.timeoutSeconds = TimeoutSpinBox->value();
  o.workerProgram = QFile::encodeName(workerProgram).toStdString();
  return o;
}

// Refuses to start while a run is going or when a check fails, showing the problem found.
// Otherwise it resets the table, progress and status and starts the runner thread. Returns whether
// a run was started.
bool BatchExtractorPage::RunBatch() {
  if (Running()) return false;
  batch::Options o = RunOptions();
  QString problem;
  // The checks run in order and only the first failing one is shown; the last check looks for the
  // lone -1 that RunOptions adds when no box is checked.
  if (InputDirectoryEdit->text().isEmpty() || !QFileInfo(InputDirectoryEdit->text()).isDir())
    problem = "Please choose an existing input directory.";
  else if (OutputDirectoryEdit->text().isEmpty())
    problem = "Please choose an output directory.";
  else if (workerProgram.isEmpty())
    problem = "The command-line tool vazizidiru-cli, which extracts each file, was not found.";
  else if (o.request.types == std::vector<int>{-1})
    problem = "Please select at least one record type to export.";
  if (!problem.isEmpty()) {
    ShowSidePageMessage(problem);
    return false;
  }
  stop_conversion = 0;
  cancel_ = false;
  results_.clear();
  summary_ = batch::Summary();
  ResultsTable->setRowCount(0);
  // A range of 0 to 1 at value 0 shows an empty bar, not the busy indicator, until started reports
  // the count.
  ConversionProgressBar->setRange(0, 1);
  ConversionProgressBar->setValue(0);
  ProgressLabel->setText("0%");
  RunStatusLabel->setText("Looking for files...");
  StartConversionButton->setEnabled(false);
  StopConversionButton->setEnabled(true);

  // The runner blocks on its workers: a thread of its own, reporting through
  // queued calls (dropped should the page be gone).
  runner_ = std::thread([this, o] {
    batch::Events events;
    // The events come on a non-GUI thread. invokeMethod with the page as context queues each
    // lambda to the page's thread, where the widgets may be touched, and the result and progress
    // are copied into the lambdas.
    events.started = [this](size_t total) {
      QMetaObject::invokeMethod(this, [this, total] {
        // A total of 0 gives a range of 0 to 1 rather than the busy indicator.
        ConversionProgressBar->setRange(0, static_cast<int>(std::max<size_t>(total, 1)));
        RunStatusLabel->setText(QString("%1 files to extract").arg(total));
      });
    };
    events.fileDone = [this](const batch::FileResult& r, const batch::Progress& p) {
      QMetaObject::invokeMethod(this, [this, r, p] { AddResult(r, p); });
    };
    events.tick = [this](const batch::Progress& p) {
      QMetaObject::invokeMethod(this, [this, p] { ShowProgress(p); });
    };
    const batch::Summary summary = batch::RunBatch(o, events, cancel_);
    // Finish is posted once batch::RunBatch returns, whether the run completed, was cancelled or
    // could not start.
    QMetaObject::invokeMethod(this, [this, summary] { Finish(summary); });
  });
  return true;
}

void BatchExtractorPage::ShowProgress(const batch::Progress& p) {
  ConversionProgressBar->setValue(static_cast<int>(p.done));
  // The rate is shown with one decimal, as in "12/40 files, 3.5 files/s".
  ProgressLabel->setText(QString("%1/%2 files, %3 files/s").arg(p.done).arg(p.total).arg(p.rate, 0, 'f', 1));
}

// Keeps the result and appends a row: the file with its input path stored in UserRole, the status
// marked when it comes from an earlier run, the counts, and the chosen message, with all messages
// in the tooltip.
void BatchExtractorPage::AddResult(const batch::FileResult& r, const batch::Progress& p) {
  results_.push_back(r);
  const int row = ResultsTable->rowCount();
  ResultsTable->insertRow(row);
  auto* file = new QTableWidgetItem(Utf8(r.file));
  file->setData(Qt::UserRole, QFile::decodeName(QByteArray::fromStdString(r.input)));
  ResultsTable->setItem(row, kFileColumn, file);
  QString status = batch::StatusName(r.status);
  if (r.resumed) status += " (earlier run)";
  ResultsTable->setItem(row, kStatusColumn, new QTableWidgetItem(status));
  ResultsTable->setItem(row, kRecordsColumn, new QTableWidgetItem(QString::number(r.records)));
  ResultsTable->setItem(row, kImagesColumn, new QTableWidgetItem(QString::number(r.images)));
  auto* message = new QTableWidgetItem(RowMessage(r));
  QStringList all;
  for (const std::string& m : r.messages) all << Utf8(m);
  message->setToolTip(all.join('\n'));
  ResultsTable->setItem(row, kMessageColumn, message);
  ShowProgress(p);
}

void BatchExtractorPage::Finish(const batch::Summary& summary) {
  // Joins the thread, which posted this call as its last step, so the wait is short and the next
  // run can start a new thread.
  if (runner_.joinable()) runner_.join();
  summary_ = summary;
  StartConversionButton->setEnabled(true);
  StopConversionButton->setEnabled(false);
  // A non-empty error means the run did not start, so only the reason is shown, in the label and
  // as a message, and no totals.
  if (!summary.error.empty()) {
    RunStatusLabel->setText("Not started: " + Utf8(summary.error));
    ShowSidePageMessage("The batch run could not start: " + Utf8(summary.error));
    emit runFinished();
    return;
  }
  ShowProgress(summary.progress);
  const batch::Progress& p = summary.progress;
  // Gives, for example, "Finished: 10 files, 8 ok, 1 partial, 1 errors; 42 images." followed by
  // the report path or the reason it could not be written.
  QString text = QString("%1: %2 files, %3 ok, %4 partial, %5 errors; %6 images.")
                     .arg(summary.cancelled ? "Stopped" : "Finished")
                     .arg(summary.files.size())
                     .arg(p.ok)
                     .arg(p.partial)
                     .arg(p.errors)
                     .arg(p.images);
  // notRun counts the files a stopped run left undone.
  if (summary.cancelled) text += QString(" %1 files not done.").arg(summary.notRun);
  if (summary.reportError.empty())
    text += " Report: " + QDir(OutputDirectoryEdit->text()).filePath("report.json");
  else
    text += " The report could not be written: " + Utf8(summary.reportError);
  RunStatusLabel->setText(text);
  emit runFinished();
}

// The wait lasts as long as batch::RunBatch takes to act on the flag and return.
void BatchExtractorPage::StopRunner() {
  cancel_ = true;
  if (runner_.joinable()) runner_.join();
}

void BatchExtractorPage::CloseNISTbatchExtractorButtonClick() { CloseNISTbatchExtractorTabItem(); }

// Emits closeRequested first. It then stores the three fields as typed under the Directories
// group, if the settings could be opened, and last asks for the tab control to be enabled.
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
