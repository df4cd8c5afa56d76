// The Type-4 pop-up menu and its actions: item states, copy to the clipboard,
// saving as BMP and WSQ, and the values Edit and Insert hand over.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <string>
#include <vector>

#include "hand_view.h"
#include "image_actions.h"
#include "image_dispatcher.h"
#include "nist_engine.h"
#include "xml/nist_xml.h"

namespace {

// Joins VAZI_CORPUS_DIR and the file name with a slash, so every sample is looked up in that one
// folder.
std::string Corpus(const char* name) { return std::string(VAZI_CORPUS_DIR) + "/" + name; }

// A file that cannot be opened gives an empty array, so a missing file and an empty file look the
// same here; tests that must tell them apart also ask QFile::exists.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh window, action set and temporary folder. The engine is created only once
// per process, engine messages go into `messages`, and the save dialog never opens a window.
class ImageActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine is global; the guard keeps a second test from creating it again.
    if (!nist_initialized) NIST_Engine_Create();
    // Messages land in the vector, so a test can compare the exact error text instead of seeing a
    // message box.
    SetNISTMessagePresenter([this](const std::string& m) { messages.push_back(m); });
    ASSERT_TRUE(dir.isValid());
    // Every filter the save dialog is asked with is recorded in `filters`, and the dialog answers
    // with `answer`; an empty answer is treated as a cancelled dialog.
    actions.SetSaveFileDialog([this](QWidget*, const QString& filter) {
      filters << filter;
      return answer;
    });
  }
  // Puts the shared globals back, so the next test starts with no current image and empty record
  // lists. The presenter is dropped because its lambda captures this fixture, which is about to be
  // destroyed.
  void TearDown() override {
    number_of_current_image = -1;
    AllNistHasChanged(1);
    clearNist();
    SetNISTMessagePresenter(nullptr);
  }
  // type4-slaps.an2k: four WSQ slaps, 1608x1000 (position 14), 412x1000 (12),
  // 392x1000 (11), 1572x1000 (13).
  void LoadSlaps() {
    // ReadBinaryNistFile returns 1 when the file was read.
    ASSERT_EQ(ReadBinaryNistFile(Corpus("type4-slaps.an2k")), 1);
    // Decodes every record's image, so RecordImage gives the bitmaps that Copy and Save as BMP
    // use.
    CreateAllRecordBitmaps();
    // Record(i) does no bounds check; this count keeps indices 0 to 3 valid in the tests that load
    // the slaps.
    ASSERT_EQ(list_type4_high_resolution_grayscale_fingerprint_image.size(), 4u);
  }
  const NistRecord& Record(int i) { return *list_type4_high_resolution_grayscale_fingerprint_image[static_cast<size_t>(i)]; }
  // Files named here live in the temporary folder, which is removed with the fixture.
  QString Path(const QString& name) const { return dir.filePath(name); }

  // Declared before `actions`, so the window exists when `actions` takes its address and outlives
  // it on destruction.
  QWidget window;
  Type4ImageActions actions{&window};
  QTemporaryDir dir;
  QString answer;
  QStringList filters;
  std::vector<std::string> messages;
};

// The first item is compared by pointer, because its text switches between Edit and Insert.
TEST_F(ImageActionsTest, MenuItemsInOrder) {
  const QList<QAction*> items = actions.PopupMenu4Fingerprint->actions();
  ASSERT_EQ(items.size(), 9);
  EXPECT_EQ(items[0], actions.MenuEditType4);
  EXPECT_EQ(items[1]->text(), "Delete");
  EXPECT_EQ(items[2]->text(), "Copy to Clipboard");
  EXPECT_EQ(items[3]->text(), "Save as WSQ...");
  EXPECT_EQ(items[4]->text(), "Save as BMP...");
  // The actions of every image page follow.
  EXPECT_TRUE(items[5]->isSeparator());
  EXPECT_EQ(items[6]->text(), "Zoom");
  EXPECT_EQ(items[7]->text(), "Save picture...");
  EXPECT_EQ(items[8]->text(), "Save original data...");
}

// Empty and filled slots alternate, so the cases show that a hidden item is shown again and a
// shown one hidden again. Delete stays visible on a filled slot but disabled.
TEST_F(ImageActionsTest, MenuOnAnEmptySlotOffersOnlyInsert) {
  LoadSlaps();
  const struct {
    int current;
    const char* first;
    bool others;
  } cases[] = {{-1, "Insert", false}, {0, "Edit", true}, {-1, "Insert", false}, {3, "Edit", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    // The global current-image index picks the record the menu acts on; -1 means an empty slot was
    // pressed.
    number_of_current_image = c.current;
    actions.PopupMenu4FingerprintPopup();
    EXPECT_EQ(actions.MenuEditType4->text(), c.first);
    EXPECT_TRUE(actions.MenuEditType4->isVisible());
    EXPECT_TRUE(actions.MenuEditType4->isEnabled());
    for (QAction* a : {actions.MenuDeleteType4, actions.MenuCopyType4, actions.MenuSaveAsWSQType4,
                       actions.MenuSaveAsBMPType4})
      EXPECT_EQ(a->isVisible(), c.others) << a->text().toStdString();
    if (c.others) {
      EXPECT_FALSE(actions.MenuDeleteType4->isEnabled());
      EXPECT_TRUE(actions.MenuCopyType4->isEnabled());
      EXPECT_TRUE(actions.MenuSaveAsWSQType4->isEnabled());
      EXPECT_TRUE(actions.MenuSaveAsBMPType4->isEnabled());
    }
  }
}

// Record 1 is the 412 x 1000 slap at position 12. The typed name "print.tif" loses its extension
// and gets ".wsq", and the record's image field is written as it is.
TEST_F(ImageActionsTest, SaveAsWsqWritesTheRecordsBytesUnderTheWsqName) {
  LoadSlaps();
  number_of_current_image = 1;
  answer = Path("print.tif");
  actions.MenuSaveAsWSQType4Click();
  // The filter is one string in "description|pattern" form.
  EXPECT_EQ(filters, QStringList{"FBI Wavelet Scalar Quantization (*.wsq)|*.wsq"});
  EXPECT_FALSE(QFile::exists(Path("print.tif")));
  const QByteArray written = FileBytes(Path("print.wsq"));
  const std::string_view bytes = Record(1).ImageBytes();
  ASSERT_EQ(written.size(), 27765);  // the record's image field
  EXPECT_EQ(written, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  EXPECT_EQ(written.left(2), QByteArray("\xFF\xA0", 2));  // a WSQ stream starts with SOI
  EXPECT_TRUE(messages.empty());

  // Saving again replaces the file.
  number_of_current_image = 0;
  // A name without an extension also gets ".wsq". Record 0 holds 104259 bytes, not 27765 + 104259,
  // so the second save replaced the file rather than appending to it.
  answer = Path("print");
  actions.MenuSaveAsWSQType4Click();
  EXPECT_EQ(FileBytes(Path("print.wsq")).size(), 104259);
}

// The XML sample's Type-4 data is not WSQ: "Save as WSQ..." is not offered
// for it and writes no .wsq file of other data.
TEST_F(ImageActionsTest, SaveAsWsqRefusesDataThatIsNotWsq) {
  std::string error;
  // On failure the reader fills `error`, which is streamed into the assertion message.
  ASSERT_EQ(ReadXMLnistFileFromPath(Corpus("All-Supported-Records-test-comp.xml"), error), 1) << error;
  ASSERT_FALSE(list_type4_high_resolution_grayscale_fingerprint_image.empty());
  const NistRecord& r = Record(0);
  // The XML record keeps its data as a stream with no imageData pointer, yet ImageBytes must still
  // return bytes from it.
  ASSERT_TRUE(r.imageStream);
  ASSERT_EQ(r.imageData, nullptr);
  ASSERT_GT(r.ImageBytes().size(), 0u);
  ASSERT_FALSE(r.ImageBytes().starts_with(std::string_view("\xFF\xA0", 2)));
  number_of_current_image = 0;
  actions.PopupMenu4FingerprintPopup();
  EXPECT_FALSE(actions.MenuSaveAsWSQType4->isVisible());
  EXPECT_TRUE(actions.MenuSaveOriginalType4->isVisible());
  answer = Path("xml.wsq");
  // Called directly despite the hidden item: it refuses before asking for a file name (no filter
  // recorded) and reports one message containing "not WSQ".
  actions.MenuSaveAsWSQType4Click();
  EXPECT_FALSE(QFile::exists(Path("xml.wsq")));
  EXPECT_TRUE(filters.isEmpty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("not WSQ"), std::string::npos);
}

// Record 2 is the 392 x 1000 slap. "slap.jpeg" becomes "slap.bmp", and the file decodes back to
// the record's full image.
TEST_F(ImageActionsTest, SaveAsBmpWritesTheDecodedBitmapAtFullSize) {
  LoadSlaps();
  number_of_current_image = 2;
  answer = Path("slap.jpeg");
  actions.MenuSaveAsBMPType4Click();
  EXPECT_EQ(filters, QStringList{"Windows bitmaps (*.bmp)|*.bmp"});
  const QByteArray file = FileBytes(Path("slap.bmp"));
  ASSERT_FALSE(file.isEmpty());
  EXPECT_TRUE(file.startsWith("BM"));
  QImage saved;
  ASSERT_TRUE(saved.loadFromData(file, "BMP"));
  EXPECT_EQ(saved.size(), QSize(392, 1000));  // the WSQ frame, not the slot
  // Both images are converted to RGB32 first, so a different pixel format alone cannot fail the
  // comparison.
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), RecordImage(Record(2)).convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(messages.empty());

  answer = Path("noextension");
  actions.MenuSaveAsBMPType4Click();
  EXPECT_TRUE(QFile::exists(Path("noextension.bmp")));
}

// Saving into a folder that does not exist fails: WSQ with one fixed text, and BMP with a text of
// which only the start is pinned.
TEST_F(ImageActionsTest, FailedSavesSayWhyAndLeaveNoFile) {
  LoadSlaps();
  number_of_current_image = 0;
  const QString missingFolder = Path("no/such/folder/print.wsq");
  answer = missingFolder;
  actions.MenuSaveAsWSQType4Click();
  EXPECT_EQ(messages, std::vector<std::string>{"Error: open file failed"});
  EXPECT_FALSE(QFile::exists(missingFolder));

  messages.clear();
  answer = Path("no/such/folder/print.bmp");
  actions.MenuSaveAsBMPType4Click();
  ASSERT_EQ(messages.size(), 1u);
  // rfind from position 0 matches only at the start, so this is a starts-with test.
  EXPECT_EQ(messages[0].rfind("Error: unable to create the BMP file ", 0), 0u) << messages[0];
  EXPECT_FALSE(QFile::exists(answer));

  // A record without a decoded image has no BMP to give.
  messages.clear();
  // A null QImage takes away the decoded bitmap, while the record keeps its WSQ bytes.
  SetRecordImage(*list_type4_high_resolution_grayscale_fingerprint_image[0], QImage());
  answer = Path("none.bmp");
  actions.MenuSaveAsBMPType4Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error: the record has no decoded image", 0), 0u) << messages[0];
  EXPECT_FALSE(QFile::exists(answer));
  // No file of any of the three attempts is left in the folder.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());  // no temporary left behind
}

// With an empty answer both handlers still ask the dialog, which is why two filters are recorded,
// but nothing is written.
TEST_F(ImageActionsTest, CancelledDialogsAndEmptySlotsDoNothing) {
  LoadSlaps();
  number_of_current_image = 0;
  answer.clear();
  actions.MenuSaveAsWSQType4Click();
  actions.MenuSaveAsBMPType4Click();
  EXPECT_EQ(filters.size(), 2);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

  filters.clear();
  answer = Path("x.wsq");
  // Index 4 is one past the four records and 99 far past them. Each handler, Delete included, must
  // return before asking the dialog and without a message.
  for (int current : {-1, 4, 99}) {  // an empty slot, or a stale index
    number_of_current_image = current;
    actions.MenuSaveAsWSQType4Click();
    actions.MenuSaveAsBMPType4Click();
    actions.MenuCopyType4Click();
    actions.MenuDeleteType4Click();
  }
  EXPECT_TRUE(filters.isEmpty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ImageActionsTest, CopyPutsTheFullSizeBitmapOnTheClipboard) {
  LoadSlaps();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Cleared first, so an image left from earlier cannot satisfy the check.
  clipboard->clear();
  number_of_current_image = 3;
  actions.MenuCopyType4Click();
  const QImage copied = clipboard->image();
  ASSERT_EQ(copied.size(), QSize(1572, 1000));
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), RecordImage(Record(3)).convertToFormat(QImage::Format_RGB32));
}

// Record 0 is the 1608 x 1000 slap at position 14. The hand-over travels in the signal as a
// QVariant; the preview keeps the longer side at 310, and 1000 * 310 / 1608 = 192.8 is cut down to
// 192.
TEST_F(ImageActionsTest, EditHandsTheRecordsValuesOver) {
  LoadSlaps();
  QSignalSpy handOver(&actions, &Type4ImageActions::handOverToRecordPage);
  number_of_current_image = 0;
  actions.MenuEditType4Click();
  ASSERT_EQ(handOver.size(), 1);
  const auto h = handOver[0][0].value<FingerprintHandOver>();
  EXPECT_EQ(h.fingerprint_record_type, 4);
  EXPECT_EQ(h.fingerprint_is_binary, 0);
  EXPECT_EQ(h.edit_idc, 1);
  EXPECT_EQ(h.edit_imp, 2);
  EXPECT_EQ(h.edit_fgp1, 14);
  EXPECT_EQ(h.edit_fgp2, 255);
  EXPECT_EQ(h.edit_fgp6, 255);
  EXPECT_EQ(h.edit_isr, 0);
  EXPECT_EQ(h.edit_width, 1608);
  EXPECT_EQ(h.edit_height, 1000);
  EXPECT_EQ(h.edit_gca, 1);
  EXPECT_EQ(h.recordIndex, 0);
  EXPECT_EQ(h.imageData.size(), 104259);
  EXPECT_EQ(h.previewBitmap.size(), QSize(1608, 1000));
  EXPECT_EQ(h.previewSize, QSize(310, 192));  // 310 / 1.608
  EXPECT_FALSE(h.disableFgp2To6);
  EXPECT_TRUE(h.wsqComment.isEmpty());
}

// The hand view hands over its empty bitmap and the pressed slot. With no current image, Edit
// becomes Insert: the finger position comes from slot 1, most numbers are zero, ISR and GCA are 1,
// and the preview is the 100 x 100 placeholder.
TEST_F(ImageActionsTest, InsertFromAnEmptySlotPreselectsItsFingerPosition) {
  LoadSlaps();
  QSignalSpy handOver(&actions, &Type4ImageActions::handOverToRecordPage);
  const QImage empty = MakeEmptyFingerBitmap();
  actions.SetEmptyFingerBitmap(empty);
  actions.SetPressedSlot(1);
  number_of_current_image = -1;
  actions.MenuEditType4Click();
  ASSERT_EQ(handOver.size(), 1);
  const auto h = handOver[0][0].value<FingerprintHandOver>();
  EXPECT_EQ(h.recordIndex, -1);
  EXPECT_EQ(h.edit_fgp1, 1);
  EXPECT_EQ(h.edit_idc, 0);
  EXPECT_EQ(h.edit_imp, 0);
  EXPECT_EQ(h.edit_fgp2, 0);
  EXPECT_EQ(h.edit_isr, 1);
  EXPECT_EQ(h.edit_width, 0);
  EXPECT_EQ(h.edit_height, 0);
  EXPECT_EQ(h.edit_gca, 1);
  EXPECT_TRUE(h.imageData.isEmpty());
  EXPECT_EQ(h.previewBitmap, empty);
  EXPECT_EQ(h.previewSize, QSize(100, 100));
  EXPECT_TRUE(h.disableFgp2To6);
}

// The record has no bitmap set; TearDown clears it from the list. IDC "x" and HLL "80.5" both
// become 1, so a decimal line length is not read as a number here, unlike FingerSlotSize in the
// hand view, which reads "800.0".
TEST_F(ImageActionsTest, UnreadableHeaderTextsHandOverOne) {
  RecordList& list = list_type4_high_resolution_grayscale_fingerprint_image;
  list.push_back(NewRecordOfType(4));
  list.back()->IDC = "x";
  list.back()->FGP1 = "7";
  list.back()->HLL = "80.5";
  const FingerprintHandOver h = MakeType4EditHandOver(*list.back(), 0);
  EXPECT_EQ(h.edit_idc, 1);
  EXPECT_EQ(h.edit_fgp1, 7);
  EXPECT_EQ(h.edit_width, 1);
  EXPECT_EQ(h.edit_gca, 1);
  EXPECT_EQ(h.previewSize, QSize(310, 310));  // no bitmap
}

// Only the last suffix of the file name is replaced, a dot in a folder name is ignored, a trailing
// dot is swapped as an empty suffix, and a name already ending in ".wsq" stays as it is.
TEST(ImageActionsHelpers, FileExtensions) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"/tmp/print.tif", "/tmp/print.wsq"}, {"/tmp/print", "/tmp/print.wsq"},
      {"/tmp/a.b/print", "/tmp/a.b/print.wsq"}, {"/tmp/x.tar.gz", "/tmp/x.tar.wsq"},
      {"/tmp/print.wsq", "/tmp/print.wsq"}, {"print.", "print.wsq"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangeFileExtension(c.in, ".wsq"), c.out) << c.in;
}

// The longer side becomes 310 and the other is scaled and cut down: 400 * 310 / 600 = 206.7 gives
// 206.
TEST(ImageActionsHelpers, PreviewSizes) {
  EXPECT_EQ(FingerprintPreviewSize(QImage(600, 400, QImage::Format_RGB32)), QSize(310, 206));
  EXPECT_EQ(FingerprintPreviewSize(QImage(400, 600, QImage::Format_RGB32)), QSize(206, 310));
  EXPECT_EQ(FingerprintPreviewSize(QImage(500, 500, QImage::Format_RGB32)), QSize(310, 310));
}

}  // namespace
