/*
 * Builds the page that inserts a new record of a chosen type from an image file. The record type
 * selector decides, through GroupOfType, which of the compression selector, the size fields and
 * the Preview and Insert buttons show, and the compression selector then decides whether the size
 * fields show. Preview decodes the file with CreateHBITMAPfromFile into viewerBitmap and fits it
 * into a 337-pixel box. Insert hands the file name, a compressed flag and the typed size to
 * operations.insertRecordBinaryFieldFromFile and then asks to close the page. While Insert runs,
 * tabControlEnableRequested(false) keeps the tab control off until the work or an error ends.
 */
#include "insert_image_page.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "insert_record_page.h"
#include "preview_decoder.h"
#include "record_type_entries.h"

namespace {

// Width of the preview box and the length of the preview's longer side, in pixels.
constexpr int kViewerBox = 337;

// Entry texts shared by the initial compression list and the list for binary types, so both show
// the same wording.
const char* const kBinaryUncompressed = "Binary uncompressed";
const char* const kGroup4 = "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)";

// The integer in an edit, or 0 when its text is empty or not a whole number; Preview and Insert
// pass this 0 on as the width or height.
int FieldAsInt(const QLineEdit* edit) {
  bool ok = false;
  const int value = edit->text().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

InsertImagePage::InsertImagePage(QWidget* parent) : QWidget(parent) {
  setObjectName("ImageIntoNistTabItem");
  auto* recordTypeLabel = new QLabel("Record type", this);
  RecordTypeComboBox = new QComboBox(this);
  for (const char* entry : kRecordTypeEntriesFromType2) RecordTypeComboBox->addItem(entry);
  // Selected before the handlers are connected, so the controls keep their constructor state until
  // MenuInsertRecordClick runs RecordTypeComboBoxChange.
  RecordTypeComboBox->setCurrentIndex(0);
  recordTypeLabel->setBuddy(RecordTypeComboBox);

  auto* fileLabel = new QLabel("Filename", this);
  FileNameEdit = new QLineEdit(this);
  fileLabel->setBuddy(FileNameEdit);
  OpenFileButton = new QPushButton("Open", this);
  OpenFileButton->setToolTip("Open file");
  InsertNewRecordRadioButton = new QRadioButton("Insert new record", this);
  InsertNewRecordRadioButton->setChecked(true);

  // The preview is sized to its picture's aspect inside a box of its own.
  auto* viewerBox = new QWidget(this);
  // The box keeps a fixed width and may only stretch vertically; the label inside it is sized by
  // hand, not by a layout.
  viewerBox->setMinimumWidth(kViewerBox);
  viewerBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  ImageViewer = new QLabel(viewerBox);
  ImageViewer->setObjectName("ImageIntoNistFormImage");
  // The pixmap is stretched to the label's size, which Preview sets to the picture's aspect.
  ImageViewer->setScaledContents(true);
  ImageViewer->resize(kViewerBox, 345);
  ImageViewer->hide();

  CompressionLabel = new QLabel("Image compression", this);
  CompressionComboBox = new QComboBox(this);
  CompressionLabel->setBuddy(CompressionComboBox);
  CompressionComboBox->addItems({"Auto", "Grayscale uncompressed", kBinaryUncompressed, kGroup4});
  CompressionComboBox->setCurrentIndex(0);
  CompressionLabel->hide();
  CompressionComboBox->hide();
  WidthLabel = new QLabel("Width", this);
  WidthEdit = new QLineEdit(this);
  WidthLabel->setBuddy(WidthEdit);
  HeightLabel = new QLabel("Height", this);
  HeightEdit = new QLineEdit(this);
  HeightLabel->setBuddy(HeightEdit);
  SetSizeFieldsVisible(false);

  PreviewButton = new QPushButton("Preview image", this);
  InsertRecordButton = new QPushButton("Insert record", this);
  CloseButton = new QPushButton("Close", this);

  auto* left = new QVBoxLayout();
  left->addWidget(recordTypeLabel);
  left->addWidget(RecordTypeComboBox);
  left->addWidget(fileLabel);
  auto* fileRow = new QHBoxLayout();
  fileRow->addWidget(FileNameEdit, 1);
  fileRow->addWidget(OpenFileButton);
  left->addLayout(fileRow);
  left->addWidget(InsertNewRecordRadioButton);
  left->addWidget(viewerBox, 1);

  auto* right = new QVBoxLayout();
  right->addWidget(CompressionLabel);
  right->addWidget(CompressionComboBox);
  auto* size = new QGridLayout();
  size->addWidget(WidthLabel, 0, 0);
  size->addWidget(HeightLabel, 0, 1);
  size->addWidget(WidthEdit, 1, 0);
  size->addWidget(HeightEdit, 1, 1);
  right->addLayout(size);
  right->addSpacing(8);
  for (QPushButton* button : {PreviewButton, InsertRecordButton, CloseButton}) right->addWidget(button, 0, Qt::AlignLeft);
  right->addStretch(1);

  auto* page = new QHBoxLayout(this);
  page->addLayout(left, 1);
  page->addSpacing(12);
  page->addLayout(right, 1);

  connect(RecordTypeComboBox, &QComboBox::currentIndexChanged, this, [this] { RecordTypeComboBoxChange(); });
  // Refilling the list in RecordTypeComboBoxChange clears and re-adds entries, which fires this
  // handler as well.
  connect(CompressionComboBox, &QComboBox::currentIndexChanged, this, [this] { CompressionComboBoxChange(); });
  connect(OpenFileButton, &QPushButton::clicked, this, [this] { ImageIntoNistFormOpenFileButtonClick(); });
  connect(PreviewButton, &QPushButton::clicked, this, [this] { ImageIntoNistFormPreviewButtonClick(); });
  connect(InsertRecordButton, &QPushButton::clicked, this, [this] { InsertRecordButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { ImageIntoNistFormCloseButtonClick(); });
  connect(InsertNewRecordRadioButton, &QRadioButton::clicked, this, [this] { InsertNewRecordRadioButtonClick(); });
}

// Types 2, 9 and 99 take no image, 5, 6 and 8 take a binary image, 11 and 12 cannot be inserted
// here, and any other number, such as 3 or 10, is treated as grayscale.
InsertImagePage::Group InsertImagePage::GroupOfType(int recordType) {
  switch (recordType) {
    case 2:
    case 9:
    case 99:
      return Group::Text;
    case 5:
    case 6:
    case 8:
      return Group::BinaryImage;
    case 11:
    case 12:
      return Group::NotInsertable;
    default:
      return Group::GrayscaleImage;
  }
}

// Entries 0 to 15 are types 2 to 17 (entry 2 gives type 4); entry 16 is type 99.
int InsertImagePage::RecordTypeOfEntry(int entry) { return entry == 16 ? 99 : entry + 2; }

int InsertImagePage::SelectedRecordType() const { return RecordTypeOfEntry(RecordTypeComboBox->currentIndex()); }

void InsertImagePage::SetSizeFieldsVisible(bool visible) {
  WidthLabel->setVisible(visible);
  WidthEdit->setVisible(visible);
  HeightLabel->setVisible(visible);
  HeightEdit->setVisible(visible);
}

void InsertImagePage::SetButtonsEnabled(bool enabled) {
  PreviewButton->setEnabled(enabled);
  InsertRecordButton->setEnabled(enabled);
  CloseButton->setEnabled(enabled);
}

void InsertImagePage::MenuInsertRecordClick() {
  // The controls are brought in line with the selected type before the page is opened and its file
  // name is cleared.
  RecordTypeComboBoxChange();
  emit openRequested();
  ShowImageIntoNistForm();
}

void InsertImagePage::ShowImageIntoNistForm() { FileNameEdit->clear(); }

void InsertImagePage::RecordTypeComboBoxChange() {
  // Shown first because only the NotInsertable case hides it again.
  InsertRecordButton->show();
  // Clears the list and selects its first entry; the clear and the adds fire
  // CompressionComboBoxChange along the way, and the cases below then set the size fields
  // themselves.
  auto fillCompression = [this](std::initializer_list<const char*> entries) {
    CompressionComboBox->clear();
    for (const char* e : entries) CompressionComboBox->addItem(e);
    CompressionComboBox->setCurrentIndex(0);
  };
  switch (SelectedGroup()) {
    case Group::Text:
      CompressionLabel->hide();
      CompressionComboBox->hide();
      SetSizeFieldsVisible(false);
      PreviewButton->hide();
      break;
    case Group::BinaryImage:
      CompressionLabel->show();
      CompressionComboBox->show();
      fillCompression({kBinaryUncompressed, kGroup4});
      SetSizeFieldsVisible(true);
      PreviewButton->show();
      break;
    case Group::NotInsertable:
      CompressionLabel->hide();
      CompressionComboBox->hide();
      SetSizeFieldsVisible(false);
      PreviewButton->hide();
      // Types 11 and 12 get no Insert button, so this page cannot insert them.
      InsertRecordButton->hide();
      break;
    case Group::GrayscaleImage:
      CompressionLabel->show();
      CompressionComboBox->show();
      fillCompression({"Auto", "Grayscale uncompressed"});
      SetSizeFieldsVisible(false);
      PreviewButton->show();
      break;
  }
}

void InsertImagePage::CompressionComboBoxChange() {
  switch (SelectedGroup()) {
    case Group::Text:
      SetSizeFieldsVisible(false);
      break;
    case Group::BinaryImage:
      SetSizeFieldsVisible(true);
      break;
    default:
      // Grayscale: the size fields show only for entry 1, "Grayscale uncompressed"; with "Auto"
      // they stay hidden.
      SetSizeFieldsVisible(CompressionComboBox->currentIndex() == 1);
      break;
  }
}

void InsertImagePage::ImageIntoNistFormOpenFileButtonClick() {
  const QString chosen = openFileDialog(this, kInsertImageFileFilter);
  // An empty result leaves the file name unchanged.
  if (chosen.isEmpty()) return;
  WaitCursor cursor;
  FileNameEdit->setText(chosen);
}

void InsertImagePage::ImageIntoNistFormPreviewButtonClick() {
  const QString fileName = FileNameEdit->text();
  if (fileName.isEmpty()) {
    ShowSidePageMessage("Error: Please select a file for preview");
    return;
  }
  if (!QFileInfo(fileName).isFile()) {
    ShowSidePageMessage("File for preview was not found. Bad file name.");
    return;
  }
  WaitCursor cursor;
  SetButtonsEnabled(false);
  const int w = FieldAsInt(WidthEdit);
  const int h = FieldAsInt(HeightEdit);
  const int entry = CompressionComboBox->currentIndex();
  // Decoder mode: 0 or 1 for a text or grayscale type (entry 0 "Auto" or entry 1), 2 or 3 for a
  // binary type (uncompressed or Group 4); the record page derives it the same way from its GCA
  // entry.
  int mode = 0;
  switch (SelectedGroup()) {
    case Group::Text:
      mode = 0;
      break;
    case Group::BinaryImage:
      mode = entry == 0 ? 2 : 3;
      break;
    default:
      mode = entry == 0 ? 0 : 1;
      break;
  }
  // The old preview is hidden and dropped before decoding, so a failed decode leaves an empty
  // viewer instead of the last picture.
  ImageViewer->hide();
  viewerBitmap = QImage();
  ImageViewer->clear();
  viewerBitmap =
      CreateHBITMAPfromFile(fileName, w, h, mode, PreviewCaller::ImageInsertionPage, SelectedRecordType());
  ImageViewer->show();
  // A bitmap of width 0 keeps the viewer at its last size with no picture and also avoids dividing
  // by zero.
  if (viewerBitmap.width() != 0) {
    // r is height over width: a 500 x 400 bitmap gives r = 0.8 and a 337 x 269 viewer (269.6
    // truncated); 400 x 500 gives r = 1.25 and 269 x 337; a square bitmap takes the second branch
    // at 337 x 337.
    const double r = static_cast<double>(viewerBitmap.height()) / viewerBitmap.width();
    if (r < 1)
      ImageViewer->resize(kViewerBox, static_cast<int>(kViewerBox * r));
    else
      ImageViewer->resize(static_cast<int>(kViewerBox / r), kViewerBox);
    ImageViewer->setPixmap(QPixmap::fromImage(viewerBitmap));
  }
  cursor.Restore();
  SetButtonsEnabled(true);
}

void InsertImagePage::InsertRecordButtonClick() {
  // The tab control is off from here on, and every return below switches it back on first.
  emit tabControlEnableRequested(false);
  const int type = SelectedRecordType();
  // Type 2 needs no file: it is inserted with an empty name and a flag and size of 0, and then the
  // page closes.
  if (type == 2) {
    WaitCursor cursor;
    SetButtonsEnabled(false);
    operations.insertRecordBinaryFieldFromFile(RecordRef{2, -1}, std::string(), 0, 0, 0);
    emit tabControlEnableRequested(true);
    SetButtonsEnabled(true);
    cursor.Restore();
    ImageIntoNistFormCloseButtonClick();
    return;
  }
  const QString fileName = FileNameEdit->text();
  if (fileName.isEmpty()) {
    ShowSidePageMessage("Error: Please select a file for insertion");
    emit tabControlEnableRequested(true);
    return;
  }
  if (!QFileInfo(fileName).isFile()) {
    ShowSidePageMessage("Error: File for insertion was not found. Bad file name.");
    emit tabControlEnableRequested(true);
    return;
  }
  WaitCursor cursor;
  SetButtonsEnabled(false);
  // Entry 0 is the uncompressed choice for binary types but "Auto" (a
  // compressed file recognised by its content) for grayscale ones.
  const int entry = CompressionComboBox->currentIndex();
  // Grayscale: "Auto" gives 1 and "Grayscale uncompressed" gives 0. Binary: "Binary uncompressed"
  // (entry 0) gives 0 and the Group 4 entry gives 1. Text types always give 0.
  int compressed = 0;
  switch (SelectedGroup()) {
    case Group::Text:
      compressed = 0;
      break;
    case Group::GrayscaleImage:
      compressed = entry == 0 ? 1 : 0;
      break;
    default:
      compressed = entry != 0 ? 1 : 0;
      break;
  }
  // QFile::encodeName gives the name in the local 8-bit file-name encoding that the std::string
  // call takes.
  operations.insertRecordBinaryFieldFromFile(RecordRef{type, -1}, QFile::encodeName(fileName).toStdString(), compressed,
                                             FieldAsInt(WidthEdit),
                                             FieldAsInt(HeightEdit));
  // The form and the preview are reset so that the next opening starts empty.
  WidthEdit->clear();
  HeightEdit->clear();
  FileNameEdit->clear();
  viewerBitmap = QImage();
  ImageViewer->clear();
  emit tabControlEnableRequested(true);
  SetButtonsEnabled(true);
  cursor.Restore();
  ImageIntoNistFormCloseButtonClick();
}

// Only emits closeRequested; hiding or leaving the page is up to whoever handles the signal.
void InsertImagePage::ImageIntoNistFormCloseButtonClick() { emit closeRequested(); }

void InsertImagePage::InsertNewRecordRadioButtonClick() { InsertRecordButton->setText("Insert record"); }
