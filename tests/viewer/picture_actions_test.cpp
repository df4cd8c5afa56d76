// The actions of every image page and the facts beside each picture: the
// files "Save picture..." and "Save original data..." write (read back with
// Qt, against the record's own bytes), the info strip, the zoom window's
// scale bar, and the hands of Type-14 and of the main window at two sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "fingerprint_page.h"
#include "fit_image_view.h"
#include "hand_view.h"
#include "image_content.h"
#include "image_dispatcher.h"
#include "main_nist_form.h"
#include "nist_engine.h"
#include "picture_facts.h"
#include "picture_file.h"
#include "record_image_actions.h"
#include "record_page.h"
#include "record_page_factory.h"
#include "viewer_test_support.h"
#include "zoom_window.h"

namespace {

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Bytes(std::string_view v) { return QByteArray(v.data(), static_cast<qsizetype>(v.size())); }

quint32 LittleEndian32(const QByteArray& b, int at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Processes events until `ready` holds, at most five seconds: pictures may
// arrive after the call that asked for them.
template <typename Ready>
bool WaitFor(Ready ready) {
  QElapsedTimer timer;
  timer.start();
  while (!ready() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return ready();
}

class PictureActionsTest : public viewer_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    RecordImageActions::save_dialog_hook = [this](QWidget*, const QString& suggested, const QString& filter) {
      suggestions << suggested;
      filters << filter;
      return answer;
    };
  }
  void TearDown() override {
    RecordImageActions::save_dialog_hook = nullptr;
    EngineTest::TearDown();
  }
  void Load(const char* name) {
    ASSERT_EQ(ReadBinaryNistFile(viewer_test::Corpus(name).toStdString()), 1) << name;
    CreateAllRecordBitmaps();
    messages.clear();
  }
  const NistRecord& Record(int type, int index) { return *NistType(type)->list[static_cast<size_t>(index)]; }
  QString Path(const QString& name) const { return dir.filePath(name); }

  QWidget window;
  RecordImageActions actions{&window};
  QTemporaryDir dir;
  QString answer;
  QStringList suggestions, filters;
};

// A WSQ slap saved as PNG and as BMP: the decoded pixels, 8-bit gray, and
// the Type-1 scanning resolution (NSR 19.69 pixels per mm) as dots per metre.
TEST_F(PictureActionsTest, SavedPicturesKeepPixelsGrayAndResolution) {
  Load("type4-slaps.an2k");
  const QImage decoded = RecordImage(Record(4, 2), PictureCache::Request::kDecodeNow);
  ASSERT_EQ(decoded.size(), QSize(392, 1000));
  actions.SetRecord(4, 2);
  for (const char* name : {"slap.png", "slap.bmp", "slap.tif"}) {
    SCOPED_TRACE(name);
    answer = Path(name);
    ASSERT_TRUE(actions.SavePicture());
    // Any other extension is saved as PNG.
    const QString written = QString(name).endsWith(".bmp") ? Path("slap.bmp") : Path("slap.png");
    const QByteArray file = FileBytes(written);
    QImage back;
    ASSERT_TRUE(back.loadFromData(file));
    EXPECT_EQ(back.size(), decoded.size());
    EXPECT_EQ(back.depth(), 8);
    EXPECT_TRUE(back.isGrayscale());
    EXPECT_EQ(back.convertToFormat(QImage::Format_Grayscale8), decoded.convertToFormat(QImage::Format_Grayscale8));
    EXPECT_NEAR(back.dotsPerMeterX(), 19690, 10);
    EXPECT_EQ(back.dotsPerMeterY(), back.dotsPerMeterX());
    if (written.endsWith(".bmp")) {
      EXPECT_EQ(static_cast<unsigned char>(file[28]), 8);  // bits per pixel in the header
      EXPECT_NEAR(static_cast<double>(LittleEndian32(file, 38)), 19690, 10);
    }
  }
  EXPECT_EQ(filters[0], QString::fromLatin1(kSavePictureFilter));
  EXPECT_TRUE(suggestions[0].endsWith("type4-2-idc3.png")) << suggestions[0].toStdString();
  EXPECT_FALSE(QFile::exists(Path("slap.tif")));
  EXPECT_TRUE(messages.empty());
}

// The colour iris of valid1.10.an2 is stored as raw RGB: the saved PNG holds
// exactly those bytes, with the record's 72 ppi (SLC 1, HPS 72).
TEST_F(PictureActionsTest, SavedColourPictureHoldsTheRecordsRgbBytes) {
  Load("valid1.10.an2");
  const NistRecord& iris = Record(17, 0);
  actions.SetRecord(17, 0);
  answer = Path("iris");
  ASSERT_TRUE(actions.SavePicture());
  QImage back;
  ASSERT_TRUE(back.load(Path("iris.png")));
  ASSERT_EQ(back.size(), QSize(201, 201));
  EXPECT_FALSE(back.isGrayscale());
  const QImage rgb = back.convertToFormat(QImage::Format_RGB888);
  const std::string_view raw = iris.ImageBytes();
  ASSERT_EQ(raw.size(), 201u * 201u * 3u);
  for (int y = 0; y < 201; ++y)
    ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(rgb.constScanLine(y)), 201 * 3), Bytes(raw.substr(static_cast<size_t>(y) * 603, 603)))
        << "row " << y;
  EXPECT_EQ(back.dotsPerMeterX(), 2835);  // 72 ppi
}

// The data as stored, named by what it is, whatever the name typed.
TEST_F(PictureActionsTest, OriginalDataIsTheRecordsBytesUnderItsOwnExtension) {
  const struct {
    const char* file;
    int type, index;
    const char* typed;
    const char* written;
  } cases[] = {
      {"type4-slaps.an2k", 4, 1, "a.bmp", "a.wsq"},   // WSQ
      {"valid1.7.an2", 14, 0, "b", "b.jpg"},          // JPEGB
      {"type_6_wvu.an2", 6, 0, "c.wsq", "c.tif"},     // labelled Group 4, a TIFF file
      {"type_5_wvu.an2", 5, 3, "d.raw", "d.tif"},     // labelled uncompressed, a TIFF file
      {"valid1.10.an2", 17, 0, "e.png", "e.bin"},     // raw RGB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Load(c.file);
    actions.SetRecord(c.type, c.index);
    answer = Path(c.typed);
    filters.clear();
    ASSERT_TRUE(actions.SaveOriginalData());
    const QString extension = QString(c.written).mid(1);
    EXPECT_TRUE(filters.value(0).endsWith("|*" + extension)) << filters.value(0).toStdString();
    EXPECT_EQ(FileBytes(Path(c.written)), Bytes(Record(c.type, c.index).ImageBytes()));
    if (QString(c.typed) != c.written) EXPECT_FALSE(QFile::exists(Path(c.typed)));
    // "Save as WSQ..." only where the data is WSQ.
    actions.PrepareMenu();
    EXPECT_EQ(actions.SaveWsqAction()->isVisible(), c.type == 4);
    EXPECT_EQ(actions.SaveAsWsq(), c.type == 4);
    AllNistHasChanged(1);
    clearNist();
  }
}

TEST_F(PictureActionsTest, CancelledOrMissingRecordsWriteNothing) {
  Load("type4-slaps.an2k");
  answer.clear();
  actions.SetRecord(4, 0);
  EXPECT_FALSE(actions.SavePicture());
  EXPECT_FALSE(actions.SaveOriginalData());
  actions.SetRecord(4, 9);  // no such record
  answer = Path("x.png");
  EXPECT_FALSE(actions.SavePicture());
  EXPECT_FALSE(actions.SaveOriginalData());
  actions.PrepareMenu();
  EXPECT_FALSE(actions.ZoomAction()->isEnabled());
  EXPECT_FALSE(actions.SaveOriginalAction()->isEnabled());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// The strip beside the picture, on the record pages the main window fills.
TEST_F(PictureActionsTest, InfoStripSaysWhatThePictureIs) {
  const struct {
    const char* file;
    int type, index;
    const char* text;
  } cases[] = {
      {"type4-slaps.an2k", 4, 0, "1608 x 1000 pixels, 500 ppi, 1 (WSQ), 8 bits per pixel, 104259 bytes"},
      {"valid1.10.an2", 17, 0, "201 x 201 pixels, 72 ppi, NONE (uncompressed), 24 bits per pixel, 121203 bytes"},
      {"type_5_wvu.an2", 5, 0,
       "400 x 375 pixels, 500 ppi, labelled 0 (uncompressed binary), the data is a TIFF (CCITT G3) image, 1 bit per pixel, "
       "12084 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Load(c.file);
    std::unique_ptr<RecordPage> page(CreateRecordPage(c.type));
    page->resize(925, 674);
    page->ApplyViewType(2);
    page->DrawRecordBitmap(c.index);
    EXPECT_EQ(page->Image()->InfoText(), c.text);
    EXPECT_EQ(page->ShownRecordIndex(), c.index);
    // Below the picture, never on it.
    page->show();
    ASSERT_TRUE(WaitFor([&] { return !page->Image()->IsEmpty(); }));
    EXPECT_FALSE(page->Image()->FittedRect().intersects(page->Image()->InfoStrip()->geometry()));
    EXPECT_TRUE(page->Image()->InfoStrip()->isVisible());
    page->ClearPage();
    EXPECT_TRUE(page->Image()->InfoText().isEmpty());
    AllNistHasChanged(1);
    clearNist();
  }
}

// A data block that is no picture (the CBEFF block of valid1.13.an2) gets no
// picture facts, but its data can still be saved.
TEST_F(PictureActionsTest, NoInfoStripForDataThatIsNoPicture) {
  Load("valid1.13.an2");
  ASSERT_FALSE(RecordHasPicture(Record(99, 0)));
  std::unique_ptr<RecordPage> page(CreateRecordPage(99));
  page->DrawRecordBitmap(0);
  EXPECT_TRUE(page->Image()->InfoText().isEmpty());
  EXPECT_TRUE(page->Image()->InfoStrip()->isHidden());
  actions.SetRecord(99, 0);
  actions.PrepareMenu();
  EXPECT_FALSE(actions.ZoomAction()->isEnabled());
  EXPECT_TRUE(actions.SaveOriginalAction()->isEnabled());
}

// A click on the picture of any image page opens the zoom window with the
// record's picture and its resolution; the scale bar shows round millimetres.
TEST_F(PictureActionsTest, ClickZoomsWithAScaleBar) {
  Load("valid1.9.an2");
  std::unique_ptr<RecordPage> page(CreateRecordPage(10));
  page->resize(925, 674);
  page->DrawRecordBitmap(0);
  page->show();
  ASSERT_TRUE(WaitFor([&] { return !page->Image()->IsEmpty(); }));
  QTest::mouseClick(page->Image(), Qt::LeftButton, {}, page->Image()->FittedRect().center());
  ZoomWindow* zoom = CurrentZoomWindow();
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->Image().size(), RecordImage(Record(10, 0)).size());
  EXPECT_EQ(zoom->Resolution(), PicturePpi(nist_current, Record(10, 0), zoom->Image()));
  zoom->close();

  const struct {
    int ppi;
    double zoom;
    double mm;
    int pixels;
  } bars[] = {
      {500, 1.0, 5, 98},      // 19.69 pixels per mm
      {500, 4.0, 2, 157},
      {500, 0.25, 20, 98},
      {1000, 16.0, 0.2, 126},
      {72, 1.0, 50, 142},
      {-1, 1.0, 0, 0},        // unknown: no bar
  };
  for (const auto& b : bars) {
    SCOPED_TRACE(b.ppi);
    const ScaleBarLength l = ScaleBarFor(b.ppi, b.zoom, ScaleBar::kMaxBarPixels);
    EXPECT_DOUBLE_EQ(l.millimetres, b.mm);
    EXPECT_EQ(l.pixels, b.pixels);
  }
  ZoomWindow window;
  window.SetImage(RecordImage(Record(10, 0)), QString());
  window.SetResolution(500);
  EXPECT_FALSE(window.Scale()->isHidden());
  EXPECT_EQ(window.Scale()->Text(), "5 mm");
  window.SetZoom(4.0);
  EXPECT_EQ(window.Scale()->Text(), "2 mm");
  window.SetResolution(-1);
  EXPECT_TRUE(window.Scale()->isHidden());
}

TEST_F(PictureActionsTest, FingerPositionsOfEveryEncoding) {
  const struct {
    int type;
    const char* fgp1;
    const char* field13;
    int position;
  } cases[] = {
      {4, "7", "", 7},          {4, "x", "", 0},         {14, "", "13", 13},
      {14, "", "40\x1E" "41", 40}, {14, "", "2\x1F" "1", 2}, {14, "15", "3", 15},  // FGP1 of an XML record first
      {14, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field13);
    std::unique_ptr<NistRecord> r = NewRecordOfType(c.type);
    r->FGP1 = c.fgp1;
    r->fieldGrid = FieldGrid(20, nullptr);
    r->fieldGrid.SetValue(13, c.field13);
    EXPECT_EQ(FingerPositionOfRecord(*r), c.position);
  }
}

// Type-14 slaps of valid1.8.an2 (positions 13, 14, 15) fill their slots; the
// EJI of valid1.9.an2 (position 19) is named under the hands.
TEST_F(PictureActionsTest, Type14PrintsInTheirSlots) {
  Load("valid1.8.an2");
  auto page = std::make_unique<FingerprintPage>(14);
  page->resize(925, 674);
  page->AfterImagesCreated();
  HandView* hands = page->Hands();
  EXPECT_EQ(hands->RecordIndexOfSlot(13), 0);
  EXPECT_EQ(hands->RecordIndexOfSlot(14), 1);
  EXPECT_EQ(hands->RecordIndexOfSlot(15), 2);
  EXPECT_EQ(hands->Slot(15)->Bitmap().size(), QSize(1600, 800));
  EXPECT_TRUE(hands->UnslottedRecords().empty());
  EXPECT_TRUE(hands->UnslottedLine()->isHidden());
  hands->SetViewType(1);
  EXPECT_EQ(hands->SlotLabel(13)->text(), "Plain right four fingers\nLive-scan plain\n1800x1000");
  EXPECT_EQ(hands->SlotLabel(15)->text().section('\n', 0, 0), "Plain left and right thumbs");
  EXPECT_TRUE(messages.empty());

  AllNistHasChanged(1);
  clearNist();
  Load("valid1.9.an2");
  page->ClearPage();
  page->AfterImagesCreated();
  for (int s = 1; s <= kHandSlotCount; ++s) EXPECT_EQ(hands->RecordIndexOfSlot(s), -1) << s;
  EXPECT_EQ(hands->UnslottedLine()->text(), "1 print without a finger slot: IDC 10");
  EXPECT_FALSE(hands->UnslottedLine()->isHidden());
}

// The hands view in the main window at a small and a large size: prints,
// labels and the selector never lie on one another, and the selector stays
// in sight in every view.
class HandsInWindowTest : public ::testing::TestWithParam<QSize> {};

TEST_P(HandsInWindowTest, SelectorAndLabelsNeverCoverPrints) {
  viewer_test::RemoveSettings();
  viewer_test::MessageCatcher caught;
  TMainNISTForm form;
  form.resize(GetParam());
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(viewer_test::Corpus("type_3_wvu.an2")));
  // The save dialogs start beside the transaction.
  EXPECT_EQ(RecordImageActions::save_folder, QFileInfo(viewer_test::Corpus("type_3_wvu.an2")).absolutePath());
  auto* page = dynamic_cast<FingerprintPage*>(form.RecordPageOf(3));
  ASSERT_NE(page, nullptr);
  form.SetActivePage(page);
  HandView* hands = page->Hands();
  ASSERT_TRUE(WaitFor([&] { return hands->Slot(1)->Bitmap() != hands->EmptyFingerBitmap(); }));
  QComboBox* selector = page->ComboBox();
  for (int view : {1, 0, 2}) {
    SCOPED_TRACE(view);
    selector->setCurrentIndex(view);
    QApplication::processEvents();
    ASSERT_TRUE(selector->isVisible());
    const QRect selectorRect = selector->geometry();
    EXPECT_TRUE(page->rect().contains(selectorRect));
    EXPECT_GE(selectorRect.width(), selector->minimumSizeHint().width());
    std::vector<QRect> taken;
    if (view == 2) {
      // In the page's coordinates: both sit in the page's side column.
      for (QWidget* w : {static_cast<QWidget*>(page->Image()), static_cast<QWidget*>(page->ListBox())})
        taken.emplace_back(w->mapTo(page, QPoint(0, 0)), w->size());
    } else {
      for (int s = 1; s <= kHandSlotCount; ++s) {
        const QRect print(hands->mapTo(page, hands->Slot(s)->pos()), hands->Slot(s)->size());
        EXPECT_TRUE(page->rect().contains(print)) << s;
        taken.push_back(print);
        if (hands->SlotLabel(s)->isVisible())
          taken.emplace_back(hands->mapTo(page, hands->SlotLabel(s)->pos()), hands->SlotLabel(s)->size());
      }
    }
    for (size_t a = 0; a < taken.size(); ++a) {
      EXPECT_FALSE(taken[a].intersects(selectorRect)) << a;
      for (size_t b = a + 1; b < taken.size(); ++b) EXPECT_FALSE(taken[a].intersects(taken[b])) << a << " " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HandsInWindowTest, ::testing::Values(QSize(800, 600), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
