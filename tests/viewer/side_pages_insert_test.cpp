// The two record insertion pages: the fingerprint record page and the image
// insertion page.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <tuple>

#include "insert_image_page.h"
#include "insert_record_page.h"
#include "side_pages_test_support.h"

using namespace side_pages_test;

namespace {

// Holds the arguments of one updateType4Record call flattened into one list: record type, record
// index, then the eleven values in call order.
struct UpdateCall {
  std::vector<int> args;
};
// Holds the arguments of one insertRecordBinaryFieldFromFile call.
struct BinaryCall {
  int type, idc;  // idc: the record's list index (-1 a new record), as the record is now named
  std::string file;
  int compressed, width, height;
};

// Records what a page hands to the editing operations.
struct Recorder {
  std::vector<UpdateCall> updates;
  std::vector<BinaryCall> inserts;
  // The hooks capture this, so the Recorder must live longer than any page holding the returned
  // operations; both hooks report 1.
  EditorOperations Operations() {
    EditorOperations ops;
    ops.updateType4Record = [this](RecordRef r, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l,
                                   int m) {
      // The stored order is type, index, then c to m, which is the order the OK test compares
      // against.
      updates.push_back({{r.type, r.index, c, d, e, f, g, h, i, j, k, l, m}});
      return 1;
    };
    ops.insertRecordBinaryFieldFromFile = [this](RecordRef r, const std::string& file, int compressed, int w, int h) {
      inserts.push_back({r.type, r.index, file, compressed, w, h});
      return 1;
    };
    return ops;
  }
};

// Builds a Type-4 hand-over for record index 3 with IDC 3, impression 1, one finger position 2
// followed by five 255 entries, ISR 0 and a 545 x 622 size; gca and the selected grid row are the
// values the tests vary.
FingerprintRecordHandOver Type4(int gca = 1, int row = -1) {
  FingerprintRecordHandOver v;
  v.record = {4, 3};
  v.fingerprint_record_type = 4;
  v.edit_idc = 3;
  v.edit_imp = 1;
  v.edit_fgp = {2, 255, 255, 255, 255, 255};
  v.edit_isr = 0;
  v.edit_width = 545;
  v.edit_height = 622;
  v.edit_gca = gca;
  v.selected_grid_row = row;
  return v;
}

// Reads the code stored with the current entry, not its index; for example, IMP entry 9 holds code
// 10.
int Code(const QComboBox* box) { return box->currentData().toInt(); }

// Each pixel gets different channel values that wrap at 256, so the image is not uniform and its
// width and height can be told apart after a PNG round trip.
QImage Gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  return image;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fingerprint record page

TEST(SidePagesFingerprintRecordPage, SelectorsHoldTheCodeTables) {
  // The IMP list has 25 entries, but their codes skip numbers: entry 9 is code 10 and entry 24 is
  // code 29.
  InsertRecordPage page;
  EXPECT_EQ(page.IMPComboBox->count(), 25);
  EXPECT_EQ(page.IMPComboBox->itemText(0), "Live-scan plain (Code = 0)");
  EXPECT_EQ(page.IMPComboBox->itemText(9), "Live-scan palm (Code = 10)");
  EXPECT_EQ(page.IMPComboBox->itemText(24), "Unknown (Code = 29)");
  // FGP1 has 16 entries and no Empty entry, because a record needs at least one position; FGP2 to
  // FGP6 each add Empty (code 255) as entry 16.
  EXPECT_EQ(page.FGPComboBox[0]->count(), 16);
  EXPECT_EQ(page.FGPComboBox[0]->itemText(15), "EJI or tip (Code = 19)");
  for (size_t k = 1; k < 6; ++k) {
    EXPECT_EQ(page.FGPComboBox[k]->count(), 17);
    EXPECT_EQ(page.FGPComboBox[k]->itemText(16), "Empty (Code = 255)");
  }
  EXPECT_EQ(page.ISRComboBox->itemText(0), "Minimum scanning resolution (Code = 0)");
  EXPECT_EQ(page.ISRComboBox->itemText(1), "Native scanning resolution (Code = 1)");

  // The GCA list is filled only when the page is shown, because its entries depend on the record
  // type: 7 for grayscale Type 4, 2 for binary Type 6.
  page.ShowTabItemInsertType4RecordTabItem(Type4());
  ASSERT_EQ(page.GCAComboBox->count(), 7);
  EXPECT_EQ(page.GCAComboBox->itemText(2), "JPEG ISO/IEC 10918 (Lossy) (Code = 2)");
  EXPECT_EQ(page.GCAComboBox->itemText(6), "Portable Network Graphics (Code = 6)");

  FingerprintRecordHandOver binary = Type4(1);
  binary.fingerprint_record_type = 6;
  page.ShowTabItemInsertType4RecordTabItem(binary);
  ASSERT_EQ(page.GCAComboBox->count(), 2);
  EXPECT_EQ(page.GCAComboBox->itemText(0), "Binary uncompressed (Code = 0)");
  EXPECT_EQ(page.GCAComboBox->itemText(1), "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4) (Code = 1)");
  // The hand-over's gca 1 selects entry 1, since in both lists the entry index equals the code.
  EXPECT_EQ(page.GCAComboBox->currentIndex(), 1);
}

TEST(SidePagesFingerprintRecordPage, ShowingFillsTheControlsAndSetsCaptionAndFocus) {
  auto* page = new InsertRecordPage;
  // The page is placed in a host window so that the window caption and keyboard focus can be
  // checked.
  Host host(page);
  QSignalSpy opened(page, &InsertRecordPage::openRequested);

  page->ShowTabItemInsertType4RecordTabItem(Type4(1, 2));  // row 2 shows field 3, IMP
  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(host.window.windowTitle(), "Type-4 high-resolution grayscale fingerprint image");
  EXPECT_TRUE(page->IMPComboBox->hasFocus());
  EXPECT_EQ(page->IDCEdit->text(), "3");
  // The IDC is shown but cannot be edited.
  EXPECT_FALSE(page->IDCEdit->isEnabled());
  EXPECT_EQ(Code(page->IMPComboBox), 1);
  EXPECT_EQ(Code(page->FGPComboBox[0]), 2);
  EXPECT_EQ(page->ImageWidthEdit->text(), "545");
  EXPECT_EQ(page->ImageHeightEdit->text(), "622");
  EXPECT_EQ(page->GCAComboBox->currentIndex(), 1);
  // With gca 1, a compressed grayscale image, the size is taken from the image, so the width box
  // is disabled.
  EXPECT_FALSE(page->ImageWidthEdit->isEnabled());  // compressed grayscale
  EXPECT_TRUE(page->PreviewButton->isHidden());
  EXPECT_TRUE(page->FileNameEdit->text().isEmpty());

  // The field of the row selected last takes the focus, when it can.
  const std::vector<std::tuple<int, int, QWidget*>> cases = {
      {3, 1, page->FGPComboBox[0]}, {4, 1, page->ISRComboBox},     {5, 0, page->ImageWidthEdit},
      {6, 0, page->ImageHeightEdit}, {7, 1, page->GCAComboBox}, {2, 1, page->IMPComboBox}};
  // Rows 5 and 6 use gca 0 so that the size boxes are enabled and can take the focus; each row
  // maps to the control of its field.
  for (const auto& [row, gca, expected] : cases) {
    page->ShowTabItemInsertType4RecordTabItem(Type4(gca, row));
    EXPECT_TRUE(expected->hasFocus()) << "row " << row;
  }
  page->ShowTabItemInsertType4RecordTabItem(Type4(1, 5));  // width field disabled: focus stays
  EXPECT_FALSE(page->ImageWidthEdit->hasFocus());

  const char* const captions[] = {"Type-3 low-resolution grayscale fingerprint image",
                                  "Type-5 low-resolution binary fingerprint image",
                                  "Type-6 high-resolution binary fingerprint image"};
  const int types[] = {3, 5, 6};
  // The caption follows the record type, and fingerprint_is_binary is 1 only for Types 5 and 6.
  for (int i = 0; i < 3; ++i) {
    FingerprintRecordHandOver v = Type4();
    v.fingerprint_record_type = types[i];
    page->ShowTabItemInsertType4RecordTabItem(v);
    EXPECT_EQ(host.window.windowTitle(), captions[i]);
    EXPECT_EQ(page->fingerprint_is_binary, types[i] >= 5 ? 1 : 0);
  }
}

// A hand-over code that is not in the list leaves the previous selection in place: 9 is missing,
// so code 3 from the first show stays.
TEST(SidePagesFingerprintRecordPage, UnlistedImpressionCodeKeepsTheEntry) {
  InsertRecordPage page;
  FingerprintRecordHandOver v = Type4();
  v.edit_imp = 3;
  page.ShowTabItemInsertType4RecordTabItem(v);
  v.edit_imp = 9;  // not in the list
  page.ShowTabItemInsertType4RecordTabItem(v);
  EXPECT_EQ(Code(page.IMPComboBox), 3);
}

TEST(SidePagesFingerprintRecordPage, FingerPositionChain) {
  InsertRecordPage page;
  // A box in the FGP chain is enabled only while the box before it holds a real position; with
  // only FGP1 set, FGP2 is the only one open after it.
  page.ShowTabItemInsertType4RecordTabItem(Type4());  // FGP2 to FGP6 empty
  EXPECT_TRUE(page.FGPComboBox[1]->isEnabled());
  for (size_t k = 2; k < 6; ++k) EXPECT_FALSE(page.FGPComboBox[k]->isEnabled()) << k;

  page.FGPComboBox[1]->setCurrentIndex(page.FGPComboBox[1]->findData(7));
  EXPECT_TRUE(page.FGPComboBox[2]->isEnabled());
  for (size_t k = 3; k < 6; ++k) EXPECT_FALSE(page.FGPComboBox[k]->isEnabled()) << k;

  page.FGPComboBox[2]->setCurrentIndex(page.FGPComboBox[2]->findData(8));
  page.FGPComboBox[3]->setCurrentIndex(page.FGPComboBox[3]->findData(9));
  EXPECT_TRUE(page.FGPComboBox[4]->isEnabled());

  // Choosing "Empty" in FGP2 empties and disables everything after it.
  page.FGPComboBox[1]->setCurrentIndex(page.FGPComboBox[1]->findData(255));
  // Choosing Empty resets every later box to 255 as well as disabling it, so no stored position
  // can sit after a gap.
  for (size_t k = 2; k < 6; ++k) {
    EXPECT_EQ(Code(page.FGPComboBox[k]), 255) << k;
    EXPECT_FALSE(page.FGPComboBox[k]->isEnabled()) << k;
  }
  // Choosing a position again opens only the next box, not the ones that were set before.
  page.FGPComboBox[1]->setCurrentIndex(page.FGPComboBox[1]->findData(3));
  EXPECT_TRUE(page.FGPComboBox[2]->isEnabled());
  for (size_t k = 3; k < 6; ++k) EXPECT_FALSE(page.FGPComboBox[k]->isEnabled()) << k;

  // A record with three positions after one with one: the first three are open.
  FingerprintRecordHandOver three = Type4();
  three.edit_fgp = {1, 2, 3, 255, 255, 255};
  // Showing a one-position record first and then the three-position record checks that the chain
  // is rebuilt from the new hand-over and does not keep the earlier state.
  page.ShowTabItemInsertType4RecordTabItem(Type4());
  page.ShowTabItemInsertType4RecordTabItem(three);
  EXPECT_TRUE(page.FGPComboBox[1]->isEnabled());
  EXPECT_TRUE(page.FGPComboBox[2]->isEnabled());
  EXPECT_TRUE(page.FGPComboBox[3]->isEnabled());
  EXPECT_FALSE(page.FGPComboBox[4]->isEnabled());
  EXPECT_FALSE(page.FGPComboBox[5]->isEnabled());
  EXPECT_EQ(Code(page.FGPComboBox[2]), 3);
}

// Only digits are accepted; from "12", the letter and minus keys leave the text at "12" and 7
// gives "127", while typing "x9" after "622" gives "6229".
TEST(SidePagesFingerprintRecordPage, SizeFieldsTakeDigitsOnlyAndFollowTheCompression) {
  InsertRecordPage page;
  page.ShowTabItemInsertType4RecordTabItem(Type4(0));
  ASSERT_TRUE(page.ImageWidthEdit->isEnabled());
  page.ImageWidthEdit->setText("12");
  page.ImageWidthEdit->end(false);
  QTest::keyClick(page.ImageWidthEdit, Qt::Key_A);
  QTest::keyClick(page.ImageWidthEdit, Qt::Key_Backspace);
  QTest::keyClick(page.ImageWidthEdit, Qt::Key_Minus);
  EXPECT_EQ(page.ImageWidthEdit->text(), "12");
  QTest::keyClick(page.ImageWidthEdit, Qt::Key_7);
  EXPECT_EQ(page.ImageWidthEdit->text(), "127");
  QTest::keyClicks(page.ImageHeightEdit, "x9");
  EXPECT_EQ(page.ImageHeightEdit->text(), "6229");

  // For a grayscale record, any compressed entry disables both size boxes, and entry 0
  // (uncompressed) enables them again.
  page.GCAComboBox->setCurrentIndex(1);
  EXPECT_FALSE(page.ImageWidthEdit->isEnabled());
  EXPECT_FALSE(page.ImageHeightEdit->isEnabled());
  page.GCAComboBox->setCurrentIndex(0);
  EXPECT_TRUE(page.ImageHeightEdit->isEnabled());

  FingerprintRecordHandOver binary = Type4(1);
  binary.fingerprint_record_type = 5;
  // For a binary record, the size boxes stay enabled for both GCA entries.
  page.ShowTabItemInsertType4RecordTabItem(binary);
  EXPECT_TRUE(page.ImageWidthEdit->isEnabled());
  page.GCAComboBox->setCurrentIndex(0);
  page.GCAComboBox->setCurrentIndex(1);
  EXPECT_TRUE(page.ImageWidthEdit->isEnabled());
}

// The preview is scaled to fit 310 on its longer side: 600 x 400 gives 310 x 206 (400 x 310 / 600
// = 206.7, cut down), 50 x 50 is enlarged to 310 x 310, and an explicit size of 100 x 100 is used
// as given.
TEST(SidePagesFingerprintRecordPage, PreviewFitsInto310) {
  InsertRecordPage page;
  page.SetPreviewBitmap(Gradient(600, 400));
  EXPECT_EQ(page.PreviewImage->size(), QSize(310, 206));
  page.SetPreviewBitmap(Gradient(400, 600));
  EXPECT_EQ(page.PreviewImage->size(), QSize(206, 310));
  page.SetPreviewBitmap(Gradient(50, 50));
  EXPECT_EQ(page.PreviewImage->size(), QSize(310, 310));
  page.SetPreviewBitmap(Gradient(8, 8), QSize(100, 100));
  EXPECT_EQ(page.PreviewImage->size(), QSize(100, 100));
}

TEST(SidePagesFingerprintRecordPage, PreviewSetsCompressionFromTheExtension) {
  Messages messages;
  QTemporaryDir dir;
  const QByteArray wsq = ReadFile(CorpusFile("sample.wsq"));
  ASSERT_FALSE(wsq.isEmpty());
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Gradient(600, 400).save(&buffer, "PNG");
  }
  // The upper-case ".WSQ" still selects the WSQ entry, so the extension check ignores case.
  const QString print = WriteFile(dir, "print.WSQ", wsq);
  // The raw file is 200 bytes, exactly the 20 x 10 size typed before each preview.
  const QString raw = WriteFile(dir, "scan.raw", QByteArray(20 * 10, '\x80'));
  const QString jpg = WriteFile(dir, "f.jpeg", ReadFile(CorpusFile("sample.jpg")));
  const QString jp2 = WriteFile(dir, "f.jp2", ReadFile(CorpusFile("img.jp2")));
  const QString pngFile = WriteFile(dir, "f.png", png);

  InsertRecordPage page;
  page.ShowTabItemInsertType4RecordTabItem(Type4(0));

  struct Case {
    QString file;
    int entry;
    QString width, height;
    bool sizeEnabled, previewShown;
  };
  // Each case gives the GCA entry picked from the extension, the size texts afterwards, and
  // whether the size boxes and preview button are left enabled: WSQ gives entry 1, JPEG 2, JPEG
  // 2000 4, PNG 6, and for those the size read from the image replaces the typed 20 x 10.
  const Case cases[] = {
      {print, 1, "545", "622", false, false}, {jpg, 2, "545", "622", false, false},
      {jp2, 4, "908", "1007", false, false},  {pngFile, 6, "600", "400", false, false},
      {raw, 0, "0", "0", true, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh show with gca 0 so the previous file's entry does not carry
    // over.
    page.ShowTabItemInsertType4RecordTabItem(Type4(0));
    page.ImageWidthEdit->setText("20");
    page.ImageHeightEdit->setText("10");
    page.FileNameEdit->setText(c.file);
    page.InsertType4RecordPreviewButtonClick();
    EXPECT_EQ(page.GCAComboBox->currentIndex(), c.entry) << c.file.toStdString();
    EXPECT_EQ(page.ImageWidthEdit->text(), c.width) << c.file.toStdString();
    EXPECT_EQ(page.ImageHeightEdit->text(), c.height) << c.file.toStdString();
    EXPECT_EQ(page.ImageWidthEdit->isEnabled(), c.sizeEnabled) << c.file.toStdString();
    EXPECT_EQ(page.PreviewButton->isHidden(), !c.previewShown) << c.file.toStdString();
    EXPECT_TRUE(page.PreviewButton->isEnabled());
    EXPECT_TRUE(page.CancelButton->isEnabled());
    EXPECT_FALSE(page.previewBitmap.isNull()) << c.file.toStdString();
  }
  // The raw case runs last, so this bitmap is the one built from the typed 20 x 10 size.
  EXPECT_EQ(page.previewBitmap.size(), QSize(20, 10));  // the raw file, as typed
  EXPECT_TRUE(messages.list.empty());

  // Binary record: always back to uncompressed with the size to type.
  FingerprintRecordHandOver binary = Type4(1);
  binary.fingerprint_record_type = 6;
  // For a binary record, a PNG still sets entry 0, the width box reads "0" and is enabled, and the
  // preview keeps the PNG's own 600 x 400.
  page.ShowTabItemInsertType4RecordTabItem(binary);
  page.FileNameEdit->setText(pngFile);
  page.InsertType4RecordPreviewButtonClick();
  EXPECT_EQ(page.GCAComboBox->currentIndex(), 0);
  EXPECT_EQ(page.ImageWidthEdit->text(), "0");
  EXPECT_FALSE(page.PreviewButton->isHidden());
  EXPECT_TRUE(page.ImageWidthEdit->isEnabled());
  EXPECT_EQ(page.previewBitmap.size(), QSize(600, 400));
}

TEST(SidePagesFingerprintRecordPage, PreviewOfMissingOrNoFile) {
  Messages messages;
  InsertRecordPage page;
  page.ShowTabItemInsertType4RecordTabItem(Type4());
  page.SetPreviewBitmap(Gradient(600, 400));
  // With no file name, nothing happens and no message is shown.
  page.InsertType4RecordPreviewButtonClick();  // empty name: nothing
  EXPECT_TRUE(messages.list.empty());
  page.FileNameEdit->setText("/nonexistent/print.wsq");
  page.InsertType4RecordPreviewButtonClick();
  // A missing file gives exactly one error message and keeps the earlier preview and the width
  // from the hand-over.
  ASSERT_EQ(messages.list.size(), 1u);
  EXPECT_EQ(messages.list[0], "Error: File for preview was not found. Bad filename.");
  EXPECT_EQ(page.previewBitmap.size(), QSize(600, 400));
  EXPECT_EQ(page.ImageWidthEdit->text(), "545");
}

TEST(SidePagesFingerprintRecordPage, OpenFileUsesTheDialogThenPreviews) {
  Messages messages;
  InsertRecordPage page;
  page.ShowTabItemInsertType4RecordTabItem(Type4());
  QString filterSeen;
  // An empty return from the dialog hook stands for cancel: image_file_chosen stays 0 and the name
  // box stays empty.
  page.openFileDialog = [&](QWidget*, const QString& filter) {
    filterSeen = filter;
    return QString();
  };
  page.InsertType4RecordOpenFileButtonClick();  // cancelled
  EXPECT_EQ(page.image_file_chosen, 0);
  EXPECT_TRUE(page.FileNameEdit->text().isEmpty());
  // The filter is a list of pairs separated by "|", description then pattern, starting with all
  // files and then WSQ.
  EXPECT_TRUE(filterSeen.startsWith("All files(*.*)|*.*|FBI Wavelet Scalar Quantization (*.wsq)|*.wsq|"));

  page.openFileDialog = [](QWidget*, const QString&) { return CorpusFile("sample.wsq"); };
  page.InsertType4RecordOpenFileButtonClick();
  // A chosen file sets image_file_chosen and runs the preview: the 545 x 622 image is shown at 271
  // x 310 (545 x 310 / 622 = 271.6).
  EXPECT_EQ(page.image_file_chosen, 1);
  EXPECT_EQ(page.FileNameEdit->text(), CorpusFile("sample.wsq"));
  EXPECT_EQ(page.previewBitmap.size(), QSize(545, 622));
  EXPECT_EQ(page.PreviewImage->size(), QSize(271, 310));
  EXPECT_TRUE(messages.list.empty());
}

TEST(SidePagesFingerprintRecordPage, OkHandsOverOnlyWhatChanged) {
  Recorder rec;
  InsertRecordPage page;
  page.operations = rec.Operations();
  QSignalSpy closed(&page, &InsertRecordPage::closeRequested);
  QSignalSpy tab(&page, &InsertRecordPage::tabControlEnableRequested);

  page.ShowTabItemInsertType4RecordTabItem(Type4());
  // OK with nothing changed makes neither call and leaves record_values_changed at 0, but still
  // closes; the two tabControlEnableRequested emissions so far are false and then true.
  page.InsertType4RecordOKButtonClick();
  EXPECT_TRUE(rec.updates.empty());
  EXPECT_TRUE(rec.inserts.empty());
  EXPECT_EQ(page.record_values_changed, 0);
  EXPECT_EQ(closed.count(), 1);
  ASSERT_EQ(tab.count(), 2);
  EXPECT_FALSE(tab[0][0].toBool());
  EXPECT_TRUE(tab[1][0].toBool());

  page.ShowTabItemInsertType4RecordTabItem(Type4());
  EXPECT_EQ(page.record_values_changed, 0);
  page.FGPComboBox[1]->setCurrentIndex(page.FGPComboBox[1]->findData(7));
  page.ISRComboBox->setCurrentIndex(1);
  page.InsertType4RecordOKButtonClick();
  ASSERT_EQ(rec.updates.size(), 1u);
  // FGP2 set to 7 and ISR set to 1 give one update: type 4, index 3, IMP 1, positions 2, 7, 255,
  // 255, 255, 255, ISR 1, 545 x 622, GCA 1.
  EXPECT_EQ(rec.updates[0].args, (std::vector<int>{4, 3, 1, 2, 7, 255, 255, 255, 255, 1, 545, 622, 1}));
  EXPECT_EQ(page.record_values_changed, 1);
  EXPECT_TRUE(rec.inserts.empty());

  // A chosen file is stored, compressed when the GCA entry is not 0.
  page.ShowTabItemInsertType4RecordTabItem(Type4());
  page.openFileDialog = [](QWidget*, const QString&) { return CorpusFile("sample.wsq"); };
  page.InsertType4RecordOpenFileButtonClick();
  // With a file chosen, OK stores it through insertRecordBinaryFieldFromFile for the same record,
  // marked compressed because GCA entry 1 is not 0.
  page.InsertType4RecordOKButtonClick();
  ASSERT_EQ(rec.inserts.size(), 1u);
  EXPECT_EQ(rec.inserts[0].type, 4);
  EXPECT_EQ(rec.inserts[0].idc, 3);
  EXPECT_EQ(rec.inserts[0].file, CorpusFile("sample.wsq").toStdString());
  EXPECT_EQ(rec.inserts[0].compressed, 1);
  EXPECT_EQ(rec.inserts[0].width, 545);
  EXPECT_EQ(rec.inserts[0].height, 622);
  // No second update is made, because the fields still match the hand-over.
  EXPECT_EQ(rec.updates.size(), 1u);  // same values as handed over

  QSignalSpy cancelled(&page, &InsertRecordPage::closeRequested);
  // Cancel closes the page through the same closeRequested signal.
  page.InsertType4RecordCancelButtonClick();
  EXPECT_EQ(cancelled.count(), 1);
}

TEST(SidePagesFingerprintRecordPage, HandOverFromALoadedRecord) {
  Messages messages;
  // The engine is created once per process and then reused, and the file is read into its global
  // record lists, which the hand-over is then read from.
  if (!nist_initialized) NIST_Engine_Create();
  ASSERT_EQ(ReadBinaryNistFile(CorpusFile("valid1.1.an2").toStdString()), 1);
  const std::string idc = list_type4_high_resolution_grayscale_fingerprint_image.at(0)->IDC;
  const FingerprintRecordHandOver v = ReadFingerprintHandOver(RecordRef{4, 0}, 2);
  EXPECT_EQ(v.fingerprint_record_type, 4);
  EXPECT_EQ(v.record, (RecordRef{4, 0}));
  // The IDC text is parsed to a number, with 1 used when it does not parse.
  EXPECT_EQ(v.edit_idc, NistTextToIntDef(idc, 1));
  EXPECT_EQ(v.edit_width, 512);
  EXPECT_EQ(v.edit_height, 512);
  EXPECT_EQ(v.edit_gca, 1);  // WSQ
  // The selected grid row passed in is handed through unchanged.
  EXPECT_EQ(v.selected_grid_row, 2);
  EXPECT_TRUE(messages.list.empty());
}

// ---------------------------------------------------------------------------
// Image insertion page

TEST(SidePagesImagePage, StartContents) {
  InsertImagePage page;
  // There are 17 record types, Type 2 to 17 at entries 0 to 15 and Type 99 at entry 16;
  // RecordTypeOfEntry maps an entry back to its type, so entry 9 is Type 11.
  ASSERT_EQ(page.RecordTypeComboBox->count(), 17);
  EXPECT_EQ(page.RecordTypeComboBox->itemText(0), "Type 2 - Descriptive Text (User-defined)");
  EXPECT_EQ(page.RecordTypeComboBox->itemText(8), "Type 10 - Facial & SMT Image Data");
  EXPECT_EQ(page.RecordTypeComboBox->itemText(15), "Type-17 - Iris Data (ANSI/NIST-ITL 1-2007)");
  EXPECT_EQ(page.RecordTypeComboBox->itemText(16), "Type-99 - CBEFF Biometric Data (ANSI/NIST-ITL 1-2007)");
  EXPECT_EQ(page.RecordTypeComboBox->currentIndex(), 0);
  ASSERT_EQ(page.CompressionComboBox->count(), 4);
  EXPECT_EQ(page.CompressionComboBox->itemText(3), "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)");
  // At the start, with Type 2 selected, there is no picture viewer, compression list or size box.
  EXPECT_TRUE(page.ImageViewer->isHidden());
  EXPECT_TRUE(page.CompressionComboBox->isHidden());
  EXPECT_TRUE(page.WidthEdit->isHidden());
  EXPECT_TRUE(page.InsertNewRecordRadioButton->isChecked());
  EXPECT_EQ(page.OpenFileButton->text(), "Open");
  EXPECT_EQ(page.OpenFileButton->toolTip(), "Open file");
  EXPECT_EQ(InsertImagePage::RecordTypeOfEntry(16), 99);
  EXPECT_EQ(InsertImagePage::RecordTypeOfEntry(9), 11);
}

TEST(SidePagesImagePage, RecordTypeDecidesTheControls) {
  InsertImagePage page;
  struct Case {
    int type;
    bool compression, size, preview, insert;
    QStringList entries;  // empty: not checked
  };
  const QStringList binary{"Binary uncompressed", "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)"};
  const QStringList gray{"Auto", "Grayscale uncompressed"};
  // Grayscale types 4, 10 and 17 get the compression list without size boxes, binary types 6 and 8
  // also get size boxes, Types 11 and 12 get no insert button, and types needing no image show
  // only the insert button.
  const Case cases[] = {
      {4, true, false, true, true, gray},    {6, true, true, true, true, binary},
      {2, false, false, false, true, {}},    {8, true, true, true, true, binary},
      {11, false, false, false, false, {}},  {10, true, false, true, true, gray},
      {99, false, false, false, true, {}},   {12, false, false, false, false, {}},
      {9, false, false, false, true, {}},    {17, true, false, true, true, gray},
  };
  for (const Case& c : cases) {
    // The entry index is the type minus 2, except for Type 99, which is entry 16.
    page.RecordTypeComboBox->setCurrentIndex(c.type == 99 ? 16 : c.type - 2);
    const std::string at = "type " + std::to_string(c.type);
    EXPECT_EQ(!page.CompressionComboBox->isHidden(), c.compression) << at;
    EXPECT_EQ(!page.CompressionLabel->isHidden(), c.compression) << at;
    EXPECT_EQ(!page.WidthEdit->isHidden(), c.size) << at;
    EXPECT_EQ(!page.HeightEdit->isHidden(), c.size) << at;
    EXPECT_EQ(!page.PreviewButton->isHidden(), c.preview) << at;
    EXPECT_EQ(!page.InsertRecordButton->isHidden(), c.insert) << at;
    if (!c.entries.isEmpty()) {
      QStringList got;
      for (int i = 0; i < page.CompressionComboBox->count(); ++i) got << page.CompressionComboBox->itemText(i);
      EXPECT_EQ(got, c.entries) << at;
      // Each type change puts the compression list back to its first entry.
      EXPECT_EQ(page.CompressionComboBox->currentIndex(), 0) << at;
    }
  }
  // Grayscale: the size fields come with "Grayscale uncompressed" only.
  page.RecordTypeComboBox->setCurrentIndex(2);
  // Entry 2 is Type 4, and only "Grayscale uncompressed" needs a typed size.
  page.CompressionComboBox->setCurrentIndex(1);
  EXPECT_FALSE(page.WidthEdit->isHidden());
  page.CompressionComboBox->setCurrentIndex(0);
  EXPECT_TRUE(page.WidthEdit->isHidden());

  page.InsertRecordButton->setText("x");
  // Choosing the new-record option resets the insert button's text, whatever it held before.
  page.InsertNewRecordRadioButtonClick();
  EXPECT_EQ(page.InsertRecordButton->text(), "Insert record");
}

TEST(SidePagesImagePage, MenuOpensThePageWithAnEmptyName) {
  InsertImagePage page;
  QSignalSpy opened(&page, &InsertImagePage::openRequested);
  page.FileNameEdit->setText("old");
  page.RecordTypeComboBox->setCurrentIndex(4);
  // Opening from the menu emits openRequested and clears the file name, but keeps the record type;
  // entry 4 is Type 6, so the size boxes show.
  page.MenuInsertRecordClick();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_TRUE(page.FileNameEdit->text().isEmpty());
  EXPECT_FALSE(page.WidthEdit->isHidden());  // matches Type 6

  page.openFileDialog = [](QWidget*, const QString&) { return QString(); };
  // A cancelled dialog, given as an empty string, leaves the name empty; a chosen path is copied
  // into the box as given.
  page.ImageIntoNistFormOpenFileButtonClick();
  EXPECT_TRUE(page.FileNameEdit->text().isEmpty());
  page.openFileDialog = [](QWidget*, const QString&) { return QString("/data/a.wsq"); };
  page.ImageIntoNistFormOpenFileButtonClick();
  EXPECT_EQ(page.FileNameEdit->text(), "/data/a.wsq");
}

TEST(SidePagesImagePage, InsertHandsOverTheRecord) {
  Messages messages;
  Recorder rec;
  InsertImagePage page;
  page.operations = rec.Operations();
  QSignalSpy closed(&page, &InsertImagePage::closeRequested);
  QSignalSpy tab(&page, &InsertImagePage::tabControlEnableRequested);

  // Type 2 needs no file.
  page.RecordTypeComboBox->setCurrentIndex(0);
  // Type 2 is inserted at once with no file, as a new record (idc -1), uncompressed, and the page
  // closes.
  page.InsertRecordButtonClick();
  ASSERT_EQ(rec.inserts.size(), 1u);
  EXPECT_EQ(rec.inserts[0].type, 2);
  EXPECT_EQ(rec.inserts[0].idc, -1);
  EXPECT_EQ(rec.inserts[0].file, "");
  EXPECT_EQ(rec.inserts[0].compressed, 0);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(messages.list.empty());
  EXPECT_TRUE(tab.last()[0].toBool());

  // Other types need an existing file; the page stays open.
  page.RecordTypeComboBox->setCurrentIndex(2);
  // Without a name, and then with a name that does not exist, each click shows its own error
  // message, inserts nothing and keeps the page open.
  page.InsertRecordButtonClick();
  page.FileNameEdit->setText("/nonexistent/x.wsq");
  page.InsertRecordButtonClick();
  ASSERT_EQ(messages.list.size(), 2u);
  EXPECT_EQ(messages.list[0], "Error: Please select a file for insertion");
  EXPECT_EQ(messages.list[1], "Error: File for insertion was not found. Bad file name.");
  EXPECT_EQ(rec.inserts.size(), 1u);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(tab.last()[0].toBool());

  const std::string wsq = CorpusFile("sample.wsq").toStdString();
  struct Case {
    int entry, compression;
    QString width, height;
    int type, compressed, w, h;
  };
  // "Auto" marks the file compressed and sends a 0 x 0 size, the uncompressed entries send the
  // typed size, and a height that is not a number ("x") becomes 0.
  const Case cases[] = {
      {2, 0, "", "", 4, 1, 0, 0},          // "Auto": a compressed file
      {2, 1, "545", "622", 4, 0, 545, 622},  // "Grayscale uncompressed"
      {4, 0, "800", "750", 6, 0, 800, 750},  // "Binary uncompressed"
      {4, 1, "800", "x", 6, 1, 800, 0},      // Group 4
      {16, 0, "", "", 99, 0, 0, 0},          // text group
  };
  for (const Case& c : cases) {
    page.RecordTypeComboBox->setCurrentIndex(c.entry);
    page.CompressionComboBox->setCurrentIndex(c.compression);
    page.WidthEdit->setText(c.width);
    page.HeightEdit->setText(c.height);
    page.FileNameEdit->setText(QString::fromStdString(wsq));
    page.InsertRecordButtonClick();
    const BinaryCall& call = rec.inserts.back();
    EXPECT_EQ(call.type, c.type);
    EXPECT_EQ(call.idc, -1);
    EXPECT_EQ(call.file, wsq);
    EXPECT_EQ(call.compressed, c.compressed) << c.type;
    EXPECT_EQ(call.width, c.w);
    EXPECT_EQ(call.height, c.h);
    // After a successful insert the name and size boxes are emptied and the viewer image is
    // released, ready for the next record.
    EXPECT_TRUE(page.FileNameEdit->text().isEmpty());
    EXPECT_TRUE(page.WidthEdit->text().isEmpty());
    EXPECT_TRUE(page.viewerBitmap.isNull());
  }
  // Six inserts in total: the Type 2 record plus the five cases, each of which also closed the
  // page.
  EXPECT_EQ(rec.inserts.size(), 6u);
  EXPECT_EQ(closed.count(), 6);
}

TEST(SidePagesImagePage, PreviewFitsInto337) {
  Messages messages;
  QTemporaryDir dir;
  InsertImagePage page;
  // The first click has no name and the second a missing file; each adds one message.
  page.ImageIntoNistFormPreviewButtonClick();
  page.FileNameEdit->setText("/nonexistent/a.png");
  page.ImageIntoNistFormPreviewButtonClick();
  ASSERT_EQ(messages.list.size(), 2u);
  EXPECT_EQ(messages.list[0], "Error: Please select a file for preview");
  EXPECT_EQ(messages.list[1], "File for preview was not found. Bad file name.");

  // Entry 8 is Type 10, which has no size boxes, so the PNG is decoded at its own size.
  page.RecordTypeComboBox->setCurrentIndex(8);  // Type 10, "Auto"
  for (const QSize& size : {QSize(600, 400), QSize(400, 600)}) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Gradient(size.width(), size.height()).save(&buffer, "PNG");
    page.FileNameEdit->setText(WriteFile(dir, "f.png", png));
    page.ImageIntoNistFormPreviewButtonClick();
    EXPECT_EQ(page.viewerBitmap.size(), size);
    EXPECT_FALSE(page.ImageViewer->isHidden());
    // The viewer fits 337 on the longer side: 600 x 400 gives 337 x 224 (400 x 337 / 600 = 224.7,
    // cut down).
    EXPECT_EQ(page.ImageViewer->size(), size.width() > size.height() ? QSize(337, 224) : QSize(224, 337));
    EXPECT_TRUE(page.InsertRecordButton->isEnabled());
    EXPECT_TRUE(page.CloseButton->isEnabled());
  }
  EXPECT_EQ(messages.list.size(), 2u);

  // "Grayscale uncompressed": the raw bytes with the typed size.
  page.CompressionComboBox->setCurrentIndex(1);
  page.WidthEdit->setText("4");
  page.HeightEdit->setText("2");
  // The raw file has one byte per pixel, row by row, so 8 bytes fill the typed 4 x 2 size.
  page.FileNameEdit->setText(WriteFile(dir, "g.raw", QByteArray("\x00\x10\x20\x30\x40\x50\x60\x70", 8)));
  page.ImageIntoNistFormPreviewButtonClick();
  ASSERT_EQ(page.viewerBitmap.size(), QSize(4, 2));
  // Pixel (3, 1) is byte 1 x 4 + 3 = 7, the eighth byte, 0x70.
  EXPECT_EQ(qGray(page.viewerBitmap.pixel(3, 1)), 0x70);
}
