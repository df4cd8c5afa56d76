// The fingerprint record pages with their hand views: filling from a sample
// transaction, the view types over the whole page, the Type-4 slot menu, the
// zoom on a click and the hand-over of Edit / Insert.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "fingerprint_page.h"
#include "main_nist_form.h"
#include "viewer_test_support.h"
#include "fit_image_view.h"
#include "image_dispatcher.h"
#include "nist_engine.h"
#include "record_page_factory.h"

namespace {

// Sample path under the compile-time corpus folder.
std::string Corpus(const char* name) { return std::string(VAZI_CORPUS_DIR) + "/" + name; }

// One recorded call of the page's zoom function: the bitmap, the record type and the record index.
struct ZoomCall {
  QImage bitmap;
  int type, index;
};

class FingerprintPageTest : public viewer_test::EngineTest {
 protected:
  // Reads a sample and fills a page the way the main window does.
  std::unique_ptr<FingerprintPage> Page(const char* file, int type) {
    if (file) {
      EXPECT_EQ(ReadBinaryNistFile(Corpus(file)), 1) << file;
    }
    auto page = std::make_unique<FingerprintPage>(type);
    page->resize(925, 674);
    // The zoom function records each call instead of showing a window.
    page->SetZoomFunction([this](const QImage& b, int t, int i) { zooms.push_back({b, t, i}); });
    // The images for the whole type are made after the IDC list and the fields of record 0 are
    // filled, and before AfterImagesCreated.
    page->FillIdcList();
    page->ShowRecordFields(0);
    CreateHBITMAPsForType(type);
    page->AfterImagesCreated();
    page->DrawRecordBitmap(0);
    page->SelectIdcEntry(0);
    page->show();
    return page;
  }
  static void ContextMenuOn(QWidget* slot) {
    // A right-click context-menu event at (5,5) inside the slot, sent straight to it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), slot->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(slot, &event);
  }
  std::vector<ZoomCall> zooms;
};

TEST_F(FingerprintPageTest, TheFactoryGivesTheFingerprintTypesAHandView) {
  // Only the Type-4 page gets Type4ImageActions; the other fingerprint types get slot actions
  // instead.
  for (int type : {3, 4, 5, 6, 14}) {
    std::unique_ptr<RecordPage> page(CreateRecordPage(type));
    auto* fingerprint = dynamic_cast<FingerprintPage*>(page.get());
    ASSERT_NE(fingerprint, nullptr) << type;
    EXPECT_EQ(fingerprint->Hands()->RecordType(), type);
    EXPECT_EQ(fingerprint->ImageActions() != nullptr, type == 4);
    EXPECT_EQ(fingerprint->SlotActions() != nullptr, type != 4);
    ASSERT_NE(fingerprint->ComboBox(), nullptr);
  }
  for (int type : {1, 2, 7, 9, 13}) {
    std::unique_ptr<RecordPage> page(CreateRecordPage(type));
    EXPECT_EQ(dynamic_cast<FingerprintPage*>(page.get()), nullptr) << type;
  }
}

TEST_F(FingerprintPageTest, SlapsFillTheirFourSlots) {
  auto page = Page("type4-slaps.an2k", 4);
  HandView* hands = page->Hands();
  // Slaps: 1608x1000 (14), 412x1000 (12), 392x1000 (11), 1572x1000 (13).
  std::array<int, 15> table;
  table.fill(-1);
  table[14] = 0;
  table[12] = 1;
  table[11] = 2;
  table[13] = 3;
  EXPECT_EQ(index_pointers_to_fingerprint_images[1], table);
  // box(s) is the slot's layout box. A filled slot's size comes from FingerSlotSizeIn, fitting the
  // record's width and height strings into that box.
  auto box = [hands](int s) { return hands->Geometry().box[static_cast<size_t>(s)].size(); };
  EXPECT_EQ(hands->Slot(14)->size(), FingerSlotSizeIn("1608", "1000", box(14)));
  EXPECT_EQ(hands->Slot(12)->size(), FingerSlotSizeIn("412", "1000", box(12)));
  EXPECT_EQ(hands->Slot(11)->size(), FingerSlotSizeIn("392", "1000", box(11)));
  EXPECT_EQ(hands->Slot(13)->size(), FingerSlotSizeIn("1572", "1000", box(13)));
  // The four-finger slaps get two columns.
  EXPECT_GT(box(14).width(), 2 * box(12).width());
  // An empty slot takes its whole box and shows the empty finger bitmap.
  EXPECT_EQ(hands->Slot(1)->size(), box(1));
  EXPECT_EQ(hands->Slot(1)->Bitmap(), hands->EmptyFingerBitmap());
  EXPECT_TRUE(messages.empty());

  // ClearPage empties the mapping, restores the box size and empties the IDC list.
  page->ClearPage();
  EXPECT_EQ(hands->RecordIndexOfSlot(14), -1);
  EXPECT_EQ(hands->Slot(14)->size(), box(14));
  EXPECT_EQ(page->ListBox()->count(), 0);
}

TEST_F(FingerprintPageTest, ViewTypesOverTheWholePage) {
  auto page = Page("type_6_wvu.an2", 6);
  const struct {
    int view;
    bool records, hands, labels;
  } cases[] = {{0, false, true, false}, {1, false, true, true}, {2, true, false, false}, {0, false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    page->ApplyViewType(c.view);
    EXPECT_EQ(page->IDCLabel()->isVisible(), c.records);
    EXPECT_EQ(page->ListBox()->isVisible(), c.records);
    EXPECT_EQ(page->StringGrid()->isVisible(), c.records);
    EXPECT_EQ(page->Image()->isVisible(), c.records);
    EXPECT_EQ(page->Hands()->LeftHandImage()->isVisible(), c.hands);
    EXPECT_EQ(page->Hands()->RightHandImage()->isVisible(), c.hands);
    EXPECT_EQ(page->Hands()->Slot(7)->isVisible(), c.hands);
    EXPECT_EQ(page->Hands()->SlotLabel(7)->isVisible(), c.labels);
    EXPECT_TRUE(page->ComboBox()->isVisible());
  }
  // In the IDC view a click on the list reaches the list, not a hidden slot.
  page->ApplyViewType(2);
  const QPoint inList = page->ListBox()->geometry().center();
  // Hidden slots lying over the list must not catch the click; childAt must find the list's
  // viewport.
  EXPECT_EQ(page->childAt(inList), page->ListBox()->viewport());
}

TEST_F(FingerprintPageTest, AClickOnAFilledSlotZoomsItsPrint) {
  auto page = Page("type_6_wvu.an2", 6);
  // In this sample slot 13 holds record 11. The zoom gets the full-size image, and
  // number_of_current_image follows the click.
  QTest::mouseClick(page->Hands()->Slot(13), Qt::LeftButton);
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_EQ(zooms[0].type, 6);
  EXPECT_EQ(zooms[0].index, 11);
  EXPECT_EQ(zooms[0].bitmap.size(), QSize(1600, 950));  // full size, not the slot's
  EXPECT_EQ(number_of_current_image, 11);

  page->ClearPage();
  // After ClearPage, a click on the now empty slot zooms nothing.
  QTest::mouseClick(page->Hands()->Slot(13), Qt::LeftButton);
  EXPECT_EQ(zooms.size(), 1u);
}

TEST_F(FingerprintPageTest, TheType4SlotMenuFollowsThePressedSlot) {
  auto page = Page("type4-slaps.an2k", 4);
  Type4ImageActions* actions = page->ImageActions();
  ASSERT_NE(actions, nullptr);
  QMenu* menu = actions->PopupMenu4Fingerprint;

  // An empty slot leaves no current image (-1) and turns Edit into Insert, with Copy and Delete
  // hidden.
  ContextMenuOn(page->Hands()->Slot(1));  // empty right thumb
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(number_of_current_image, -1);
  EXPECT_EQ(actions->MenuEditType4->text(), "Insert");
  EXPECT_FALSE(actions->MenuCopyType4->isVisible());
  EXPECT_FALSE(actions->MenuDeleteType4->isVisible());
  menu->hide();

  QSignalSpy handOver(page.get(), &FingerprintPage::fingerprintHandOver);
  // The Insert hand-over names no record (-1), takes the slot number as the finger position, and
  // carries the empty bitmap.
  actions->MenuEditType4->trigger();
  ASSERT_EQ(handOver.size(), 1);
  auto h = handOver[0][0].value<FingerprintHandOver>();
  EXPECT_EQ(h.recordIndex, -1);
  EXPECT_EQ(h.edit_fgp1, 1);
  EXPECT_EQ(h.previewBitmap, page->Hands()->EmptyFingerBitmap());

  // Slot 12 holds record 1. Delete is shown but disabled, and the hand-over carries IDC 2,
  // position 12 and width 412, matching the slap sizes above.
  ContextMenuOn(page->Hands()->Slot(12));  // plain left thumb, record 1
  EXPECT_EQ(number_of_current_image, 1);
  EXPECT_EQ(actions->MenuEditType4->text(), "Edit");
  EXPECT_TRUE(actions->MenuDeleteType4->isVisible());
  EXPECT_FALSE(actions->MenuDeleteType4->isEnabled());
  EXPECT_TRUE(actions->MenuCopyType4->isVisible());
  EXPECT_TRUE(actions->MenuSaveAsWSQType4->isVisible());
  EXPECT_TRUE(actions->MenuSaveAsBMPType4->isVisible());
  menu->hide();
  actions->MenuEditType4->trigger();
  ASSERT_EQ(handOver.size(), 2);
  h = handOver[1][0].value<FingerprintHandOver>();
  EXPECT_EQ(h.recordIndex, 1);
  EXPECT_EQ(h.edit_idc, 2);
  EXPECT_EQ(h.edit_fgp1, 12);
  EXPECT_EQ(h.edit_width, 412);
}

// The other pages' slots offer the menu of every image page, for the
// record in the slot; an empty slot offers nothing.
TEST_F(FingerprintPageTest, OtherFingerprintPagesOfferTheImageMenu) {
  // In this Type-3 sample slot 12 holds record 12. The menu targets that record; zoom and
  // save-original are enabled, while save-as-WSQ is hidden.
  auto page = Page("type_3_wvu.an2", 3);
  EXPECT_EQ(page->ImageActions(), nullptr);
  RecordImageActions* actions = page->SlotActions();
  ASSERT_NE(actions, nullptr);
  ContextMenuOn(page->Hands()->Slot(12));
  EXPECT_EQ(number_of_current_image, 12);
  EXPECT_EQ(actions->RecordType(), 3);
  EXPECT_EQ(actions->RecordIndex(), 12);
  EXPECT_TRUE(actions->Menu()->isVisible());
  EXPECT_TRUE(actions->ZoomAction()->isEnabled());
  EXPECT_TRUE(actions->SaveOriginalAction()->isEnabled());
  EXPECT_FALSE(actions->SaveWsqAction()->isVisible());  // raw gray, not WSQ
  actions->Menu()->hide();

  // With the slots cleared, a right-click on an empty slot opens no menu.
  page->Hands()->ClearSlots();
  ContextMenuOn(page->Hands()->Slot(1));
  EXPECT_FALSE(actions->Menu()->isVisible());
}

TEST_F(FingerprintPageTest, Type4AndType6PagesKeepTheirOwnSlots) {
  // One Type-4 print (position 10, 512x512) and one Type-6 print with
  // position 0, which belongs to no slot.
  ASSERT_EQ(ReadBinaryNistFile(Corpus("valid1.2.an2")), 1);
  // Both pages are filled from the same loaded transaction, and each reads only its own type.
  auto page4 = Page(nullptr, 4);
  auto page6 = Page(nullptr, 6);
  EXPECT_EQ(page4->Hands()->RecordIndexOfSlot(10), 0);
  // The Type-6 print with position 0 fills no slot, yet its IDC list still holds it.
  for (int s = 1; s <= 14; ++s) EXPECT_EQ(page6->Hands()->RecordIndexOfSlot(s), -1) << s;
  EXPECT_EQ(page6->ListBox()->count(), 1);  // still reachable in the IDC view

  // The Type-6 slot 10 is empty, so no zoom. The Type-4 slot 10 zooms record 0 at full size.
  QTest::mouseClick(page6->Hands()->Slot(10), Qt::LeftButton);
  EXPECT_TRUE(zooms.empty());
  QTest::mouseClick(page4->Hands()->Slot(10), Qt::LeftButton);
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_EQ(zooms[0].type, 4);
  EXPECT_EQ(zooms[0].index, 0);
  EXPECT_EQ(zooms[0].bitmap.size(), QSize(512, 512));
  EXPECT_EQ(number_of_current_image, 0);
}

// In the main window, with its start-up font pass over every label: the
// pictures keep their size and the labels their three lines.
TEST(FingerprintPageInWindow, HandsViewAfterOpeningAFile) {
  // With no stored settings the view type starts at 0, the hands view.
  viewer_test::RemoveSettings();
  viewer_test::MessageCatcher messages;
  TMainNISTForm form;
  form.resize(1000, 700);
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(viewer_test::Corpus("type_6_wvu.an2")));
  auto* page = dynamic_cast<FingerprintPage*>(form.RecordPageOf(6));
  ASSERT_NE(page, nullptr);
  form.SetActivePage(page);
  QApplication::processEvents();
  EXPECT_EQ(page->ComboBox()->currentIndex(), 0);  // no stored view: "Hands view"
  EXPECT_TRUE(page->Hands()->isVisible());
  EXPECT_FALSE(page->StringGrid()->isVisible());
  // Finger slots lie inside their hand pictures: slot 10 on the left hand, slot 1 on the right.
  EXPECT_TRUE(page->Hands()->LeftHandImage()->geometry().contains(page->Hands()->Slot(10)->geometry()));
  EXPECT_TRUE(page->Hands()->RightHandImage()->geometry().contains(page->Hands()->Slot(1)->geometry()));
  // In this sample slot 14 holds record 10. Its size is fitted from that record's HLL and VLL.
  EXPECT_EQ(page->Hands()->RecordIndexOfSlot(14), 10);
  const NistRecord& slap = *NistType(6)->list[10];
  EXPECT_EQ(page->Hands()->Slot(14)->size(), FingerSlotSizeIn(slap.HLL, slap.VLL, page->Hands()->Geometry().box[14].size()));

  page->ComboBox()->setCurrentIndex(1);
  // Changing the combo box also stores the Type-6 view type on the form.
  EXPECT_EQ(form.Type6ScreenViewType, 1);
  QLabel* label = page->Hands()->SlotLabel(1);
  EXPECT_TRUE(label->isVisible());
  // Each slot label is at least three lines tall and at least as wide as its slot.
  EXPECT_GE(label->height(), 3 * label->fontMetrics().lineSpacing());
  EXPECT_GE(label->width(), page->Hands()->Slot(1)->width());

  // View 2 swaps the hands for the field grid.
  page->ComboBox()->setCurrentIndex(2);
  EXPECT_TRUE(page->StringGrid()->isVisible());
  EXPECT_FALSE(page->Hands()->isVisible());
  EXPECT_TRUE(messages.shown.isEmpty());
}

}  // namespace
