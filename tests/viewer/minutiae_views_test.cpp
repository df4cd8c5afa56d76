// Minutiae in the viewer: the Type-9 table from a sample, sorting, the
// overlay on the Type-9 print and its highlight, the text when there is no
// print, the "Show minutiae" toggle of an image page and of the zoom window.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>

#include "fit_image_view.h"
#include "image_dispatcher.h"
#include "main_nist_form.h"
#include "minutiae_views.h"
#include "record_page.h"
#include "viewer_test_support.h"
#include "zoom_window.h"

using namespace viewer_test;

namespace {

// Each test starts and ends with the stored settings removed, so a page or toggle state saved by
// one test cannot leak into the next; TearDown also deletes any zoom window a test opened before
// the settings go.
class MinutiaeViewsTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveSettings(); }
  void TearDown() override {
    if (ZoomWindow* w = CurrentZoomWindow()) delete w;
    RemoveSettings();
  }
};

// Gray print pixels have equal channels, so only overlay colour passes: (120,120,120) fails, while
// (200,60,60) passes because |200-60| = 140 > 40.
bool Coloured(QRgb c) { return std::abs(qRed(c) - qGreen(c)) > 40 || std::abs(qGreen(c) - qBlue(c)) > 40; }
// Accepts strong red and green with little blue, e.g. (230,200,40), which the ordinary overlay
// colour is expected not to reach.
bool Highlight(QRgb c) { return qRed(c) > 200 && qGreen(c) > 180 && qBlue(c) < 90; }

// Pixels of `image` within `radius` of `at` that pass `test`.
int Count(const QImage& image, QPointF at, int radius, bool (*test)(QRgb)) {
  // Scans a square of side 2*radius+1 rather than a circle (11 x 11 = 121 pixels for radius 5);
  // coordinates are truncated to int, and image.valid drops pixels outside the image, so near an
  // edge fewer pixels are tested.
  int n = 0;
  for (int y = static_cast<int>(at.y()) - radius; y <= static_cast<int>(at.y()) + radius; ++y)
    for (int x = static_cast<int>(at.x()) - radius; x <= static_cast<int>(at.x()) + radius; ++x)
      if (image.valid(x, y) && test(image.pixel(x, y))) ++n;
  return n;
}

// Where an image point lands in a fitting viewer.
QPointF InView(const FitImageView* view, double x, double y) {
  // Scales the image coordinate by fitted size over bitmap size, then adds the fitted rect's
  // origin: with a 191-wide bitmap fitted 382 wide at x 10, image x 26 lands at 10 + 26*382/191 =
  // 62.
  const QRect r = view->FittedRect();
  return {r.x() + x * r.width() / view->Bitmap().width(), r.y() + y * r.height() / view->Bitmap().height()};
}

}  // namespace

// The table's model may be a sorting proxy, so rows and columns are read through what the view
// shows, not the source model.
TEST_F(MinutiaeViewsTest, Type9PageListsTheMinutiaeSortably) {
  VAZI_REQUIRE_CORPUS("type9-13.an2k");
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type9-13.an2k")));
  MinutiaePanel* panel = form.RecordPageOf(9)->Minutiae();
  ASSERT_NE(panel, nullptr);
  QAbstractItemModel* shown = panel->Table()->model();
  // The 28 rows match the "28 points" the summary reports below.
  ASSERT_EQ(shown->rowCount(), 28);
  ASSERT_EQ(shown->columnCount(), MinutiaeTableModel::kColumns);
  EXPECT_EQ(shown->headerData(MinutiaeTableModel::kTheta, Qt::Horizontal).toString(), "Theta");
  // First minutia: 0132/0714/248, A, quality 0, ridge counts "2,1 0,0 …".
  EXPECT_EQ(shown->index(0, MinutiaeTableModel::kIndex).data().toInt(), 1);
  EXPECT_EQ(shown->index(0, MinutiaeTableModel::kX).data().toString(), "26.0");
  EXPECT_EQ(shown->index(0, MinutiaeTableModel::kTheta).data().toString(), "248.0");
  EXPECT_EQ(shown->index(0, MinutiaeTableModel::kKind).data().toString(), "A ending");
  EXPECT_EQ(shown->index(0, MinutiaeTableModel::kQuality).data().toString(), "0");
  EXPECT_TRUE(shown->index(0, MinutiaeTableModel::kRidgeCounts).data().toString().startsWith("2,1 0,0"));
  EXPECT_TRUE(panel->Summary()->text().startsWith("Minutiae: standard, field 9.012, 28 points"));
  // This sample codes no cores or deltas, and the label says so instead of staying empty.
  EXPECT_EQ(panel->SingularPoints()->text(), "Cores: none\nDeltas: none");

  // Sorting by Y compares numbers, not texts ("55.4" before "126.3").
  panel->Table()->sortByColumn(MinutiaeTableModel::kY, Qt::AscendingOrder);
  // Starting below any coordinate lets the first row pass; Qt::UserRole carries the number, so the
  // order is checked on values and not on the displayed text.
  double last = -1;
  for (int r = 0; r < shown->rowCount(); ++r) {
    const double y = shown->index(r, MinutiaeTableModel::kY).data(Qt::UserRole).toDouble();
    EXPECT_GE(y, last);
    last = y;
  }
}

TEST_F(MinutiaeViewsTest, OverlayOnTheType9PrintAndSelectionHighlights) {
  VAZI_REQUIRE_CORPUS("type9-13.an2k");
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type9-13.an2k")));
  RecordPage* page = form.RecordPageOf(9);
  FitImageView* view = page->Image();
  ASSERT_EQ(view->Bitmap().size(), QSize(191, 357));  // the Type-13 latent
  EXPECT_TRUE(page->MinutiaePrint()->NoImageLabel()->isHidden());
  MinutiaePanel* panel = page->Minutiae();
  // The first point of the chosen minutiae set, mapped into view coordinates so the grabbed widget
  // can be probed around it.
  const minutiae::Minutia& first = panel->Minutiae().Chosen()->points[0];
  const QPointF at = InView(view, first.x, first.y);

  // The bitmap scaled to the fitted size without any overlay; it has its own origin at 0,0, hence
  // the offset by the fitted rect's top-left below.
  const QImage plain = view->Bitmap().scaled(view->FittedRect().size());
  const QImage drawn = view->grab().toImage();
  // The print is gray: colour near the minutia is the overlay.
  EXPECT_GT(Count(drawn, at, 5, Coloured), 4);
  // Before any row is selected, nothing in the wider 12-pixel square has the highlight colour.
  EXPECT_EQ(Count(drawn, at, 12, Highlight), 0);
  // The bare picture has no colour at the same spot, so the colour found in the grab comes from
  // the overlay.
  EXPECT_EQ(Count(plain, at - view->FittedRect().topLeft(), 5, Coloured), 0);

  // Unsorted, row 0 is minutia 0, so selecting it must highlight that point in the view.
  panel->Table()->selectRow(0);
  EXPECT_EQ(panel->HighlightedPoint(), 0);
  EXPECT_GT(Count(view->grab().toImage(), at, 12, Highlight), 4);

  // After sorting, the selected row still names its own minutia.
  panel->Table()->sortByColumn(MinutiaeTableModel::kX, Qt::DescendingOrder);
  panel->Table()->selectRow(0);
  // The view's model is the sort proxy; mapToSource turns the selected view row back into the
  // minutia's own index.
  const auto* proxy = qobject_cast<QSortFilterProxyModel*>(panel->Table()->model());
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(panel->HighlightedPoint(), proxy->mapToSource(proxy->index(0, 0)).row());
  // In this sample, sorting by X descending moves another minutia to the top, so this shows the
  // mapping is really used.
  EXPECT_NE(panel->HighlightedPoint(), 0);
}

TEST_F(MinutiaeViewsTest, NoImageRecordIsSaidPlainly) {
  VAZI_REQUIRE_CORPUS("valid1.14.an2");
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("valid1.14.an2")));
  RecordPage* page = form.RecordPageOf(9);
  QLabel* label = page->MinutiaePrint()->NoImageLabel();
  // The label names the IDC the Type-9 record refers to, which no image record in this transaction
  // carries.
  EXPECT_EQ(label->text(), "No image record with IDC 02 in this transaction");
  EXPECT_FALSE(label->isHidden());
  EXPECT_TRUE(page->Image()->IsEmpty());
  // The minutiae are listed all the same, in the coding's own units.
  EXPECT_EQ(page->Minutiae()->Table()->model()->rowCount(), 1);
  EXPECT_EQ(page->Minutiae()->SingularPoints()->text(), "Cores: (2500.0, 2500.0)\nDeltas: (2500.0, 2500.0)");
  // The Type-4 print has no minutiae: its toggle is there but disabled.
  form.SetActivePage(form.RecordPageOf(4));
  // The pictures for a newly active page are waited for before its toggle is inspected.
  ASSERT_TRUE(form.WaitForPictures());
  QCheckBox* toggle = form.RecordPageOf(4)->ShowMinutiae()->CheckBox();
  // Visible but disabled: the toggle is offered on every print page, and it is enabled only where
  // minutiae exist.
  EXPECT_FALSE(toggle->isHidden());
  EXPECT_FALSE(toggle->isEnabled());
}

TEST_F(MinutiaeViewsTest, ShowMinutiaeOnTheImagePageAndInTheZoomWindow) {
  VAZI_REQUIRE_CORPUS("type9-13.an2k");
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type9-13.an2k")));
  RecordPage* page = form.RecordPageOf(13);
  form.SetActivePage(page);
  ASSERT_TRUE(form.WaitForPictures());
  QCheckBox* toggle = page->ShowMinutiae()->CheckBox();
  ASSERT_TRUE(toggle->isEnabled());
  EXPECT_EQ(toggle->text(), "Show minutiae");
  FitImageView* view = page->Image();
  // The first point of the first minutiae set the toggle knows for this print.
  const minutiae::Minutia& first = page->ShowMinutiae()->Sets().at(0).Chosen()->points[0];
  const QPointF at = InView(view, first.x, first.y);
  // Unchecked, the picture around the point stays gray; checking and then unchecking must add the
  // overlay and take it away again.
  EXPECT_EQ(Count(view->grab().toImage(), at, 5, Coloured), 0);
  toggle->setChecked(true);
  EXPECT_GT(Count(view->grab().toImage(), at, 5, Coloured), 4);
  toggle->setChecked(false);
  EXPECT_EQ(Count(view->grab().toImage(), at, 5, Coloured), 0);

  const NistRecord& latent = *list_type13_latent_image.at(0);
  // Opens the latent (record type 13, index 0) in the zoom window, with an empty last argument.
  ZoomWindow* zoom = ShowInZoomWindow(RecordImage(latent), 13, 0, "");
  ASSERT_NE(zoom, nullptr);
  QAction* show = zoom->ShowMinutiaeAction();
  ASSERT_TRUE(show->isEnabled());
  EXPECT_EQ(show->text(), "Show minutiae");
  const QPointF inCanvas(first.x, first.y);  // 1:1
  EXPECT_EQ(Count(zoom->Canvas()->grab().toImage(), inCanvas, 5, Coloured), 0);
  // Triggering the action draws the overlay on the canvas at the same 1:1 position.
  show->trigger();
  EXPECT_GT(Count(zoom->Canvas()->grab().toImage(), inCanvas, 5, Coloured), 4);
  // Another print without minutiae turns the action off.
  ShowInZoomWindow(RecordImage(latent), 4, 0, "other");
  // `show` still points to the action taken from the first call, so this passes only if that
  // action is disabled once the Type-4 print is shown.
  EXPECT_FALSE(show->isEnabled());
}
