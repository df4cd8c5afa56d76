// The transaction check in the viewer: the count in the status bar after an
// open, the Problems page, its filter and sorting, and going to a finding.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "main_nist_form.h"
#include "problems_page.h"
#include "record_page.h"
#include "viewer_test_support.h"

using namespace viewer_test;

namespace {

// Every test in this fixture starts and ends with the stored viewer settings removed, so a setting
// written by one test or earlier run cannot change the page layout or the check results of the
// next.
class ProblemsTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveSettings(); }
  void TearDown() override { RemoveSettings(); }
};

// Reads the display text of every row in one column from the table's own model, so the list
// follows the sorting and severity filter currently applied to the view, not the order of the
// underlying findings.
QStringList Column(const ProblemsPage* page, int column) {
  QStringList texts;
  const QAbstractItemModel* m = page->Table()->model();
  for (int row = 0; row < m->rowCount(); ++row) texts << m->index(row, column).data().toString();
  return texts;
}

// The view row of the first finding with this code (and field, if given).
int RowOf(const ProblemsPage* page, const char* code, const char* field = nullptr) {
  const QAbstractItemModel* m = page->Table()->model();
  // Scans view rows top to bottom and stops at the first match, so after a sort the row returned
  // can differ for the same code.
  for (int row = 0; row < m->rowCount(); ++row)
    if (m->index(row, ProblemsModel::kCode).data().toString() == QLatin1String(code) &&
        (!field || m->index(row, ProblemsModel::kField).data().toString() == QLatin1String(field)))
      return row;
  // -1 means no visible row has this code (and field), for example when its severity is filtered
  // out.
  return -1;
}

void DoubleClick(QTableView* table, int row) {
  // The message column is used as the click target, so the double-click lands inside a cell of the
  // row.
  const QModelIndex index = table->model()->index(row, ProblemsModel::kMessage);
  table->scrollTo(index);
  // The click point is taken after scrolling, because visualRect reports the cell's place in the
  // viewport and would be off screen for a row further down.
  const QPoint at = table->visualRect(index).center();
  // A double-click is a press and release, then a second press the view takes as the double-click.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// Checks that the error and warning count is shown after each open, stands alongside the open's
// own status message, and is cleared when an open fails.
TEST_F(ProblemsTest, StatusBarCountsAfterEveryOpenBesideTheNotices) {
  VAZI_REQUIRE_CORPUS("type9-13.an2k");
  VAZI_REQUIRE_CORPUS("All-Supported-Records-test-comp.xml");
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  // Before any file is opened there is nothing counted, so the label is empty.
  EXPECT_EQ(form.CheckStatusLabel->text(), QString());
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type9-13.an2k")));
  // WaitForPictures lets the image pass finish, since the count in the label is checked only after
  // it.
  ASSERT_TRUE(form.WaitForPictures(true));
  EXPECT_EQ(form.CheckStatusLabel->text(), QStringLiteral("1 errors, 1 warnings"));
  EXPECT_TRUE(form.CheckStatusLabel->isVisible());
  // The open's last notice still shows (the image pass's, after the XML
  // reader's); the count stands beside it.
  ASSERT_TRUE(form.OpenNISTFile(Corpus("All-Supported-Records-test-comp.xml")));
  // The second open replaces the first file's count; the status bar message checked next is the
  // last notice this open produced.
  ASSERT_TRUE(form.WaitForPictures(true));
  EXPECT_EQ(form.statusBar()->currentMessage(),
            QStringLiteral("Type-3 record #0 (IDC 01): labelled uncompressed 80 x 65, which needs 5200 bytes; the "
                           "record holds 114; shown as labelled"));
  EXPECT_EQ(form.CheckStatusLabel->text(), QStringLiteral("15 errors, 1 warnings"));
  // The open ran the check but leaves the page closed until it is asked for.
  EXPECT_FALSE(form.IsPageVisible(form.TabItemProblems));
  // A failed open returns false and empties the label, so the previous file's "15 errors, 1
  // warnings" does not stay on screen next to a file that was never loaded.
  EXPECT_FALSE(form.OpenNISTFile(Corpus("no-such-file.an2")));
  EXPECT_EQ(form.CheckStatusLabel->text(), QString());
}

TEST_F(ProblemsTest, MenuAndToolbarOpenThePageFilledForTheFile) {
  VAZI_REQUIRE_CORPUS("valid1.8.an2");
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  // The check action must be on the main toolbar as well as in the menu; the same action object
  // serves both.
  ASSERT_TRUE(form.MainToolBar->actions().contains(form.MenuCheckTransaction));
  ASSERT_TRUE(form.OpenNISTFile(Corpus("valid1.8.an2")));
  ASSERT_TRUE(form.WaitForPictures(true));
  EXPECT_EQ(form.CheckStatusLabel->text(), QStringLiteral("0 errors, 6 warnings"));
  // Triggering the action goes through the same path as the menu item or toolbar button and makes
  // the Problems page the active one.
  form.MenuCheckTransaction->trigger();
  ProblemsPage* page = form.TabItemProblems;
  ASSERT_EQ(form.ActivePage(), page);
  // The page's summary names the file and also counts notes, which the status bar label leaves
  // out: 0 errors and 6 warnings there, plus 2 notes here.
  EXPECT_EQ(page->Summary()->text(), QStringLiteral("valid1.8.an2: 0 errors, 6 warnings, 2 notes"));
  EXPECT_EQ(Column(page, ProblemsModel::kCode).count(QStringLiteral("GEOMETRY_MISMATCH")), 6);
  // The field argument picks one of the six GEOMETRY_MISMATCH rows, the one raised for field
  // 14.007.
  const int row = RowOf(page, "GEOMETRY_MISMATCH", "14.007");
  ASSERT_GE(row, 0);
  const QAbstractItemModel* m = page->Table()->model();
  EXPECT_EQ(m->index(row, ProblemsModel::kSeverity).data().toString(), QStringLiteral("Warning"));
  // The severity cell also carries an icon in its decoration role, not only the text.
  EXPECT_FALSE(m->index(row, ProblemsModel::kSeverity).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(m->index(row, ProblemsModel::kRecord).data().toString(), QStringLiteral("Type-14 #0 (IDC 01)"));
  // The code cell's tooltip gives the longer description of the finding code.
  EXPECT_EQ(m->index(row, ProblemsModel::kCode).data(Qt::ToolTipRole).toString(),
            QStringLiteral("HLL/VLL or bit depth differ from the decoded image"));
  EXPECT_EQ(m->index(row, ProblemsModel::kOffset).data().toString(), QStringLiteral("401"));
  EXPECT_EQ(m->index(row, ProblemsModel::kMessage).data().toString(),
            QStringLiteral("14.007 says 1000 pixels, but the decoded image's height is 976"));
  // Closing returns to the page the check was asked from.
  page->closeRequested();
  // Calling the closeRequested signal directly emits it, as the page's own close control would,
  // and the form then hides the Problems page.
  EXPECT_FALSE(form.IsPageVisible(page));
}

// Runs the check without showing the form, then checks the file order of the findings, sorting by
// two columns, and the three severity check boxes acting together as a filter.
TEST_F(ProblemsTest, FilterBySeverityAndSortByColumn) {
  VAZI_REQUIRE_CORPUS("type9-13.an2k");
  MessageCatcher messages;
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type9-13.an2k")));
  form.MenuCheckTransactionClick();
  ProblemsPage* page = form.TabItemProblems;
  // File order: the version, the doubled Type-2 field, the stray tag, then
  // three Type-13 fields the file's version 0300 does not define.
  EXPECT_EQ(Column(page, ProblemsModel::kCode),
            (QStringList{"VERSION", "REPEATED_FIELD", "FOREIGN_TAG", "VERSION", "VERSION", "VERSION"}));
  // Sorting by severity puts Error before Warning before Information, which is not alphabetical
  // order, so the sort goes by rank rather than by the cell text.
  page->Table()->sortByColumn(ProblemsModel::kSeverity, Qt::AscendingOrder);
  EXPECT_EQ(Column(page, ProblemsModel::kSeverity).mid(0, 3), (QStringList{"Error", "Warning", "Information"}));
  // The descending offset sort replaces the severity sort; the filter steps below keep this order.
  page->Table()->sortByColumn(ProblemsModel::kOffset, Qt::DescendingOrder);
  EXPECT_EQ(Column(page, ProblemsModel::kOffset), (QStringList{"2885", "2778", "2759", "244", "199", "16"}));
  page->ShowWarnings()->setChecked(false);
  page->ShowInfos()->setChecked(false);
  // With warnings and information hidden, only the single error, the stray tag, is left.
  EXPECT_EQ(Column(page, ProblemsModel::kCode), QStringList{"FOREIGN_TAG"});
  page->ShowErrors()->setChecked(false);
  // With all three boxes cleared, the view has no rows at all.
  EXPECT_EQ(page->Table()->model()->rowCount(), 0);
  page->ShowInfos()->setChecked(true);
  // Turning information back on brings back only the four VERSION findings; the warning stays
  // hidden because its box is still cleared.
  EXPECT_EQ(Column(page, ProblemsModel::kCode), (QStringList{"VERSION", "VERSION", "VERSION", "VERSION"}));
}

TEST_F(ProblemsTest, DoubleClickGoesToTheRecordAndSelectsTheFieldRow) {
  VAZI_REQUIRE_CORPUS("valid1.8.an2");
  VAZI_REQUIRE_CORPUS("type9-13.an2k");
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("valid1.8.an2")));
  ASSERT_TRUE(form.WaitForPictures(true));
  form.MenuCheckTransactionClick();
  ProblemsPage* page = form.TabItemProblems;
  // The third Type-14 record's VLL.
  int row = -1;
  // FindingAt maps a view row to its finding, so the search works on the finding's record index
  // and field number rather than on the cell text; index 2 is the third record, counting from
  // zero.
  for (int r = 0; r < page->Table()->model()->rowCount(); ++r) {
    const nist_check::Finding* f = page->FindingAt(r);
    if (f->code == "GEOMETRY_MISMATCH" && f->index == 2 && f->fieldNumber == 7) row = r;
  }
  ASSERT_GE(row, 0);
  // The double-click switches to the Type-14 record page, selects the finding's record in the IDC
  // list and moves the grid to the field's row.
  DoubleClick(page->Table(), row);
  RecordPage* t14 = form.RecordPageOf(14);
  ASSERT_EQ(form.ActivePage(), t14);
  EXPECT_EQ(t14->SelectedIdcRow(), 2);
  EXPECT_EQ(t14->StringGrid()->currentIndex().row(), 6);  // page row 6 is field 7
  // Column 1 of grid row 6 holds the value of field 7 in that record.
  EXPECT_EQ(t14->StringGrid()->model()->index(6, 1).data().toString(), QStringLiteral("900"));
  // The Problems page stays open to come back to; a stray tag goes to its row.
  EXPECT_TRUE(form.IsPageVisible(page));
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type9-13.an2k")));
  form.MenuCheckTransactionClick();
  // A FOREIGN_TAG finding leads to the Type-9 page, to the grid row where the stray tag is listed.
  DoubleClick(page->Table(), RowOf(page, "FOREIGN_TAG"));
  RecordPage* t9 = form.RecordPageOf(9);
  ASSERT_EQ(form.ActivePage(), t9);
  EXPECT_EQ(t9->StringGrid()->currentIndex().row(), 4);
}

// A Type-5 finding must switch the record page from its picture view to the field grid so the
// field row can be selected.
TEST_F(ProblemsTest, FingerprintFindingShowsTheGridInsteadOfTheHands) {
  VAZI_REQUIRE_CORPUS("type_5_wvu.an2");
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type_5_wvu.an2")));
  form.MenuCheckTransactionClick();
  ProblemsPage* page = form.TabItemProblems;
  // This file gives 14 COMPRESSION_MISMATCH findings; only the type and field of the first are
  // used.
  EXPECT_EQ(Column(page, ProblemsModel::kCode).count(QStringLiteral("COMPRESSION_MISMATCH")), 14);
  const nist_check::Finding* f = page->FindingAt(RowOf(page, "COMPRESSION_MISMATCH"));
  ASSERT_TRUE(f);
  // GoToFinding is called with record index 3 instead of the finding's own index, so the page has
  // to select that record's row.
  form.GoToFinding(*f->type, 3, *f->fieldNumber);
  RecordPage* t5 = form.RecordPageOf(5);
  ASSERT_EQ(form.ActivePage(), t5);
  // After GoToFinding, Type5ScreenViewType is 2 and the grid is visible, as the next line
  // requires.
  EXPECT_EQ(form.Type5ScreenViewType, 2);
  EXPECT_TRUE(t5->StringGrid()->isVisible());
  EXPECT_EQ(t5->SelectedIdcRow(), 3);
  // Grid row 7 holds field 5.008, because rows count from zero and field numbers from one.
  EXPECT_EQ(t5->StringGrid()->currentIndex().row(), 7);  // 5.008 GCA
}
