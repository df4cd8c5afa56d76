// Record pages that follow the window (splitters kept in the settings file),
// the selected field read in place below the grid, "Only fields present",
// and side pages: unclipped labels and the caption after leaving them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "about_page.h"
#include "batch_extractor_page.h"
#include "field_detail_pane.h"
#include "field_grid_model.h"
#include "fingerprint_page.h"
#include "fit_image_view.h"
#include "insert_image_page.h"
#include "insert_record_page.h"
#include "main_nist_form.h"
#include "minutiae_views.h"
#include "problems_page.h"
#include "record_page.h"
#include "text_field_page.h"
#include "viewer_test_support.h"
#include "viewer_transactions.h"

using namespace viewer_test;

namespace {

// ASCII record separator (0x1E) and unit separator (0x1F), used to build values with real
// separators in the split cases.
const QChar RS(0x1E), US(0x1F);

// Settings are removed before and after each test, so splitter positions, view types or the filter
// stored by one test never reach another.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveSettings(); }
  void TearDown() override { RemoveSettings(); }
};

// The window at a size, shown, with a file open (its pictures arrive from the
// background decode: waited for, bounded).
void OpenAt(TMainNISTForm& form, QSize size, const char* sample) {
  // The size is set before showing, and one processEvents pass lets queued work run after the file
  // opens.
  form.resize(size);
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus(sample)));
  QApplication::processEvents();
}

// Maps the widget's top-left corner into the page, so parts nested in different splitters and
// layouts are compared in one coordinate space.
QRect InPage(const QWidget* w, const QWidget* page) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }

// The parts of a record page that must never lie over one another.
std::vector<const QWidget*> PageParts(const RecordPage* page) {
  // The combo box, the minutiae view and the hands exist only on some pages, hence the null checks
  // and the cast.
  std::vector<const QWidget*> parts{page->IDCLabel(), page->ListBox(), page->StringGrid(), page->Image(),
                                    page->Detail(), page->XmlTree(), page->OnlyFieldsPresentBox()};
  if (page->ComboBox()) parts.push_back(page->ComboBox());
  if (page->Minutiae()) parts.push_back(page->Minutiae());
  if (auto* fp = qobject_cast<const FingerprintPage*>(page)) parts.push_back(fp->Hands());
  std::vector<const QWidget*> shown;
  // Only parts visible within the page are checked, since a hidden part may keep a stale geometry.
  for (const QWidget* w : parts)
    if (w->isVisibleTo(page)) shown.push_back(w);
  return shown;
}

// Every shown part must be non-empty and lie inside the page, and no two may intersect; starting j
// at i + 1 tests each pair once.
void ExpectNoOverlap(const RecordPage* page) {
  const auto parts = PageParts(page);
  const QRect area = page->rect();
  for (size_t i = 0; i < parts.size(); ++i) {
    const QRect a = InPage(parts[i], page);
    EXPECT_FALSE(a.isEmpty()) << parts[i]->objectName().toStdString();
    EXPECT_TRUE(area.contains(a)) << parts[i]->objectName().toStdString();
    for (size_t j = i + 1; j < parts.size(); ++j)
      EXPECT_FALSE(a.intersects(InPage(parts[j], page)))
          << parts[i]->objectName().toStdString() << " over " << parts[j]->objectName().toStdString();
  }
}

// A label shows all its text: its size hint (or, wrapped, its height for its
// width) fits the geometry the layout gave it.
// Returns how many labels it looked at.
int ExpectUnclipped(const QWidget* root) {
  int seen = 0;
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    // Labels with scaled contents show pictures that stretch to their box, so their size hint says
    // nothing about clipping.
    if (!label->isVisibleTo(root) || label->text().isEmpty() || label->hasScaledContents()) continue;
    ++seen;
    // The first 40 characters name the label in failure messages.
    const QString name = label->text().left(40);
    if (label->wordWrap()) {
      EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name.toStdString();
    } else {
      EXPECT_LE(label->sizeHint().width(), label->width()) << name.toStdString();
      EXPECT_LE(label->sizeHint().height(), label->height()) << name.toStdString();
    }
  }
  return seen;
}

// A drag on a splitter's first handle by dx, dy, as the user makes it.
void DragHandle(QSplitter* splitter, QPoint by) {
  // In a QSplitter handle 0 is never shown, so handle 1, between the first and second widgets, is
  // the first one the user can drag.
  QWidget* handle = splitter->handle(1);
  const QPoint from = handle->rect().center();
  const QPoint global = handle->mapToGlobal(from);
  // The events are sent synchronously; the move carries LeftButton in its button state, so the
  // splitter takes it as a drag.
  QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &press);
  QMouseEvent move(QEvent::MouseMove, from + by, global + by, Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, from + by, global + by, Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(handle, &release);
  QApplication::processEvents();
}

QRect CellRect(QTableView* grid, int row, int column) {
  // Scrolling first keeps the row inside the viewport; otherwise visualRect may lie outside it and
  // the click would miss.
  grid->scrollTo(grid->model()->index(row, column));
  return grid->visualRect(grid->model()->index(row, column));
}

// Column 1 is the value column by default.
void ClickRow(QTableView* grid, int row, int column = 1) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellRect(grid, row, column).center());
  // Long enough for any hand-over that waited for a second click.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
}

void DoubleClickRow(QTableView* grid, int row, int column) {
  const QPoint at = CellRect(grid, row, column).center();
  // A single click comes first, as a user's first press does, then the double click.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

QString DetailCell(const RecordPage* page, int row, int column) {
  const QTableWidgetItem* item = page->Detail()->Table()->item(row, column);
  // Ragged rows leave cells without an item, which read as an empty string.
  return item ? item->text() : QString();
}

// ---------------------------------------------------------------------------
// Layout

class LayoutAtSize : public LayoutTest, public ::testing::WithParamInterface<QSize> {};

// At each window size every visible record page of three samples is activated and checked. View
// type 2 is stored for each fingerprint page beforehand, so they show the grid and the picture
// rather than the hands.
TEST_P(LayoutAtSize, RecordPagesShareTheWindowWithoutOverlap) {
  VAZI_REQUIRE_CORPUS("valid1.9.an2");
  VAZI_REQUIRE_CORPUS("valid1.14.an2");
  VAZI_REQUIRE_CORPUS("All-Supported-Records-test-comp.xml");
  // The IDC view on every fingerprint page: grid and picture.
  WriteSettings({{"Type3/Type3ScreenViewType", "2"}, {"Type4/Type4ScreenViewType", "2"},
                 {"Type5/Type5ScreenViewType", "2"}, {"Type6/Type6ScreenViewType", "2"},
                 {"Type14/Type14ScreenViewType", "2"}});
  MessageCatcher messages;  // the XML sample's records report what they lack
  // Type-9 with its minutiae; XML records with their package view below the grid.
  for (const char* sample : {"valid1.9.an2", "valid1.14.an2", "All-Supported-Records-test-comp.xml"}) {
    SCOPED_TRACE(sample);
    TMainNISTForm form;
    OpenAt(form, GetParam(), sample);
    // An unchanged window size shows that the pages' minimum sizes fit in it.
    EXPECT_EQ(form.size(), GetParam()) << "the pages ask for more than the window has";
    for (int type : kNistRecordTypes) {
      RecordPage* page = form.RecordPageOf(type);
      if (!form.IsPageVisible(page)) continue;
      SCOPED_TRACE(type);
      form.SetActivePage(page);
      QApplication::processEvents();
      EXPECT_EQ(page->size(), form.NISTEditorPageControl->currentWidget()->size());
      ExpectNoOverlap(page);
      ExpectUnclipped(page);
      EXPECT_TRUE(page->StringGrid()->isVisible());
      // The grid stays at least three default rows high.
      EXPECT_GE(page->StringGrid()->height(), 3 * page->StringGrid()->verticalHeader()->defaultSectionSize());
      if (page->Info().hasImage) {
        EXPECT_TRUE(page->Image()->isVisible());
        EXPECT_GE(page->Image()->width(), 120);
        EXPECT_GE(page->Image()->height(), 120);
        // The picture gets a fair share of the width.
        EXPECT_GE(page->Image()->width() * 4, page->width());
      }
    }
    // The hands view and the selector share the Type-4 page too.
    if (RecordPage* t4 = form.RecordPageOf(4); form.IsPageVisible(t4)) {
      // Index 0 of the selector switches the Type-4 page to its hand view, which hides the grid.
      form.SetActivePage(t4);
      t4->ComboBox()->setCurrentIndex(0);
      QApplication::processEvents();
      EXPECT_FALSE(t4->StringGrid()->isVisible());
      ExpectNoOverlap(t4);
    }
  }
}

// Names each instance by its size, such as 800x600.
INSTANTIATE_TEST_SUITE_P(Viewer, LayoutAtSize, ::testing::Values(QSize(800, 600), QSize(1920, 1080)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// Setting active_page before opening makes the Type-10 page the one shown. After 300 more pixels
// of width, the fields part keeps its width and the picture takes all 300; the grid's viewport
// stays the same, and so do its columns.
TEST_F(LayoutTest, GrowingWindowGoesToThePictureAndTheValueColumn) {
  VAZI_REQUIRE_CORPUS("face_jpb_DOM_GMT_DCS.an2");
  TMainNISTForm form;
  form.active_page = 10;
  OpenAt(form, {1000, 700}, "face_jpb_DOM_GMT_DCS.an2");
  RecordPage* t10 = form.RecordPageOf(10);
  ASSERT_EQ(form.ActivePage(), t10);
  const int fields = t10->FieldsWidth(), picture = t10->Image()->width();
  const QHeaderView* header = t10->StringGrid()->horizontalHeader();
  const int code = header->sectionSize(0), value = header->sectionSize(1);
  form.resize(1300, 800);
  QApplication::processEvents();
  EXPECT_EQ(t10->FieldsWidth(), fields);
  EXPECT_EQ(t10->Image()->width(), picture + 300);
  EXPECT_EQ(header->sectionSize(0), code);
  EXPECT_EQ(header->sectionSize(1), value);
  // The value column takes what code and description leave.
  const QTableView* grid = t10->StringGrid();
  EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), grid->viewport()->width());
}

// The code column fits each code in it, the description column fits "Logical record length", and
// the value column gets at least a quarter of the viewport. Opening another file scrolls the grid
// back to the left.
TEST_F(LayoutTest, CodeAndDescriptionFitTheirTextAndEachFileStartsAtTheLeft) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  VAZI_REQUIRE_CORPUS("valid1.9.an2");
  TMainNISTForm form;
  OpenAt(form, {800, 600}, "type4-slaps.an2k");
  form.SetActivePage(form.RecordPageOf(1));
  QApplication::processEvents();
  QTableView* grid = form.RecordPageOf(1)->StringGrid();
  const QFontMetrics metrics = grid->fontMetrics();
  for (int row = 0; row < grid->model()->rowCount(); ++row) {
    const QString code = grid->model()->index(row, 0).data().toString();
    EXPECT_GE(grid->columnWidth(0), metrics.horizontalAdvance(code)) << code.toStdString();
  }
  EXPECT_GE(grid->columnWidth(2), metrics.horizontalAdvance(QStringLiteral("Logical record length")));
  EXPECT_GE(grid->columnWidth(1), grid->viewport()->width() / 4);

  // The range is set by hand so the value of 200 holds even when the grid would not need to
  // scroll.
  grid->horizontalScrollBar()->setRange(0, 500);  // a narrow grid scrolled to the right
  grid->horizontalScrollBar()->setValue(200);
  ASSERT_TRUE(form.OpenNISTFile(Corpus("valid1.9.an2")));
  EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
}

// A horizontal drag of 120 widens the fields part (within 2 pixels) and a vertical drag of 60
// shortens the grid. FormClose stores both under Layout keys, and a new window at the same size
// reads them back.
TEST_F(LayoutTest, SplitterPositionsAreKeptInTheSettingsFile) {
  VAZI_REQUIRE_CORPUS("face_jpb_DOM_GMT_DCS.an2");
  int width = 0, gridHeight = 0;
  {
    TMainNISTForm form;
    form.active_page = 10;
    OpenAt(form, {1280, 800}, "face_jpb_DOM_GMT_DCS.an2");
    RecordPage* t10 = form.RecordPageOf(10);
    const int before = t10->FieldsWidth();
    DragHandle(t10->Splitter(), {120, 0});
    DragHandle(t10->FieldsSplitter(), {0, -60});
    width = t10->FieldsWidth();
    gridHeight = t10->GridHeight();
    EXPECT_NEAR(width, before + 120, 2);
    form.FormClose();
  }
  EXPECT_EQ(StoredSetting("Layout/Type10FieldsWidth"), QString::number(width));
  EXPECT_EQ(StoredSetting("Layout/Type10GridHeight"), QString::number(gridHeight));
  // Pages the user left alone keep following the window.
  EXPECT_TRUE(StoredSetting("Layout/Type1FieldsWidth").isEmpty());

  TMainNISTForm again;
  again.active_page = 10;
  OpenAt(again, {1280, 800}, "face_jpb_DOM_GMT_DCS.an2");
  EXPECT_EQ(again.RecordPageOf(10)->FieldsWidth(), width);
  EXPECT_EQ(again.RecordPageOf(10)->GridHeight(), gridHeight);
}

// A negative number, a word and a huge number are all stored; each falls back to a usable default.
// Only the Type-10 page is measured, while the other two entries must simply not break opening.
TEST_F(LayoutTest, UnusableStoredPositionsGiveTheDefault) {
  VAZI_REQUIRE_CORPUS("face_jpb_DOM_GMT_DCS.an2");
  WriteSettings({{"Layout/Type10FieldsWidth", "-5"}, {"Layout/Type1FieldsWidth", "wide"},
                 {"Layout/Type2FieldsWidth", "999999999"}});
  TMainNISTForm form;
  form.active_page = 10;
  OpenAt(form, {1000, 700}, "face_jpb_DOM_GMT_DCS.an2");
  RecordPage* t10 = form.RecordPageOf(10);
  EXPECT_GT(t10->FieldsWidth(), 100);
  EXPECT_GE(t10->Image()->width(), 120);
}

// ---------------------------------------------------------------------------
// The detail pane

TEST(SplitFieldValue, SplitsAtTheRealSeparatorsWithinBounds) {
  // Counts are of the whole value while rows are cut at maxRows, as "bounded" shows: 3 subfields,
  // 2 rows. Literal "<RS>" text is no separator, a trailing RS leaves an empty subfield, and items
  // is the widest subfield's count.
  struct Case {
    const char* name;
    QString value;
    int maxRows;
    bool split;
    int subfields, items;
    std::vector<QStringList> rows;
  };
  const Case cases[] = {
      {"plain", "ABC", 10, false, 1, 1, {}},
      {"marks are text", "A<RS>B<US>C", 10, false, 1, 1, {}},
      {"items", QString("A") + US + "B", 10, true, 1, 2, {{"A", "B"}}},
      {"ragged", QString("1") + US + "5" + RS + "2", 10, true, 2, 2, {{"1", "5"}, {"2"}}},
      {"trailing", QString("A") + RS, 10, true, 2, 1, {{"A"}, {""}}},
      {"bounded", QString("a") + RS + "b" + RS + "c", 2, true, 3, 1, {{"a"}, {"b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldValueTable t = SplitFieldValue(c.value, c.maxRows, 10);
    EXPECT_EQ(t.Split(), c.split);
    EXPECT_EQ(t.subfields, c.subfields);
    EXPECT_EQ(t.items, c.items);
    if (c.split) EXPECT_EQ(t.rows, c.rows);
  }
}

// Selecting CNT stays on the page and keeps the program title. The value is shown with separator
// marks, and the table gives one row per subfield: its type in column 0 and its IDC in column 1.
TEST_F(LayoutTest, SelectingARowReadsItInPlaceWithoutLeavingThePage) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  OpenAt(form, {1280, 800}, "type4-slaps.an2k");
  RecordPage* t1 = form.RecordPageOf(1);
  form.SetActivePage(t1);
  ClickRow(t1->StringGrid(), 2);  // CNT: 1 US 5 RS 2 US 00 RS 4 US 01 ... 4 US 04
  EXPECT_EQ(form.ActivePage(), t1);
  EXPECT_EQ(form.windowTitle(), form.program_title);
  EXPECT_TRUE(t1->Detail()->Heading()->text().startsWith(QStringLiteral("1.003 CNT")));
  EXPECT_EQ(t1->Detail()->ValueView()->toPlainText(),
            QStringLiteral("1<US>5<RS>2<US>00<RS>4<US>01<RS>4<US>02<RS>4<US>03<RS>4<US>04"));
  const QTableWidget* table = t1->Detail()->Table();
  ASSERT_TRUE(table->isVisible());
  ASSERT_EQ(table->rowCount(), 6);
  ASSERT_EQ(table->columnCount(), 2);
  const QStringList types{"1", "2", "4", "4", "4", "4"}, idcs{"5", "00", "01", "02", "03", "04"};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(DetailCell(t1, r, 0), types[r]) << r;
    EXPECT_EQ(DetailCell(t1, r, 1), idcs[r]) << r;
  }
  // A plain value: no table.
  ClickRow(t1->StringGrid(), 3);  // TOT
  EXPECT_EQ(t1->Detail()->ValueView()->toPlainText(), QStringLiteral("AMN"));
  EXPECT_FALSE(table->isVisible());
  // The keys that move the selection read the next field.
  QTest::keyClick(t1->StringGrid(), Qt::Key_Down);
  EXPECT_EQ(t1->Detail()->ValueView()->toPlainText(), QStringLiteral("20090921"));
  EXPECT_EQ(form.ActivePage(), t1);
}

// Field 9 of the first Type-1 record gets a value with one RS, so the selected row stays 8 and the
// table now has two rows.
TEST_F(LayoutTest, AnEditKeepsTheFieldSelectedAndShowsItsNewValue) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  OpenAt(form, {1280, 800}, "type4-slaps.an2k");
  RecordPage* t1 = form.RecordPageOf(1);
  form.SetActivePage(t1);
  ClickRow(t1->StringGrid(), 8);  // TCN
  ASSERT_TRUE(form.EditRecordFields({1, 0}, {{9, "TCN" + sRS + "2"}}));
  EXPECT_EQ(t1->CurrentPageRow(), 8);
  EXPECT_EQ(t1->Detail()->ValueView()->toPlainText(), QStringLiteral("TCN<RS>2"));
  EXPECT_EQ(t1->Detail()->Table()->rowCount(), 2);
  // Another file starts with nothing selected.
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  EXPECT_EQ(t1->CurrentPageRow(), -1);
  EXPECT_TRUE(t1->Detail()->ValueView()->toPlainText().isEmpty());
}

TEST_F(LayoutTest, Type2SubfieldsAndLiteralMarks) {
  QTemporaryDir dir;
  const QString path = dir.filePath("t2.an2");
  const std::string name = "SMITH<RS>JOHN";  // marks typed as text: not separators
  const std::string places = "WV" + sUS + "US" + sRS + "NY";
  // Fields 18 and 20 sit at grid rows 17 and 19. The places value splits into "WV" with "US" and a
  // lone "NY".
  ASSERT_TRUE(WriteBytes(path, TransactionWithType2({}, {{18, name}, {20, places}})));
  TMainNISTForm form;
  form.resize(1280, 800);
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(path));
  RecordPage* t2 = form.RecordPageOf(2);
  form.SetActivePage(t2);
  QApplication::processEvents();
  ClickRow(t2->StringGrid(), 17);
  EXPECT_EQ(t2->Detail()->ValueView()->toPlainText(), QStringLiteral("SMITH<RS>JOHN"));
  EXPECT_FALSE(t2->Detail()->Table()->isVisible());
  ClickRow(t2->StringGrid(), 19);
  ASSERT_EQ(t2->Detail()->Table()->rowCount(), 2);
  ASSERT_EQ(t2->Detail()->Table()->columnCount(), 2);
  EXPECT_EQ(DetailCell(t2, 0, 1), QStringLiteral("US"));
  EXPECT_EQ(DetailCell(t2, 1, 0), QStringLiteral("NY"));
  EXPECT_EQ(t2->Detail()->Table()->item(1, 1), nullptr);  // the second subfield has one item
  EXPECT_EQ(form.ActivePage(), t2);
}

// Each way opens field 2.003, at row 2, in the text field page with its value, and closing that
// page returns to the Type-2 page.
TEST_F(LayoutTest, OpeningARowHandsItToTheTextFieldPage) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  struct Way {
    const char* name;
    std::function<void(RecordPage*, int row)> open;
  };
  const Way ways[] = {
      {"double-click on the code", [](RecordPage* p, int row) { DoubleClickRow(p->StringGrid(), row, 0); }},
      {"double-click on the description", [](RecordPage* p, int row) { DoubleClickRow(p->StringGrid(), row, 2); }},
      {"Enter",
       [](RecordPage* p, int row) {
         p->StringGrid()->setCurrentIndex(p->StringGrid()->model()->index(row, 1));
         QTest::keyClick(p->StringGrid(), Qt::Key_Return);
       }},
      {"context menu",
       [](RecordPage* p, int row) {
         // Emitting the signal runs the page's context-menu handler without a real right click.
         emit p->StringGrid()->customContextMenuRequested(CellRect(p->StringGrid(), row, 1).center());
         EXPECT_TRUE(p->OpenFieldAction()->isEnabled());
         p->OpenFieldAction()->trigger();
       }},
  };
  TMainNISTForm form;
  OpenAt(form, {1280, 800}, "type4-slaps.an2k");
  RecordPage* t2 = form.RecordPageOf(2);
  EXPECT_EQ(t2->OpenFieldAction()->text(), QStringLiteral("Open in text field page"));
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    form.SetActivePage(t2);
    way.open(t2, 2);  // 2.003
    EXPECT_EQ(form.ActivePage(), form.TabItemInsertTextIntoINist);
    EXPECT_EQ(form.edit_record_type, 2);
    EXPECT_EQ(form.selected_grid_row, 2);
    EXPECT_EQ(form.edit_field_text, QStringLiteral("domain defined text place holder"));
    form.CloseSidePage(form.TabItemInsertTextIntoINist);
    EXPECT_EQ(form.ActivePage(), t2);
  }
  // LEN has nothing to hand over, by any way.
  emit t2->StringGrid()->customContextMenuRequested(CellRect(t2->StringGrid(), 0, 1).center());
  EXPECT_FALSE(t2->OpenFieldAction()->isEnabled());
  QTest::keyClick(t2->StringGrid(), Qt::Key_Return);
  EXPECT_EQ(form.ActivePage(), t2);
  // Hides any menu the context-menu requests left open, so none outlives the test.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QMenu")) w->hide();
}

// With view type 2 the Type-4 grid is shown. A click keeps the page, while Enter opens the Type-4
// record page with the record's IMP of 2 and names the record kind in the caption. Switching tabs
// brings back the caption that belongs to each page.
TEST_F(LayoutTest, FingerprintRowOpensTheRecordPageAndTheCaptionComesBack) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  WriteSettings({{"Type4/Type4ScreenViewType", "2"}});
  TMainNISTForm form;
  OpenAt(form, {1280, 800}, "type4-slaps.an2k");
  RecordPage* t4 = form.RecordPageOf(4);
  form.SetActivePage(t4);
  const QString fileTitle = form.windowTitle();
  ASSERT_TRUE(fileTitle.endsWith(QStringLiteral(" - type4-slaps.an2k")));
  EXPECT_EQ(t4->OpenFieldAction()->text(), QStringLiteral("Open in fingerprint record page"));
  ClickRow(t4->StringGrid(), 2);
  EXPECT_EQ(form.ActivePage(), t4);  // a selection stays on the page
  QTest::keyClick(t4->StringGrid(), Qt::Key_Enter);
  ASSERT_EQ(form.ActivePage(), form.TabItemInsertType4Record);
  EXPECT_EQ(form.edit_imp, 2);
  const QString kind = QStringLiteral("Type-4 high-resolution grayscale fingerprint image");
  EXPECT_EQ(form.windowTitle(), kind);

  // Left by another page's tab: the caption names the file again, and the
  // side page's own comes back with its tab.
  QTabWidget* tabs = form.NISTEditorPageControl;
  tabs->setCurrentIndex(tabs->indexOf(form.RecordPageOf(1)));
  EXPECT_EQ(form.windowTitle(), fileTitle);
  tabs->setCurrentIndex(tabs->indexOf(form.TabItemInsertType4Record));
  EXPECT_EQ(form.windowTitle(), kind);
  tabs->setCurrentIndex(tabs->indexOf(form.TabItemAbout));  // hidden tab: Qt leaves the current one
  form.AboutButtonClick();
  EXPECT_EQ(form.windowTitle(), fileTitle);
  form.CloseSidePage(form.TabItemAbout);
  EXPECT_EQ(form.windowTitle(), fileTitle);
}

// ---------------------------------------------------------------------------
// Only fields present

TEST_F(LayoutTest, OnlyFieldsPresentHidesEmptyRowsOnEveryPageAndIsKept) {
  // The box is shared by every page: clicking it on Type-1 checks it on Type-2 too and cuts both
  // grids down to the fields present. A finding on a missing field turns it off again, and
  // clicking it on Type-2 before closing leaves "1" stored for the next window, whose grid is
  // still empty with no file read.
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  {
    TMainNISTForm form;
    OpenAt(form, {1280, 800}, "type4-slaps.an2k");
    RecordPage* t1 = form.RecordPageOf(1);
    RecordPage* t2 = form.RecordPageOf(2);
    form.SetActivePage(t1);
    ASSERT_EQ(t1->GridModel()->rowCount(), 18);
    ASSERT_EQ(t2->GridModel()->rowCount(), 16383);
    ClickRow(t1->StringGrid(), 8);  // TCN, field 9
    t1->OnlyFieldsPresentBox()->click();
    EXPECT_TRUE(form.only_fields_present);
    EXPECT_TRUE(t2->OnlyFieldsPresentBox()->isChecked());

    // Type-1 holds 1.001 to 1.005, 1.007 to 1.009 and 1.011 to 1.014.
    const QList<int> fields{1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14};
    // Row 5 is field 7, DAI.
    ASSERT_EQ(t1->GridModel()->rowCount(), fields.size());
    for (int row = 0; row < fields.size(); ++row) EXPECT_EQ(t1->GridModel()->FieldOfRow(row), fields[row]);
    EXPECT_EQ(t1->GridModel()->Cell(5, 0), QStringLiteral("DAI"));
    EXPECT_EQ(t2->GridModel()->rowCount(), 3);
    // The selected field stays selected, and is the one handed over.
    EXPECT_EQ(t1->CurrentPageRow(), 8);
    EXPECT_EQ(t1->Detail()->ValueView()->toPlainText(), QStringLiteral("jck t4 slaps"));
    QTest::keyClick(t1->StringGrid(), Qt::Key_Return);
    EXPECT_EQ(form.selected_grid_row, 8);
    EXPECT_EQ(form.edit_field_text, QStringLiteral("jck t4 slaps"));
    form.CloseSidePage(form.TabItemInsertTextIntoINist);
    // A finding on a field that is not there shows its empty row again.
    form.GoToFinding(1, 0, 6);
    EXPECT_FALSE(form.only_fields_present);
    // Field 6 lies at row 5 of the full grid, which is shown again.
    EXPECT_EQ(t1->CurrentPageRow(), 5);
    t2->OnlyFieldsPresentBox()->click();
    form.FormClose();
  }
  EXPECT_EQ(StoredSetting("View/only_fields_present"), QStringLiteral("1"));
  TMainNISTForm again;
  EXPECT_TRUE(again.RecordPageOf(10)->OnlyFieldsPresentBox()->isChecked());
  EXPECT_EQ(again.RecordPageOf(1)->GridModel()->rowCount(), 0);  // nothing read yet
}

// ---------------------------------------------------------------------------
// Side pages

class SidePagesAtSize : public LayoutTest, public ::testing::WithParamInterface<QSize> {};

// Each side page is opened from the Type-4 page and must show at least one label, none of them
// clipped, at an unchanged window size. It is then closed and the Type-4 page made active again,
// so each one starts from the same place.
TEST_P(SidePagesAtSize, LabelsAreNeverClipped) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  OpenAt(form, GetParam(), "type4-slaps.an2k");
  form.SetActivePage(form.RecordPageOf(4));
  struct Side {
    QWidget* page;
    std::function<void()> open;
  };
  const Side sides[] = {
      {form.TabItemAbout, [&] { form.AboutButtonClick(); }},
      {form.TabItemNISTbatchExtractor, [&] { form.BatchExtractorButtonClick(); }},
      {form.TabItemInsertImage, [&] { form.MenuInsertRecordClick(); }},
      {form.TabItemInsertType4Record, [&] { form.TypeNStringGridSelChanged(4, 2); }},
      {form.TabItemInsertTextIntoINist, [&] { form.TypeNStringGridSelChanged(1, 8); }},
      {form.TabItemProblems, [&] { form.MenuCheckTransactionClick(); }},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.page->objectName().toStdString());
    side.open();
    QApplication::processEvents();
    ASSERT_EQ(form.ActivePage(), side.page);
    EXPECT_EQ(form.size(), GetParam());
    EXPECT_GT(ExpectUnclipped(side.page), 0);
    form.CloseSidePage(side.page);
    form.SetActivePage(form.RecordPageOf(4));
  }
}

// Names each instance by its size, such as 1920x1080.
INSTANTIATE_TEST_SUITE_P(Viewer, SidePagesAtSize, ::testing::Values(QSize(800, 600), QSize(1920, 1080)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
