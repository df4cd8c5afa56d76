/*
 * Runs the fingerprint record page, where the values of a Type-3 to Type-6 fingerprint record are
 * shown, changed and written back, optionally with a new image from a file.
 * ReadFingerprintHandOver reads a record's fields into a FingerprintRecordHandOver.
 * ShowTabItemInsertType4RecordTabItem stores that hand-over, rebuilds the GCA selector for binary
 * or grayscale types, and selects each code through the item data that AddCodes stores. Selection
 * handlers keep the second to sixth finger-position selectors in a chain, and Preview decodes the
 * chosen file, picks the GCA entry from its extension and fits the picture into a 310-pixel box.
 * OK inserts the file only when one was chosen, and writes the values only when they differ from
 * the hand-over.
 */
#include "insert_record_page.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>

#include "engine/nist_engine.h"
#include "preview_decoder.h"

// Description and pattern pairs separated by pipes; the image insertion page uses the same filter.
const char* const kInsertImageFileFilter =
    "All files(*.*)|*.*|FBI Wavelet Scalar Quantization (*.wsq)|*.wsq|JPG images (*.jpg)|*.jpg|JPEG images "
    "(*.jpeg)|*.jpeg|JP2 - JPEG-2000 Part-1 (*.jp2)|*.jp2|JPC - JPEG-2000 Code Stream (*.jpc)|*.jpc|Portable "
    "network graphic images (*.png)|*.png";

namespace {

constexpr int kPreviewBox = 310;

// Item text of the form "<name> (Code = 4)", with the name converted from the engine's bytes.
QString CodeEntry(const std::string& name, int code) {
  return FromNistBytes(name) + " (Code = " + QString::number(code) + ")";
}

// Each item's text comes from `name` applied to the code's decimal text, and its item data is the
// code itself; SelectCode and SelectedCode find entries by that data, not by their position.
void AddCodes(QComboBox* box, std::initializer_list<int> codes, std::string (*name)(std::string_view)) {
  for (int code : codes) box->addItem(CodeEntry(name(std::to_string(code)), code), code);
}

int FieldAsInt(const QLineEdit* edit) {
  bool ok = false;
  const int value = edit->text().toInt(&ok);
  return ok ? value : 0;
}

// Gives 1 both when the field cannot be read and when its text is not a number.
int ReadIntField(RecordRef record, int fieldNumber, const char* name) {
  std::string text;
  if (!EditorReadRecordTxtField(record, fieldNumber, name, text)) return 1;
  return NistTextToIntDef(text, 1);
}

}  // namespace

// Field 3 gives IMP, 5 ISR, 6 width, 7 height and 8 GCA. IDC comes from the record itself and is 1
// when the record is missing or its IDC is not a number.
FingerprintRecordHandOver ReadFingerprintHandOver(RecordRef record, int selectedGridRow) {
  FingerprintRecordHandOver v;
  v.record = record;
  v.fingerprint_record_type = record.type;
  const NistRecord* rec = NistRecordAt(nist_current, record);
  v.edit_idc = rec ? NistTextToIntDef(rec->IDC, 1) : 1;
  v.edit_imp = ReadIntField(record, 3, "");
  for (int k = 0; k < 6; ++k) {
    // FGP1 to FGP6 are read with field number -1 and a name, the other fields by number with an
    // empty name.
    const std::string name = "FGP" + std::to_string(k + 1);
    v.edit_fgp[static_cast<size_t>(k)] = ReadIntField(record, -1, name.c_str());
  }
  v.edit_isr = ReadIntField(record, 5, "");
  v.edit_width = ReadIntField(record, 6, "");
  v.edit_height = ReadIntField(record, 7, "");
  v.edit_gca = ReadIntField(record, 8, "");
  v.selected_grid_row = selectedGridRow;
  return v;
}

InsertRecordPage::InsertRecordPage(QWidget* parent) : QWidget(parent) {
  setObjectName("TabItemInsertType4Record");
  // The form scrolls when the window is too low for it, so that no label is
  // ever squeezed; the preview takes the rest of the width.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("InsertType4RecordForm");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* column = new QWidget(scroll);
  auto* form = new QVBoxLayout(column);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(2);
  // Adds a word-wrapped label above its control, makes the label the control's buddy, and returns
  // the label.
  auto labelled = [&](const QString& text, QWidget* control) {
    auto* label = new QLabel(text, column);
    label->setBuddy(control);
    label->setWordWrap(true);
    form->addWidget(label);
    form->addWidget(control);
    return label;
  };

  FileNameEdit = new QLineEdit(column);
  OpenFileButton = new QPushButton("Open", column);
  OpenFileButton->setToolTip("Open file");
  auto* fileRow = new QWidget(column);
  auto* fileLayout = new QHBoxLayout(fileRow);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  fileLayout->addWidget(FileNameEdit);
  fileLayout->addWidget(OpenFileButton);
  labelled("Filename", fileRow);

  IDCEdit = new QLineEdit(column);
  // IDC is shown but cannot be edited, and OK never reads it back.
  IDCEdit->setEnabled(false);
  labelled("Image designation character (IDC)", IDCEdit);

  IMPComboBox = new QComboBox(column);
  labelled("Impression type (IMP)", IMPComboBox);
  static const char* const kFgpLabels[6] = {
      "Known or most probable Finger position (FGP)", "Second possible Finger position (FGP2)",
      "Third possible Finger position (FGP3)",        "Fourth possible Finger position (FGP4)",
      "Fifth possible Finger position (FGP5)",        "Sixth possible Finger position (FGP6)"};
  for (size_t k = 0; k < 6; ++k) {
    FGPComboBox[k] = new QComboBox(column);
    FGPComboBox[k]->setObjectName(QString("FGP%1ComboBox").arg(k + 1));
    labelled(kFgpLabels[k], FGPComboBox[k]);
  }
  ISRComboBox = new QComboBox(column);
  labelled("Image scanning resolution (ISR)", ISRComboBox);
  GCAComboBox = new QComboBox(column);
  labelled("Grayscale compression algorithm (GCA)", GCAComboBox);
  ImageWidthEdit = new QLineEdit(column);
  labelled("Image width", ImageWidthEdit);
  ImageHeightEdit = new QLineEdit(column);
  labelled("Image height", ImageHeightEdit);
  WsqCommentEdit = new QLineEdit(column);
  WsqCommentLabel = labelled("WSQ comment text", WsqCommentEdit);
  // Stays hidden; SetWsqCommentText fills the edit without showing it.
  WsqCommentLabel->hide();
  WsqCommentEdit->hide();

  PreviewButton = new QPushButton("Preview image", column);
  // Shown only after a file has been taken as uncompressed, when width and height have to be
  // typed.
  PreviewButton->hide();
  OKButton = new QPushButton("OK", column);
  CancelButton = new QPushButton("Cancel", column);
  form->addSpacing(8);
  form->addWidget(PreviewButton);
  form->addWidget(OKButton);
  form->addWidget(CancelButton);
  form->addStretch();

  scroll->setWidget(column);
  // The preview is sized to its picture's aspect inside a box of its own.
  auto* previewBox = new QWidget(this);
  previewBox->setMinimumWidth(kPreviewBox);
  PreviewImage = new QLabel(previewBox);
  PreviewImage->setObjectName("InsertType4RecordPreviewImage");
  PreviewImage->setScaledContents(true);
  PreviewImage->resize(400, 400);
  auto* page = new QHBoxLayout(this);
  page->addWidget(scroll, 0);
  page->addWidget(previewBox, 1);

  // Selector contents (the GCA selector is rebuilt on every showing).
  AddCodes(IMPComboBox, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
           ConvertFingerImpressionTypeCodeIntoStr);
  // FGP1 offers no 255. FGP2 to FGP6 end with 255, and the chain logic treats the last entry of
  // these selectors as "Empty".
  AddCodes(FGPComboBox[0], {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 19}, ConvertFingerPositionCodeIntoStr);
  for (size_t k = 1; k < 6; ++k)
    AddCodes(FGPComboBox[k], {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 19, 255},
             ConvertFingerPositionCodeIntoStr);
  ISRComboBox->addItem("Minimum scanning resolution (Code = 0)", 0);
  ISRComboBox->addItem("Native scanning resolution (Code = 1)", 1);
  // Rebuilt on each showing as well, since binary types list only codes 0 and 1.
  RebuildGcaSelector();

  // Selection changes run the handlers, also when the page selects an entry
  // itself: that keeps the finger-position chain consistent.
  connect(FGPComboBox[0], &QComboBox::currentIndexChanged, this, [this] { FGP1ComboBoxChange(); });
  // FGP2 to FGP5 each drive the selectors after them; FGP6 has no selector after it, so it gets no
  // handler.
  for (int k = 1; k <= 4; ++k)
    connect(FGPComboBox[static_cast<size_t>(k)], &QComboBox::currentIndexChanged, this,
            [this, k] { FingerPositionChange(k); });
  connect(GCAComboBox, &QComboBox::currentIndexChanged, this, [this] { GCAComboBoxChange(); });
  connect(OpenFileButton, &QPushButton::clicked, this, [this] { InsertType4RecordOpenFileButtonClick(); });
  connect(PreviewButton, &QPushButton::clicked, this, [this] { InsertType4RecordPreviewButtonClick(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { InsertType4RecordOKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { InsertType4RecordCancelButtonClick(); });
  // Key presses on width and height pass through eventFilter.
  ImageWidthEdit->installEventFilter(this);
  ImageHeightEdit->installEventFilter(this);
}

// The code stored with the selected item, or 0 when nothing is selected, for example in an empty
// selector.
int InsertRecordPage::SelectedCode(const QComboBox* box) {
  const QVariant data = box->currentData();
  return data.isValid() ? data.toInt() : 0;
}

// A code that is not in the list leaves the current selection and returns false; for example, a
// GCA of 5 on a binary type keeps entry 0, which RebuildGcaSelector selected.
bool InsertRecordPage::SelectCode(QComboBox* box, int code) {
  const int index = box->findData(code);
  if (index < 0) return false;
  box->setCurrentIndex(index);
  return true;
}

// Clearing and refilling fire GCAComboBoxChange. The lambdas turn the decimal text from AddCodes
// back into the code, or -1 when it is not a number.
void InsertRecordPage::RebuildGcaSelector() {
  GCAComboBox->clear();
  if (fingerprint_is_binary)
    AddCodes(GCAComboBox, {0, 1}, [](std::string_view c) {
      return ConvertBinaryImageCompressionCodeIntoStr(NistTextToIntDef(c, -1));
    });
  else
    AddCodes(GCAComboBox, {0, 1, 2, 3, 4, 5, 6}, [](std::string_view c) {
      return ConvertGrayscaleColorImageCompressionCodeIntoStr(NistTextToIntDef(c, -1));
    });
  GCAComboBox->setCurrentIndex(0);
}

// Binary types always allow width and height; grayscale types allow them only at GCA entry 0,
// which is code 0.
void InsertRecordPage::UpdateSizeFieldsEnabled() {
  const bool enabled = fingerprint_is_binary || GCAComboBox->currentIndex() == 0;
  ImageWidthEdit->setEnabled(enabled);
  ImageHeightEdit->setEnabled(enabled);
}

void InsertRecordPage::ShowTabItemInsertType4RecordTabItem(const FingerprintRecordHandOver& values) {
  // Stored first because Preview and OK read the record type, the record and the original values
  // from it.
  handOver = values;
  fingerprint_is_binary = (values.fingerprint_record_type == 5 || values.fingerprint_record_type == 6) ? 1 : 0;
  emit openRequested();

  image_file_chosen = 0;
  record_values_changed = 0;
  // Reset on every showing, so SetEditedRecord has to be called after this method.
  edited_record_index = -1;
  edited_record_image_data.clear();
  FileNameEdit->clear();
  PreviewButton->hide();

  static const char* const kCaptions[4] = {
      "Type-3 low-resolution grayscale fingerprint image", "Type-4 high-resolution grayscale fingerprint image",
      "Type-5 low-resolution binary fingerprint image", "Type-6 high-resolution binary fingerprint image"};
  // Types 3 to 6 take caption kCaptions[type - 3], so type 4 gets the second; any other type keeps
  // the previous window title.
  if (values.fingerprint_record_type >= 3 && values.fingerprint_record_type <= 6) {
    caption_ = QString::fromLatin1(kCaptions[values.fingerprint_record_type - 3]);
    window()->setWindowTitle(caption_);
  }

  // Refits the bitmap kept from the last showing; this method does not clear previewBitmap.
  ResizePreviewImageToCorrectAspectRatio();
  // Rebuilt before any code is selected, because the GCA list depends on fingerprint_is_binary.
  RebuildGcaSelector();
  IDCEdit->setText(QString::number(values.edit_idc));

  // A code missing from a list keeps what that selector held before. Each change runs the
  // connected handler, so the FGP selections already move the chain.
  SelectCode(IMPComboBox, values.edit_imp);
  for (size_t k = 0; k < 6; ++k) SelectCode(FGPComboBox[k], values.edit_fgp[k]);
  SelectCode(ISRComboBox, values.edit_isr);

  ImageWidthEdit->setText(QString::number(values.edit_width));
  ImageHeightEdit->setText(QString::number(values.edit_height));
  SelectCode(GCAComboBox, values.edit_gca);
  UpdateSizeFieldsEnabled();

  // Finger-position chain: everything after the first "Empty" is off.
  for (size_t k = 1; k <= 4; ++k) {
    QComboBox* box = FGPComboBox[k];
    // Only FGP2 to FGP5 are checked; for example, FGP3 at its last entry disables FGP4 to FGP6.
    if (box->currentIndex() == box->count() - 1) {
      for (size_t later = k + 1; later < 6; ++later) FGPComboBox[later]->setEnabled(false);
      break;
    }
  }

  QWidget* focus = nullptr;
  // Row plus one is the field number: row 2 focuses IMP (field 3), and row 5 focuses the width
  // (field 6), but only while that edit is enabled. Any other row leaves the focus where it is.
  switch (values.selected_grid_row + 1) {
    case 3: focus = IMPComboBox; break;
    case 4: focus = FGPComboBox[0]; break;
    case 5: focus = ISRComboBox; break;
    case 6: focus = ImageWidthEdit->isEnabled() ? ImageWidthEdit : nullptr; break;
    case 7: focus = ImageHeightEdit->isEnabled() ? ImageHeightEdit : nullptr; break;
    case 8: focus = GCAComboBox; break;
    default: break;
  }
  if (focus) focus->setFocus();
}

// FGP1 has no empty entry, so any change to it enables FGP2.
void InsertRecordPage::FGP1ComboBoxChange() { FGPComboBox[1]->setEnabled(true); }

// For index 1 to 4: choosing the last entry sets every later selector to its last entry and
// disables it, and each of those changes can fire its own handler. Any other choice enables only
// the next selector, so index + 1 stays at most 5.
void InsertRecordPage::FingerPositionChange(int index) {
  QComboBox* box = FGPComboBox[static_cast<size_t>(index)];
  if (box->currentIndex() == box->count() - 1) {
    for (size_t later = static_cast<size_t>(index) + 1; later < 6; ++later) {
      FGPComboBox[later]->setCurrentIndex(FGPComboBox[later]->count() - 1);
      FGPComboBox[later]->setEnabled(false);
    }
  } else {
    FGPComboBox[static_cast<size_t>(index) + 1]->setEnabled(true);
  }
}

void InsertRecordPage::GCAComboBoxChange() { UpdateSizeFieldsEnabled(); }

// Returning true consumes the key. Only a press whose text is a single ASCII digit reaches the
// edit; every other press, including keys with no text, is swallowed.
bool InsertRecordPage::DigitsOnly(QKeyEvent* event) {
  const QString text = event->text();
  const bool digit = text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
  if (digit) return false;
  event->accept();
  return true;
}

bool InsertRecordPage::ImageWidthEditKeyDown(QKeyEvent* event) { return DigitsOnly(event); }

bool InsertRecordPage::ImageHeightEditKeyDown(QKeyEvent* event) { return DigitsOnly(event); }

bool InsertRecordPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == ImageWidthEdit) return ImageWidthEditKeyDown(key);
    if (watched == ImageHeightEdit) return ImageHeightEditKeyDown(key);
  }
  return QWidget::eventFilter(watched, event);
}

void InsertRecordPage::InsertType4RecordOpenFileButtonClick() {
  const QString chosen = openFileDialog(this, kInsertImageFileFilter);
  // Only a non-empty choice sets the file name and image_file_chosen; the preview runs either way,
  // using the previous name when nothing was chosen.
  if (!chosen.isEmpty()) {
    FileNameEdit->setText(chosen);
    image_file_chosen = 1;
  }
  InsertType4RecordPreviewButtonClick();
}

void InsertRecordPage::InsertType4RecordPreviewButtonClick() {
  WaitCursor cursor;
  const QString fileName = FileNameEdit->text();
  // An empty name returns without a message.
  if (fileName.isEmpty()) return;
  if (!QFileInfo(fileName).isFile()) {
    cursor.Restore();
    ShowSidePageMessage("Error: File for preview was not found. Bad filename.");
    return;
  }
  PreviewButton->setEnabled(false);
  CancelButton->setEnabled(false);
  const int w = FieldAsInt(ImageWidthEdit);
  const int h = FieldAsInt(ImageHeightEdit);
  const int gcaEntry = GCAComboBox->currentIndex();
  // Same modes as the image insertion page: 2 or 3 for binary types and 0 or 1 for grayscale ones,
  // for GCA entry 0 or any other entry.
  const int mode = fingerprint_is_binary ? (gcaEntry == 0 ? 2 : 3) : (gcaEntry == 0 ? 0 : 1);

  PreviewImage->hide();
  previewBitmap = QImage();
  PreviewImage->clear();
  previewBitmap = CreateHBITMAPfromFile(fileName, w, h, mode, PreviewCaller::FingerprintRecordPage,
                                        handOver.fingerprint_record_type);
  // The fields take the decoded size, 0 x 0 when decoding failed, unless the uncompressed case
  // below resets them.
  ImageWidthEdit->setText(QString::number(previewBitmap.width()));
  ImageHeightEdit->setText(QString::number(previewBitmap.height()));

  // Lowercased text from the last period of the whole path: "Scan.WSQ" gives ".wsq", and a name
  // without a period gives "".
  const QString suffix = [&] {
    const qsizetype dot = fileName.lastIndexOf('.');
    return dot < 0 ? QString() : fileName.mid(dot).toLower();
  }();
  // Uncompressed: GCA entry 0 and a size reset to 0, so it has to be typed, with Preview shown for
  // a new decode at that size.
  auto uncompressed = [this] {
    GCAComboBox->setCurrentIndex(0);
    ImageWidthEdit->setText("0");
    ImageHeightEdit->setText("0");
    PreviewButton->show();
  };
  if (fingerprint_is_binary) {
    uncompressed();
  } else if (suffix == ".wsq") {
    GCAComboBox->setCurrentIndex(1);
  } else if (suffix == ".jpg" || suffix == ".jpeg") {
    GCAComboBox->setCurrentIndex(2);
  } else if (suffix == ".jp2") {
    GCAComboBox->setCurrentIndex(4);
  } else if (suffix == ".png") {
    GCAComboBox->setCurrentIndex(6);
  } else {
    uncompressed();
  }
  const bool sizeFields = GCAComboBox->currentIndex() == 0;
  ImageWidthEdit->setEnabled(sizeFields);
  ImageHeightEdit->setEnabled(sizeFields);

  ResizePreviewImageToCorrectAspectRatio();
  cursor.Restore();
  PreviewButton->setEnabled(true);
  CancelButton->setEnabled(true);
}

// A null bitmap clears the label, which still takes the given size.
void InsertRecordPage::ShowPreviewBitmap(QSize displaySize) {
  PreviewImage->resize(displaySize);
  if (previewBitmap.isNull())
    PreviewImage->clear();
  else
    PreviewImage->setPixmap(QPixmap::fromImage(previewBitmap));
}

void InsertRecordPage::ResizePreviewImageToCorrectAspectRatio() {
  PreviewImage->hide();
  // Width 0 leaves the label's size and contents as they were. Otherwise r = height / width: 800 x
  // 600 gives r = 0.75 and 310 x 232, and 600 x 800 gives 232 x 310.
  if (previewBitmap.width() != 0) {
    const double r = static_cast<double>(previewBitmap.height()) / previewBitmap.width();
    if (r < 1)
      ShowPreviewBitmap(QSize(kPreviewBox, static_cast<int>(kPreviewBox * r)));
    else
      ShowPreviewBitmap(QSize(static_cast<int>(kPreviewBox / r), kPreviewBox));
  }
  PreviewImage->show();
}

void InsertRecordPage::TabItemInsertType4RecordResize() { ResizePreviewImageToCorrectAspectRatio(); }

// Every resize refits the preview to the 310 box, replacing any size given to SetPreviewBitmap.
void InsertRecordPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  TabItemInsertType4RecordResize();
}

void InsertRecordPage::SetPreviewBitmap(const QImage& bitmap) {
  previewBitmap = bitmap;
  ResizePreviewImageToCorrectAspectRatio();
}

// Shows the bitmap at displaySize as given, such as a 100 x 100 placeholder, until the next resize
// or refit.
void InsertRecordPage::SetPreviewBitmap(const QImage& bitmap, QSize displaySize) {
  previewBitmap = bitmap;
  ShowPreviewBitmap(displaySize);
  PreviewImage->show();
}

void InsertRecordPage::SetWsqCommentText(const QString& text) { WsqCommentEdit->setText(text); }

void InsertRecordPage::SetEditedRecord(int recordIndex, const QByteArray& imageData) {
  edited_record_index = recordIndex;
  edited_record_image_data = imageData;
}

// Must follow ShowTabItemInsertType4RecordTabItem, whose selections can enable these selectors
// again through the handlers.
void InsertRecordPage::DisableSecondToSixthFingerPositions() {
  for (size_t k = 1; k < 6; ++k) FGPComboBox[k]->setEnabled(false);
}

void InsertRecordPage::InsertType4RecordOKButtonClick() {
  emit tabControlEnableRequested(false);
  WaitCursor cursor;
  const int w = FieldAsInt(ImageWidthEdit);
  const int h = FieldAsInt(ImageHeightEdit);
  // The image is written only after a file was chosen through Open; compressed is 1 for any GCA
  // entry other than 0.
  if (image_file_chosen == 1) {
    const int compressed = GCAComboBox->currentIndex() != 0 ? 1 : 0;
    operations.insertRecordBinaryFieldFromFile(handOver.record, QFile::encodeName(FileNameEdit->text()).toStdString(),
                                               compressed, w, h);
  }
  const int imp = SelectedCode(IMPComboBox);
  std::array<int, 6> fgp{};
  for (size_t k = 0; k < 6; ++k) fgp[k] = SelectedCode(FGPComboBox[k]);
  const int isr = SelectedCode(ISRComboBox);
  const int gca = SelectedCode(GCAComboBox);
  // Writes only when a value differs from the hand-over. Width and height come from the fields, so
  // a preview that changed them counts as a change.
  if (imp != handOver.edit_imp || fgp != handOver.edit_fgp || isr != handOver.edit_isr ||
      w != handOver.edit_width || h != handOver.edit_height || gca != handOver.edit_gca) {
    record_values_changed = 1;
    operations.updateType4Record(handOver.record, imp, fgp[0], fgp[1], fgp[2], fgp[3], fgp[4], fgp[5], isr,
                                 w, h, gca);
  }
  // There is no failure path here: the tab control is always switched back on and the page closes.
  emit tabControlEnableRequested(true);
  emit closeRequested();
}

// Closes without writing anything.
void InsertRecordPage::InsertType4RecordCancelButtonClick() { emit closeRequested(); }
