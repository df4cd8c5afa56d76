// The hand view of the fingerprint pages: slot placement, slot sizes, the slot
// tables, the labels, the view types and the slot mouse handling, against the
// sample transactions with fourteen prints and small hand-made record lists.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "hand_view.h"
#include "image_dispatcher.h"
#include "nist_engine.h"
#include "viewer_test_support.h"

namespace {

std::string Corpus(const char* name) { return std::string(VAZI_CORPUS_DIR) + "/" + name; }

class HandViewTest : public viewer_test::EngineTest {
 protected:
  void Load(const char* name) {
    ASSERT_EQ(ReadBinaryNistFile(Corpus(name)), 1) << name;
    CreateAllRecordBitmaps();
    messages.clear();
  }
  // A record of `type` appended to its list, with a small gray bitmap.
  NistRecord& AddRecord(int type, const std::string& fgp1, const std::string& hll, const std::string& vll) {
    RecordList& list = NistType(type)->list;
    list.push_back(NewRecordOfType(type));
    NistRecord& r = *list.back();
    r.IDC = std::to_string(list.size());
    r.FGP1 = fgp1;
    r.IMP = "1";
    r.HLL = hll;
    r.VLL = vll;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(static_cast<int>(list.size()) * 10, 0, 0));
    SetRecordImage(r, image);
    return r;
  }
};

std::array<int, 15> Table(std::initializer_list<int> entries) {
  std::array<int, 15> t{};
  std::copy(entries.begin(), entries.end(), t.begin());
  return t;
}

// Records 10 to 13 of the three WVU files hold the plain impressions in the
// order 14, 13, 12, 11.
const std::array<int, 15> kWvuSlotTable = Table({-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 12, 11, 10});

// Whether any two of the rectangles overlap; names the first pair that does.
std::string FirstOverlap(const std::vector<std::pair<std::string, QRect>>& rects) {
  for (size_t a = 0; a < rects.size(); ++a)
    for (size_t b = a + 1; b < rects.size(); ++b)
      if (rects[a].second.intersects(rects[b].second)) return rects[a].first + " / " + rects[b].first;
  return "";
}

// Prints and labels of a drawn view, as laid out (hidden labels left out).
std::vector<std::pair<std::string, QRect>> PrintsAndLabels(const HandView& view) {
  std::vector<std::pair<std::string, QRect>> rects;
  for (int s = 1; s <= kHandSlotCount; ++s) {
    rects.emplace_back("print " + std::to_string(s), view.Slot(s)->geometry());
    if (!view.SlotLabel(s)->isHidden()) rects.emplace_back("label " + std::to_string(s), view.SlotLabel(s)->geometry());
  }
  if (!view.UnslottedLine()->isHidden()) rects.emplace_back("unslotted", view.UnslottedLine()->geometry());
  return rects;
}

TEST_F(HandViewTest, SlotsSitInCellsWithTheirLabelsBelowThePrints) {
  Load("type_3_wvu.an2");
  HandView view(3);
  view.DrawBitmapsOnForm();
  view.SetViewType(1);
  const struct {
    int slot;
    const char* name;
  } names[] = {
      {1, "Right thumb"}, {2, "Right index finger"}, {3, "Right middle finger"}, {4, "Right ring finger"},
      {5, "Right little finger"}, {6, "Left thumb"}, {7, "Left index finger"}, {8, "Left middle finger"},
      {9, "Left ring finger"}, {10, "Left little finger"}, {11, "Plain right thumb"}, {12, "Plain left thumb"},
      {13, "Plain right four fingers"}, {14, "Plain left four fingers"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.slot);
    // Every WVU print is a live-scan rolled or plain impression (IMP 1).
    EXPECT_EQ(view.SlotLabel(n.slot)->text().section('\n', 0, 0), n.name);
    EXPECT_EQ(view.SlotLabel(n.slot)->text().section('\n', 1, 1), "Live-scan rolled");
    EXPECT_FALSE(view.SlotLabel(n.slot)->wordWrap());
    // The label is below its print, as wide as the print's box.
    EXPECT_GE(view.SlotLabel(n.slot)->y(), view.Slot(n.slot)->geometry().bottom());
  }
  // The rolled prints left to right as on a card, the plain ones below them.
  const int rolled[] = {10, 9, 8, 7, 6, 1, 2, 3, 4, 5};
  for (int c = 1; c < 10; ++c) EXPECT_LT(view.Slot(rolled[c - 1])->x(), view.Slot(rolled[c])->x()) << c;
  const int plain[] = {14, 12, 15, 11, 13};
  for (int c = 0; c < 5; ++c) {
    EXPECT_GT(view.Slot(plain[c])->y(), view.SlotLabel(1)->geometry().bottom()) << plain[c];
    if (c) EXPECT_LT(view.Slot(plain[c - 1])->x(), view.Slot(plain[c])->x()) << c;
  }
  EXPECT_EQ(FirstOverlap(PrintsAndLabels(view)), "");
  // The hands lie behind the prints of their side.
  for (int s = 1; s <= 10; ++s)
    EXPECT_TRUE((s <= 5 ? view.RightHandImage() : view.LeftHandImage())->geometry().contains(view.Slot(s)->geometry())) << s;
}

// The view follows its size: the prints grow and shrink with it, and at
// every size neither a print nor a label lies on another.
TEST_F(HandViewTest, TheLayoutScalesWithoutOverlaps) {
  Load("type4-slaps.an2k");
  AddRecord(4, "0", "500", "600");
  HandView view(4);
  view.DrawBitmapsOnForm();
  int lastSide = 0;
  for (const QSize size : {QSize(420, 300), QSize(800, 520), QSize(1100, 640), QSize(1900, 980)}) {
    for (int viewType : {0, 1}) {
      SCOPED_TRACE(std::to_string(size.width()) + " view " + std::to_string(viewType));
      view.resize(size);
      view.SetViewType(viewType);
      EXPECT_EQ(FirstOverlap(PrintsAndLabels(view)), "");
      for (int s = 1; s <= kHandSlotCount; ++s) EXPECT_TRUE(view.rect().contains(view.Slot(s)->geometry())) << s;
      EXPECT_TRUE(view.rect().contains(view.UnslottedLine()->geometry()));
      if (viewType == 0) {
        EXPECT_GT(view.Geometry().side, lastSide);
        lastSide = view.Geometry().side;
      }
    }
  }
  EXPECT_GT(lastSide, 150);
}

TEST_F(HandViewTest, FourteenPrintFilesFillEverySlotAtItsAspectRatio) {
  const struct {
    const char* file;
    int type;
    QSize rolled, plainThumb, plainFour;  // slots 1-10, 11-12, 13-14
    const char* rolledSize;
  } cases[] = {
      // 400 x 375, 200 x 388 and 800 x 475 pixels; the four-finger slaps in
      // their 208 x 100 boxes.
      {"type_3_wvu.an2", 3, {100, 93}, {51, 100}, {168, 100}, "400x375"},
      {"type_5_wvu.an2", 5, {100, 93}, {51, 100}, {168, 100}, "400x375"},
      // 800 x 750, 400 x 776 and 1600 x 950 pixels.
      {"type_6_wvu.an2", 6, {100, 93}, {51, 100}, {168, 100}, "800x750"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Load(c.file);
    HandView view(c.type);
    view.DrawBitmapsOnForm();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(index_pointers_to_fingerprint_images[static_cast<size_t>(c.type - 3)], kWvuSlotTable);
    for (int s = 1; s <= 14; ++s) {
      SCOPED_TRACE(s);
      const QSize expected = s <= 10 ? c.rolled : s <= 12 ? c.plainThumb : c.plainFour;
      EXPECT_EQ(view.Slot(s)->size(), expected);
      const NistRecord& r = *NistType(c.type)->list[static_cast<size_t>(kWvuSlotTable[s])];
      EXPECT_EQ(view.Slot(s)->Bitmap(), RecordImage(r));
      EXPECT_FALSE(view.Slot(s)->Bitmap().isNull());
    }
    EXPECT_EQ(view.SlotLabel(1)->text(), QString("Right thumb\nLive-scan rolled\n") + c.rolledSize);
  }
}

TEST_F(HandViewTest, SlotsAreSizedByTheirRecordsAspectRatio) {
  const struct {
    const char *hll, *vll;
    QSize size;
  } cases[] = {
      {"800", "750", {100, 93}},     // 100 / 1.0667 = 93.75
      {"500", "600", {83, 100}},
      {"750", "750", {100, 100}},
      {"1600", "950", {100, 59}},
      {"800", "0", {100, 100}},      // VLL 0
      {"800.0", "750", {100, 93}},   // decimal numbers are numbers
      {"abc", "750", {100, 100}},    // not numbers (XML records)
      {"800", "", {100, 100}},
      {"800", "7.5e2", {100, 100}},
      {"0", "750", {100, 100}},      // no line length at all
      {"-800", "750", {100, 100}},
      {"65535", "1", {100, 1}},      // never thinner than a pixel
      {"1", "65535", {1, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hll) + " x " + c.vll);
    EXPECT_EQ(FingerSlotSize(c.hll, c.vll), c.size);
  }
}

TEST_F(HandViewTest, RecordsOutsideTheFourteenPositionsAndSharedSlots) {
  AddRecord(4, "0", "500", "600");   // 0: no slot
  AddRecord(4, "15", "500", "600");  // 1: no slot
  AddRecord(4, "7", "500", "600");   // 2: replaced by 3
  AddRecord(4, "7", "800", "750");   // 3
  AddRecord(4, "x", "800", "750");   // 4: not a number, no slot
  AddRecord(4, "2", "500", "600");   // 5
  HandView view(4);
  view.DrawBitmapsOnForm();
  EXPECT_EQ(index_pointers_to_fingerprint_images[1], Table({-1, -1, 5, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1}));
  // Position 15, both thumbs, has its own slot.
  EXPECT_EQ(view.RecordIndexOfSlot(15), 1);
  auto box = [&view](int s) { return view.Geometry().box[static_cast<size_t>(s)].size(); };
  EXPECT_EQ(view.Slot(7)->size(), FingerSlotSizeIn("800", "750", box(7)));
  EXPECT_EQ(view.Slot(7)->Bitmap(), RecordImage(*list_type4_high_resolution_grayscale_fingerprint_image[3]));
  EXPECT_EQ(view.Slot(2)->size(), FingerSlotSizeIn("500", "600", box(2)));
  // Empty slots keep the placeholder and their finger names.
  EXPECT_EQ(view.Slot(1)->Bitmap(), view.EmptyFingerBitmap());
  EXPECT_EQ(view.Slot(1)->size(), box(1));
  EXPECT_EQ(view.SlotLabel(1)->text(), "Right thumb");
  EXPECT_TRUE(messages.empty());
  // Those without a slot are named under the hands, never left out.
  EXPECT_EQ(view.UnslottedRecords(), (std::vector<int>{0, 4}));
  EXPECT_EQ(view.UnslottedLine()->text(), "2 prints without a finger slot: IDC 1, IDC 5");
  EXPECT_FALSE(view.UnslottedLine()->isHidden());
  view.SetViewType(2);
  EXPECT_TRUE(view.UnslottedLine()->isHidden());

  // A click on slot 7 selects the record drawn there.
  QSignalSpy clicked(&view, &HandView::slotClicked);
  view.show();
  QTest::mouseClick(view.Slot(7), Qt::LeftButton);
  ASSERT_EQ(clicked.size(), 1);
  EXPECT_EQ(clicked[0][0].toInt(), 7);
  EXPECT_EQ(clicked[0][1].toInt(), 3);
  EXPECT_EQ(number_of_current_image, 3);
}

TEST_F(HandViewTest, MoreThanFourteenRecordsAreReportedOncePerDrawingAndStillPlaced) {
  for (int i = 1; i <= 15; ++i) AddRecord(4, std::to_string(i <= 14 ? i : 3), "800", "750");
  AddRecord(6, "1", "800", "750");
  HandView view4(4);
  view4.DrawBitmapsOnForm();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error: list_type4_high_resolution_grayscale_fingerprint_image->Count = 15");
  EXPECT_EQ(index_pointers_to_fingerprint_images[1][3], 14);  // the last record with position 3
  EXPECT_EQ(index_pointers_to_fingerprint_images[1][14], 13);
  view4.DrawBitmapsOnForm();
  EXPECT_EQ(messages.size(), 2u);

  // The Type-6 page names its own list and keeps its own table.
  for (int i = 0; i < 14; ++i) AddRecord(6, "2", "800", "750");
  messages.clear();
  HandView view6(6);
  view6.DrawBitmapsOnForm();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error: list_type6_high_resolution_binary_fingerprint_image->Count = 15");
  EXPECT_EQ(index_pointers_to_fingerprint_images[3][1], 0);
  EXPECT_EQ(index_pointers_to_fingerprint_images[3][2], 14);
  EXPECT_EQ(index_pointers_to_fingerprint_images[1][1], 0);
  EXPECT_EQ(index_pointers_to_fingerprint_images[1][2], 1);
}

TEST_F(HandViewTest, TheTypeEntriesDrawOnlyAViewOfTheirOwnType) {
  Load("type_6_wvu.an2");
  HandView view(6);
  DrawType4BitmapsOnForm(view);
  EXPECT_EQ(view.RecordIndexOfSlot(1), -1);
  DrawType6BitmapsOnForm(view);
  EXPECT_EQ(view.RecordIndexOfSlot(1), 0);
}

TEST_F(HandViewTest, ANewTransactionEmptiesTheSlotsOfTheOldOne) {
  Load("type_6_wvu.an2");
  HandView view(6);
  view.DrawBitmapsOnForm();
  // At its designed size the one-finger boxes are 100 x 100, the slaps' 208 x 100.
  ASSERT_EQ(view.Geometry().box[13].size(), QSize(208, 100));
  const NistRecord& slap = *NistType(6)->list[11];
  ASSERT_EQ(view.Slot(13)->size(), FingerSlotSizeIn(slap.HLL, slap.VLL, QSize(208, 100)));
  ASSERT_EQ(view.Slot(13)->height(), 100);
  AllNistHasChanged(1);
  clearNist();
  AddRecord(6, "1", "500", "600");
  view.DrawBitmapsOnForm();
  EXPECT_EQ(view.RecordIndexOfSlot(13), -1);
  EXPECT_EQ(view.Slot(13)->size(), QSize(208, 100));
  EXPECT_EQ(view.Slot(13)->Bitmap(), view.EmptyFingerBitmap());
  EXPECT_EQ(view.SlotLabel(13)->text(), "Plain right four fingers");
  EXPECT_EQ(view.Slot(1)->size(), QSize(83, 100));

  view.ClearSlots();
  EXPECT_EQ(index_pointers_to_fingerprint_images[3], Table({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(view.Slot(1)->size(), QSize(100, 100));
}

TEST_F(HandViewTest, ViewTypesShowTheirPartsOfTheHandView) {
  Load("type_3_wvu.an2");
  HandView view(3);
  view.DrawBitmapsOnForm();
  const struct {
    int viewType;
    bool hands, labels, fingerSlots, records;
  } cases[] = {
      {0, true, false, true, false},
      {1, true, true, true, false},
      {2, false, false, false, true},
      {0, true, false, true, false},  // back to 0 hides the labels again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.viewType);
    view.SetViewType(c.viewType);
    EXPECT_EQ(view.ViewType(), c.viewType);
    EXPECT_EQ(VisibilityForViewType(c.viewType).recordControls, c.records);
    EXPECT_EQ(!view.LeftHandImage()->isHidden(), c.hands);
    EXPECT_EQ(!view.RightHandImage()->isHidden(), c.hands);
    for (int s = 1; s <= 14; ++s) {
      EXPECT_EQ(!view.SlotLabel(s)->isHidden(), c.labels) << s;
      EXPECT_EQ(!view.Slot(s)->isHidden(), c.fingerSlots) << s;
    }
  }
  // Drawing keeps the view's visibility.
  view.SetViewType(1);
  view.DrawBitmapsOnForm();
  EXPECT_FALSE(view.SlotLabel(5)->isHidden());
  view.SetViewType(7);
  EXPECT_EQ(view.ViewType(), 0);
}

TEST_F(HandViewTest, PressingAnEmptySlotRemembersItAndClearsTheCurrentImage) {
  AddRecord(4, "1", "800", "750");
  HandView view(4);
  view.DrawBitmapsOnForm();
  view.show();
  QSignalSpy pressed(&view, &HandView::slotPressed);
  QSignalSpy clicked(&view, &HandView::slotClicked);

  QTest::mousePress(view.Slot(1), Qt::RightButton);
  EXPECT_EQ(number_of_current_image, 0);
  EXPECT_EQ(view.PressedSlot(), 1);
  QTest::mouseRelease(view.Slot(1), Qt::RightButton);
  EXPECT_EQ(clicked.size(), 0);  // only the left button clicks

  QTest::mouseClick(view.Slot(9), Qt::LeftButton);
  EXPECT_EQ(number_of_current_image, -1);
  EXPECT_EQ(view.PressedSlot(), 9);
  EXPECT_EQ(clicked.size(), 0);  // an empty slot opens nothing
  ASSERT_EQ(pressed.size(), 2);
  EXPECT_EQ(pressed[1][0].toInt(), 9);
  EXPECT_EQ(pressed[1][1].toInt(), -1);
}

TEST_F(HandViewTest, PlaceholderAndHandPictures) {
  const QImage empty = MakeEmptyFingerBitmap();
  EXPECT_EQ(empty.size(), QSize(100, 100));
  EXPECT_EQ(empty.pixelColor(0, 0).alpha(), 0);
  int green = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (empty.pixel(x, y) == qRgba(0, 128, 0, 255)) ++green;
  EXPECT_GT(green, 20);  // the word "Empty"

  const QImage right = MakeHandPicture(false);
  const QImage left = MakeHandPicture(true);
  ASSERT_EQ(right.size(), QSize(305, 385));
  EXPECT_EQ(left, right.mirrored(true, false));
}

}  // namespace
