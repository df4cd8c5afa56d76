// Opening transactions and what the record pages then show; IDC lists, grids,
// the Type-2 naming, hand-over of a grid row, layout and the screenshot mode.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QMimeData>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "field_grid_model.h"
#include "fingerprint_page.h"
#include "field_detail_pane.h"
#include "fit_image_view.h"
#include "hand_view.h"
#include "image_dispatcher.h"
#include "main_nist_form.h"
#include "nist_engine.h"
#include "insert_record_page.h"
#include "record_page.h"
#include "text_field_page.h"
#include "viewer_screenshot.h"
#include "viewer_test_support.h"

using namespace viewer_test;

namespace {

// Caption when no file has been read; the malformed-XML test expects the window to fall back to
// it.
const QString kTitle = QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1-2000) viewer");
// The caption names the edition of the transaction's own version (1.002).
const QString kTitle2007 = QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1-2007) viewer");
// Caption for the 1997 edition, which the valid1.1.an2 sample carries.
const QString kTitle1997 = QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1a-1997) viewer");

// Every test starts without stored settings; TearDown also clears the static open-dialog hook,
// whose lambda captures a test's locals by reference and would otherwise outlive them.
class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveSettings(); }
  void TearDown() override {
    TMainNISTForm::open_dialog_hook = nullptr;
    RemoveSettings();
  }
};

// Types come in the order of kNistRecordTypes, so comparisons against a QList also check that
// order.
QList<int> VisibleRecordPages(const TMainNISTForm& form) {
  QList<int> types;
  for (int type : kNistRecordTypes)
    if (form.IsPageVisible(form.RecordPageOf(type))) types << type;
  return types;
}

// The texts of a page's IDC list, top to bottom.
QStringList IdcEntries(const RecordPage* page) {
  QStringList entries;
  for (int i = 0; i < page->ListBox()->count(); ++i) entries << page->ListBox()->item(i)->text();
  return entries;
}

// A copy of a sample under another name.
QString CopyAs(const QTemporaryDir& dir, const char* sample, const char* name) {
  // QFile::copy does not overwrite an existing file, so any old copy is removed first.
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile::remove(path);
  // EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions returning void.
  EXPECT_TRUE(QFile::copy(Corpus(sample), path));
  return path;
}

// Opens a grid row on its side page: a double-click on its code.
void OpenRow(QTableView* grid, int row) {
  // Scrolling first makes visualRect give a point inside the viewport; the single click selects
  // the cell before the double-click opens it.
  grid->scrollTo(grid->model()->index(row, 0));
  const QRect cell = grid->visualRect(grid->model()->index(row, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

// A traditional-encoding sample: no message box, the page remembered in settings is shown, and the
// first decode waits until the Type-4 page is activated.
TEST_F(OpenTest, TraditionalFileFillsItsPages) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  // Collects every message box text the form would show, so none blocks the test.
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
  // Only the record types present in the file get a visible page.
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 4}));
  EXPECT_EQ(form.ActivePageType(), 1);  // the remembered page is 1
  EXPECT_EQ(form.windowTitle(), kTitle2007 + QStringLiteral(" - type4-slaps.an2k"));
  EXPECT_TRUE(form.NISTEditorPageControl->isEnabled());
  EXPECT_TRUE(form.MenuFile->menuAction()->isEnabled());
  // The busy cursor set for the open must be gone when it returns.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Cell(row, column): row 4 is field 5 and column 1 holds the value.
  EXPECT_EQ(form.RecordPageOf(1)->GridModel()->Cell(4, 1), QStringLiteral("20090921"));
  EXPECT_EQ(form.RecordPageOf(1)->GridModel()->Cell(8, 1), QStringLiteral("jck t4 slaps"));
  RecordPage* t2 = form.RecordPageOf(2);
  EXPECT_EQ(IdcEntries(t2), QStringList{"00"});
  // The Type-2 grid lists one row per possible field, not just the fields the record holds.
  EXPECT_EQ(t2->GridModel()->rowCount(), 16383);
  EXPECT_EQ(t2->GridModel()->Cell(1, 1), QStringLiteral("00"));  // page row 1 is field 2
  EXPECT_EQ(t2->GridModel()->Cell(2, 1), QStringLiteral("domain defined text place holder"));

  RecordPage* t4 = form.RecordPageOf(4);
  EXPECT_EQ(IdcEntries(t4), (QStringList{"1", "2", "3", "4"}));
  EXPECT_EQ(t4->SelectedIdcRow(), 0);
  ASSERT_EQ(t4->GridModel()->rowCount(), 8);
  EXPECT_EQ(t4->GridModel()->Cell(0, 0), QStringLiteral("LEN"));
  // Cell(3, 1) holds a multi-valued field as comma-separated numbers.
  EXPECT_EQ(t4->GridModel()->Cell(3, 1), QStringLiteral("14,255,255,255,255,255"));
  EXPECT_EQ(t4->GridModel()->Cell(5, 1), QStringLiteral("1608"));
  EXPECT_EQ(form.page_text_refresh, (std::array<int, 24>{}));
  // The page shown was the Type-1 page: no print was decoded for it.
  EXPECT_TRUE(t4->Image()->IsEmpty());
  EXPECT_EQ(PictureCache::Instance().PicturesHeld(), 0);
  // Activating the page starts the decode, and WaitForPictures blocks until it is done; the 1608
  // width matches the value in Cell(5, 1).
  form.SetActivePage(t4);
  ASSERT_TRUE(form.WaitForPictures());
  EXPECT_EQ(t4->Image()->Bitmap().size(), QSize(1608, 1000));
}

// Clicking an IDC entry switches both the picture and the grid to that record.
TEST_F(OpenTest, IdcClickShowsThatRecord) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  RecordPage* t4 = form.RecordPageOf(4);
  form.SetActivePage(t4);
  QListWidget* list = t4->ListBox();
  // Item 2 is the third record: item_selected follows the row, and the grid then shows IDC "3" and
  // a width of 392.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
  EXPECT_EQ(item_selected, 2);
  ASSERT_TRUE(form.WaitForPictures());
  EXPECT_EQ(t4->Image()->Bitmap().size(), QSize(392, 1000));
  EXPECT_EQ(t4->GridModel()->Cell(1, 1), QStringLiteral("3"));
  EXPECT_EQ(t4->GridModel()->Cell(5, 1), QStringLiteral("392"));
  // Setting the current row programmatically has the same effect as a click.
  list->setCurrentRow(1);
  EXPECT_EQ(item_selected, 1);
  ASSERT_TRUE(form.WaitForPictures());
  EXPECT_EQ(t4->Image()->Bitmap().size(), QSize(412, 1000));
}

// Each pair is remembered page and expected page: 4, 1 and 2 exist in this file and stay, while 18
// and 10 are absent, so the form ends on Type 9.
TEST_F(OpenTest, RemembersThePageOrEndsOnTypeNine) {
  VAZI_REQUIRE_CORPUS("valid1.14.an2");  // Types 1, 2, 4, 9
  const std::pair<int, int> cases[] = {{4, 4}, {18, 9}, {10, 9}, {1, 1}, {2, 2}};
  TMainNISTForm form;
  for (const auto& [remembered, shown] : cases) {
    // The same form is reused, and the remembered page is set before each open.
    form.active_page = remembered;
    ASSERT_TRUE(form.OpenNISTFile(Corpus("valid1.14.an2")));
    EXPECT_EQ(form.ActivePageType(), shown) << "active_page " << remembered;
  }
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 4, 9}));
  // The Type-9 grid has twelve columns and no headers.
  const FieldGridModel* t9 = form.RecordPageOf(9)->GridModel();
  // The Type-9 grid is laid out differently from the two-column grids of other types.
  EXPECT_EQ(t9->columnCount(), 12);
  EXPECT_EQ(t9->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
  EXPECT_EQ(t9->Cell(1, 1), QStringLiteral("02"));
  // This record shows no minutia string grid.
  EXPECT_TRUE(form.RecordPageOf(9)->MinutiaStringGrid()->isHidden());
}

// Opening a second file must hide the pages the first file filled but the second lacks, and clear
// their lists and pictures.
TEST_F(OpenTest, ANewFileHidesThePagesOfTheLastOne) {
  VAZI_REQUIRE_CORPUS("valid1.9.an2");
  VAZI_REQUIRE_CORPUS("face_jpb_DOM_GMT_DCS.an2");
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("valid1.9.an2")));
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 4, 7, 8, 10, 14, 17}));
  ASSERT_TRUE(form.OpenNISTFile(Corpus("face_jpb_DOM_GMT_DCS.an2")));
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 10}));
  EXPECT_EQ(IdcEntries(form.RecordPageOf(10)), QStringList{"0"});  // the record's IDC, read as a number
  form.SetActivePage(form.RecordPageOf(10));
  ASSERT_TRUE(form.WaitForPictures());
  EXPECT_EQ(form.RecordPageOf(10)->Image()->Bitmap().size(), QSize(768, 1024));
  EXPECT_EQ(form.RecordPageOf(4)->ListBox()->count(), 0);
  // The Type-4 page's picture from the first file is dropped, not just hidden.
  EXPECT_TRUE(form.RecordPageOf(4)->Image()->IsEmpty());
}

// An XML sample that covers every supported record type, whose placeholder images produce several
// errors shown together.
TEST_F(OpenTest, XmlTransactionOpensWithOneGatheredMessageBox) {
  VAZI_REQUIRE_CORPUS("All-Supported-Records-test-comp.xml");
  MessageCatcher messages;
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("All-Supported-Records-test-comp.xml")));
  const QList<int> visible = VisibleRecordPages(form);
  // The types this sample is expected to hold; the next loop also checks that page visibility
  // equals the engine's present flag for every type.
  for (int type : {1, 2, 4, 7, 8, 9, 10, 13, 14, 15, 16, 17, 99}) EXPECT_TRUE(visible.contains(type)) << type;
  for (int type : kNistRecordTypes) EXPECT_EQ(visible.contains(type), NistType(type)->present == 1) << type;
  EXPECT_EQ(form.windowTitle(), kTitle2007 + QStringLiteral(" - All-Supported-Records-test-comp.xml"));
  // The box comes once the background pass, whose decodes have their say in
  // it, is through.
  ASSERT_TRUE(form.WaitForPictures(true));
  // Notices go to the status bar, not the box; the last of the open is the
  // image pass's, after the reader's "ReadXMLnistFile END".
  EXPECT_EQ(form.statusBar()->currentMessage(),
            QStringLiteral("Type-3 record #0 (IDC 01): labelled uncompressed 80 x 65, which needs 5200 bytes; the "
                           "record holds 114; shown as labelled"));
  // The sample's images are placeholders: several messages, one box.
  ASSERT_EQ(messages.shown.size(), 1);
  // One box holds at least two errors, separated by a blank line.
  EXPECT_GE(messages.shown[0].count(QStringLiteral("Error")), 2);
  EXPECT_TRUE(messages.shown[0].contains(QStringLiteral("\n\n")));
}

// A record read from XML shows its package below the grid; one from the
// traditional encoding has the grid without it.
TEST_F(OpenTest, XmlRecordsShowTheirPackageBelowTheGrid) {
  // The same RecordPage objects are reused across files, so the XML tree must appear for the XML
  // file and vanish again for the traditional one.
  VAZI_REQUIRE_CORPUS("All-Supported-Records-test-comp.xml");
  VAZI_REQUIRE_CORPUS("type9.an2k");
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("All-Supported-Records-test-comp.xml")));
  RecordPage* t9 = form.RecordPageOf(9);
  form.SetActivePage(t9);
  // Pending events are run so visibility and geometry are settled before they are read.
  QCoreApplication::processEvents();
  const QTreeWidget* tree = t9->XmlTree();
  ASSERT_TRUE(tree->isVisible());
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  const QTreeWidgetItem* package = tree->topLevelItem(0);
  EXPECT_EQ(package->text(0), QStringLiteral("itl:PackageMinutiaeRecord"));
  // The IDC element sits under the package's second child; its value is in column 1.
  EXPECT_EQ(package->child(1)->child(0)->text(1), QStringLiteral("07"));  // the IDC's element
  EXPECT_TRUE(package->child(0)->isExpanded() || package->isExpanded());
  // The tree takes room from the grid: the grid is shorter than the page, and the tree starts at
  // or below the grid's bottom.
  EXPECT_LT(t9->StringGrid()->height(), t9->height());
  EXPECT_GE(tree->geometry().top(), t9->StringGrid()->geometry().bottom());
  // The grid's row 11 value is the MRC text the engine holds for the first Type-9 record.
  EXPECT_EQ(t9->GridModel()->Cell(11, 1), QString::fromLatin1(list_type9_minutiae_data[0]->MRC.c_str()));

  // Another record, its own package: the second one holds a palm position.
  t9->ListBox()->setCurrentRow(1);
  // Keeps the value of the last child of the last itl:Minutiae element; for the second record it
  // must be "22".
  QString last;
  for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i) {
    const QTreeWidgetItem* minutiae = tree->topLevelItem(0)->child(i);
    if (minutiae->text(0) == QStringLiteral("itl:Minutiae")) last = minutiae->child(minutiae->childCount() - 1)->text(1);
  }
  EXPECT_EQ(last, QStringLiteral("22"));

  // Type-1 shows its package; a Type-2 element's path follows its row's description.
  RecordPage* t1 = form.RecordPageOf(1);
  form.SetActivePage(t1);
  QCoreApplication::processEvents();
  // Type-1 gets its own package and likewise gives up grid height.
  EXPECT_EQ(t1->XmlTree()->topLevelItem(0)->text(0), QStringLiteral("itl:PackageInformationRecord"));
  EXPECT_LT(t1->StringGrid()->height(), t1->height());
  form.SetActivePage(form.RecordPageOf(2));
  // Column 2 of a Type-2 row ends with the XML element's name in brackets.
  EXPECT_TRUE(form.RecordPageOf(2)->GridModel()->Cell(2, 2).endsWith(QStringLiteral("[itl:UserDefinedDescriptiveText]")))
      << form.RecordPageOf(2)->GridModel()->Cell(2, 2).toStdString();

  // A traditional file: the same pages show no tree, and it has no items left.
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type9.an2k")));
  form.SetActivePage(t9);
  QCoreApplication::processEvents();
  EXPECT_FALSE(t9->XmlTree()->isVisible());
  EXPECT_EQ(t9->XmlTree()->topLevelItemCount(), 0);
  form.SetActivePage(t1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(t1->XmlTree()->isVisible());
  // The grid has the tree's room back (above the detail pane).
  EXPECT_GT(t1->StringGrid()->height(), t1->Detail()->height());
}

// A lone error reaches the box word for word, and the file still opens with its pages.
TEST_F(OpenTest, ASingleMessageIsShownAsItWasReported) {
  VAZI_REQUIRE_CORPUS("type9-13.an2k");
  MessageCatcher messages;
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type9-13.an2k")));
  EXPECT_EQ(messages.shown,
            QStringList{"Error: Type-9 record #0 holds a tag of another record type, 13.005, at byte offset 244; its "
                        "value is kept and the record is read on to the end its LEN gives"});
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 9, 13}));
}

// A content-over-label note is a notice: no box, the status bar says it.
TEST_F(OpenTest, ContentOverLabelNotesAreNotices) {
  // A mismatch between the label and the content is reported only in the status bar, and the image
  // is decoded from its data.
  VAZI_REQUIRE_CORPUS("sign_raw.an2");
  MessageCatcher messages;
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("sign_raw.an2")));
  ASSERT_TRUE(form.WaitForPictures(true));
  EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
  EXPECT_EQ(form.statusBar()->currentMessage(),
            QStringLiteral("Type-8 record #0 (IDC 0): labelled uncompressed binary, the data is uncompressed 8-bit "
                           "gray (256 x 64); shown from its data"));
  // Decoded directly from the record; the size and gray format match what the status message says.
  const QImage image = RecordImage(*list_type8_signature_image.at(0), PictureCache::Request::kDecodeNow);
  EXPECT_EQ(image.size(), QSize(256, 64));
  EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
}

// Every sample opens, leaves the window usable, names the file and shows the
// pages of exactly the record types the engine holds.
TEST_F(OpenTest, EverySampleOpensAndRestoresTheWindow) {
  // All samples in the corpus directory, in name order; without any, the test is skipped rather
  // than passing vacuously.
  const QDir corpus(QString::fromUtf8(VAZI_CORPUS_DIR));
  const QStringList files = corpus.entryList({"*.an2", "*.an2k", "*.xml"}, QDir::Files, QDir::Name);
  if (files.isEmpty()) GTEST_SKIP() << "no samples";
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  for (const QString& name : files) {
    // Cleared per file so that each file is held to at most one box.
    messages.shown.clear();
    EXPECT_TRUE(form.OpenNISTFile(corpus.filePath(name))) << name.toStdString();
    EXPECT_LE(messages.shown.size(), 1) << name.toStdString();
    // Prefix and suffix are checked separately because the edition in the middle varies from file
    // to file.
    EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Tarvelix NIST (ANSI/N"))) << form.windowTitle().toStdString();
    EXPECT_TRUE(form.windowTitle().endsWith(") viewer - " + name)) << form.windowTitle().toStdString();
    EXPECT_TRUE(form.NISTEditorPageControl->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (int type : kNistRecordTypes) {
      const bool present = NistType(type)->present == 1;
      EXPECT_EQ(form.IsPageVisible(form.RecordPageOf(type)), present) << name.toStdString() << " " << type;
      // Type 1 is left out of the list-count check; every other present type lists one entry per
      // engine record.
      if (present && type != 1) {
        EXPECT_EQ(form.RecordPageOf(type)->ListBox()->count(), static_cast<int>(NistType(type)->list.size()));
      }
    }
  }
}

// Mismatched tags make the XML unreadable, so the open must fail cleanly.
TEST_F(OpenTest, MalformedXmlReportsAndRestoresTheWindow) {
  QTemporaryDir dir;
  const QString path = dir.filePath("broken.xml");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<itl:NISTBiometricInformationExchangePackage><a></b>");
  }
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  // The failed open returns false; the window must still be usable, with no busy cursor and no
  // open in progress.
  EXPECT_FALSE(form.OpenNISTFile(path));
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].startsWith("Error")) << messages.shown[0].toStdString();
  EXPECT_TRUE(form.NISTEditorPageControl->isEnabled());
  EXPECT_TRUE(form.MenuFile->menuAction()->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(form.IsOpening());
  // Nothing was read: the caption names no file.
  EXPECT_EQ(form.windowTitle(), kTitle);
  // After the failure only the Type-1 page is visible.
  EXPECT_EQ(VisibleRecordPages(form), QList<int>{1});
}

// Only a lower-case ".xml" selects the XML reader; any other name goes to the traditional reader.
TEST_F(OpenTest, ReaderIsChosenByTheExactExtension) {
  VAZI_REQUIRE_CORPUS("valid1.1.an2");
  QTemporaryDir dir;
  MessageCatcher messages;
  TMainNISTForm form;
  // Upper-case .XML and no extension at all go to the traditional reader.
  for (const char* name : {"case.XML", "noextension", "dotted.dir.nist"}) {
    // Each name is a copy of the same traditional sample, so each should give pages 1, 2 and 4.
    ASSERT_TRUE(form.OpenNISTFile(CopyAs(dir, "valid1.1.an2", name))) << name;
    EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 4})) << name;
  }
  EXPECT_TRUE(messages.shown.isEmpty());
  // A traditional file named .xml goes to the XML reader, which refuses it.
  EXPECT_FALSE(form.OpenNISTFile(CopyAs(dir, "valid1.1.an2", "lower.xml")));
  EXPECT_EQ(messages.shown.size(), 1);
  // The refused open leaves only the Type-1 page.
  EXPECT_EQ(VisibleRecordPages(form), QList<int>{1});
}

// The caption names the file while it is read and then again with the edition once reading is
// done; nothing else is set in between.
TEST_F(OpenTest, CaptionNamesTheFileWhileItIsRead) {
  VAZI_REQUIRE_CORPUS("valid1.1.an2");
  QTemporaryDir dir;
  const QString path = CopyAs(dir, "valid1.1.an2", "case1.nist");
  TMainNISTForm form;
  QStringList captions;
  // Records every caption change in order.
  QObject::connect(&form, &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
  form.OpenNISTFile(path);
  EXPECT_EQ(captions, (QStringList{"Please wait... Processing file - case1.nist", kTitle1997 + " - case1.nist"}));
}

// The hook stands in for the file dialog, recording the directory and filter it was given; an
// empty answer acts as Cancel.
TEST_F(OpenTest, OpenCommandUsesTheDialogAndCancelChangesNothing) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  QStringList directories, filters;
  QString answer = Corpus("type4-slaps.an2k");
  TMainNISTForm::open_dialog_hook = [&](QWidget*, const QString& dir, const QString& filter) {
    directories << dir;
    filters << filter;
    return answer;
  };
  // The menu command goes through the hook and opens the chosen file.
  form.MenuOpenNIST->trigger();
  ASSERT_TRUE(form.WaitForPictures());
  ASSERT_EQ(filters.size(), 1);
  EXPECT_EQ(filters[0], QStringLiteral("All NIST files (*.xml *.nist *.an2 *.an2k *.eft *.nst);;NIST XML files (*.xml);;"
                                       "NIST traditional/binary files (*.nist *.nst);;AN2 files (*.an2 *.an2k);;"
                                       "EFT files (*.eft);;All files (*)"));
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 4}));
  const QString caption = form.windowTitle();

  answer.clear();  // cancelled
  form.SetActivePage(form.RecordPageOf(4));
  // The second dialog starts in the folder of the file opened before it.
  form.OpenFileButtonClick();
  ASSERT_EQ(directories.size(), 2);
  EXPECT_EQ(QDir(directories[1]), QFileInfo(Corpus("type4-slaps.an2k")).dir());
  // After a cancel, the caption, pages, active page and list are as they were.
  EXPECT_EQ(form.windowTitle(), caption);
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 4}));
  EXPECT_EQ(form.ActivePageType(), 4);
  EXPECT_EQ(form.RecordPageOf(4)->ListBox()->count(), 4);
  EXPECT_EQ(type4record, 1);
}

// The Type-2 combo switches the code column between names and plain field numbers; values are
// untouched.
TEST_F(OpenTest, TypeTwoNamingRewritesCodesAndKeepsValues) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  const FieldGridModel* model = form.RecordPageOf(2)->GridModel();
  const QString named = model->Cell(2, 0);
  const QString value = model->Cell(2, 1);
  EXPECT_NE(named, QStringLiteral("3"));
  form.RecordPageOf(2)->ComboBox()->setCurrentIndex(0);  // "Numbers"
  // The template number follows the combo index.
  EXPECT_EQ(string_grid_internal2_template_number, 0);
  EXPECT_EQ(model->Cell(2, 0), QStringLiteral("3"));
  // In number mode the code is the row plus one: row 2 reads "3" and row 100 reads "101".
  EXPECT_EQ(model->Cell(100, 0), QStringLiteral("101"));
  EXPECT_EQ(model->Cell(2, 1), value);
  form.RecordPageOf(2)->ComboBox()->setCurrentIndex(1);
  // Going back to index 1 restores the original name.
  EXPECT_EQ(model->Cell(2, 0), named);
}

// Keys and a double-click on LEN must neither open an editor nor change a value, in the model or
// in the engine.
TEST_F(OpenTest, TypingInAGridChangesNothing) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  RecordPage* t4 = form.RecordPageOf(4);
  form.SetActivePage(t4);
  QTableView* grid = t4->StringGrid();
  // Row 5, column 1 is the width value "1608".
  grid->setCurrentIndex(grid->model()->index(5, 1));
  QTest::keyClicks(grid, "77");
  QTest::keyClick(grid, Qt::Key_Delete);
  QTest::keyClick(grid, Qt::Key_F2);
  QTest::keyClick(grid, Qt::Key_Down);
  // A double-click edits a value in place (see the editing tests), but never LEN.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
  // No line-edit editor was created in the viewport.
  EXPECT_TRUE(grid->viewport()->findChildren<QLineEdit*>().isEmpty());
  EXPECT_EQ(t4->GridModel()->Cell(5, 1), QStringLiteral("1608"));
  // The engine's field 6 (grid row 5) keeps its value.
  EXPECT_EQ(list_type4_high_resolution_grayscale_fingerprint_image[0]->fieldGrid.Value(6), "1608");
  // The model itself marks the LEN value as not editable.
  EXPECT_FALSE(t4->GridModel()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);
}

// A double-click on a grid row opens the text insertion page with that field's type, IDC and value
// filled in.
TEST_F(OpenTest, GridRowHandsTheFieldToTheTextPage) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  QTableView* grid = form.RecordPageOf(1)->StringGrid();

  OpenRow(grid, 0);  // the first row hands nothing over
  EXPECT_EQ(form.ActivePageType(), 1);

  OpenRow(grid, 4);  // DAT, field 5
  EXPECT_EQ(form.selected_grid_row, 4);
  EXPECT_EQ(form.edit_record_type, 1);
  // Type 1 has no IDC list, so the IDC is -1.
  EXPECT_EQ(form.edit_idc, -1);
  EXPECT_EQ(form.edit_field_text, QStringLiteral("20090921"));
  EXPECT_EQ(form.field5_is_date, 1);
  EXPECT_EQ(form.text_field_list_type, 1);
  const QComboBox* fields = form.TabItemInsertTextIntoINist->TextFieldComboBox;
  // The field combo lists Type-1 fields, with field 5 at index 3.
  ASSERT_EQ(fields->count(), 17);
  EXPECT_EQ(fields->currentIndex(), 3);
  EXPECT_EQ(fields->currentText(), QStringLiteral("5, Code = DAT, Description = Date"));
  EXPECT_EQ(form.TabItemInsertTextIntoINist->TextFieldEdit->isHidden(), true);  // a date field
  EXPECT_EQ(form.ActivePage(), form.TabItemInsertTextIntoINist);
  // The page the row came from is remembered so closing the side page can return to it.
  EXPECT_EQ(form.previous_tab, form.RecordPageOf(1));
  form.CloseSidePage(form.TabItemInsertTextIntoINist);

  // Type-2: the IDC comes from the list, the value from the engine.
  form.SetActivePage(form.RecordPageOf(2));
  OpenRow(form.RecordPageOf(2)->StringGrid(), 2);
  EXPECT_EQ(form.edit_record_type, 2);
  EXPECT_EQ(form.edit_idc, 0);
  EXPECT_EQ(form.edit_field_text, QStringLiteral("domain defined text place holder"));
  EXPECT_EQ(form.field5_is_date, 0);
  // The Type-2 field combo holds 16382 entries, one fewer than the grid's 16383 rows.
  EXPECT_EQ(fields->count(), 16382);
  EXPECT_EQ(form.TabItemInsertTextIntoINist->TextFieldEdit->text(),
            QStringLiteral("domain defined text place holder"));
}

// For a Type-4 record, the IMP row hands that record's values to the Type-4 record page.
TEST_F(OpenTest, FingerprintGridRowHandsTheRecordToTheRecordPage) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  RecordPage* t4 = form.RecordPageOf(4);
  form.SetActivePage(t4);
  // The second record (IDC 2) is selected first, so its values, a width of 412, are handed over.
  t4->ListBox()->setCurrentRow(1);
  OpenRow(t4->StringGrid(), 2);  // IMP
  EXPECT_EQ(form.fingerprint_record_type, 4);
  EXPECT_EQ(form.fingerprint_is_binary, 0);
  EXPECT_EQ(form.edit_idc, 2);
  EXPECT_EQ(form.edit_imp, 2);
  EXPECT_EQ(form.edit_fgp1, 12);
  EXPECT_EQ(form.edit_fgp2, 255);
  EXPECT_EQ(form.edit_fgp6, 255);
  EXPECT_EQ(form.edit_isr, 0);
  EXPECT_EQ(form.edit_width, 412);
  EXPECT_EQ(form.edit_height, 1000);
  EXPECT_EQ(form.edit_gca, 1);
  EXPECT_EQ(form.ActivePage(), form.TabItemInsertType4Record);
  // While the record page is active, the caption names the record type.
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Type-4 high-resolution grayscale fingerprint image"));
  EXPECT_EQ(form.TabItemInsertType4Record->IDCEdit->text(), QStringLiteral("2"));
  EXPECT_EQ(form.TabItemInsertType4Record->ImageWidthEdit->text(), QStringLiteral("412"));
}

// The hand view's slot menu edits the record in a slot, or inserts a new one on an empty slot.
TEST_F(OpenTest, TypeFourSlotMenuOpensTheRecordPage) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  auto* t4 = qobject_cast<FingerprintPage*>(form.RecordPageOf(4));
  ASSERT_NE(t4, nullptr);
  ASSERT_NE(t4->ImageActions(), nullptr);
  form.SetActivePage(t4);

  // Edit on the slot of the plain left four fingers (FGP 14: the first record).
  number_of_current_image = t4->Hands()->RecordIndexOfSlot(14);
  ASSERT_EQ(number_of_current_image, 0);
  t4->ImageActions()->MenuEditType4Click();
  EXPECT_EQ(form.ActivePage(), form.TabItemInsertType4Record);
  EXPECT_EQ(form.previous_tab, t4);
  EXPECT_EQ(form.edit_fgp1, 14);
  EXPECT_EQ(form.edit_width, 1608);
  EXPECT_EQ(form.TabItemInsertType4Record->IDCEdit->text(), QStringLiteral("1"));
  EXPECT_EQ(form.TabItemInsertType4Record->edited_record_index, 0);
  // The record's image bytes come along with it for editing.
  EXPECT_EQ(form.TabItemInsertType4Record->edited_record_image_data.size(), 104259);
  // Cancel returns to the page the menu was used on.
  form.TabItemInsertType4Record->InsertType4RecordCancelButtonClick();
  EXPECT_EQ(form.ActivePage(), t4);

  // Insert on an empty slot: a new record at that finger position.
  t4->ImageActions()->SetPressedSlot(1);
  number_of_current_image = -1;
  t4->ImageActions()->MenuEditType4Click();
  EXPECT_EQ(form.ActivePage(), form.TabItemInsertType4Record);
  EXPECT_EQ(form.edit_fgp1, 1);
  EXPECT_EQ(form.TabItemInsertType4Record->edited_record_index, -1);
  EXPECT_FALSE(form.TabItemInsertType4Record->FGPComboBox[1]->isEnabled());
}

// After a resize, the list sits above the picture, both to the right of the grid, and the picture
// is fitted again.
TEST_F(OpenTest, ResizeFitsThePictureOfTheActiveRecordPage) {
  VAZI_REQUIRE_CORPUS("face_jpb_DOM_GMT_DCS.an2");
  TMainNISTForm form;
  form.show();
  form.active_page = 10;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("face_jpb_DOM_GMT_DCS.an2")));
  ASSERT_EQ(form.ActivePageType(), 10);
  RecordPage* t10 = form.RecordPageOf(10);
  // Waits for the background decode instead of calling WaitForPictures.
  ASSERT_TRUE(WaitFor([&] { return !t10->Image()->IsEmpty(); }));
  form.resize(1200, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.NISTEditorPageControl->width(), 1200);
  // The list above the picture, both to the right of the fields.
  EXPECT_EQ(t10->ListBox()->x(), t10->Image()->x());
  EXPECT_LT(t10->ListBox()->geometry().bottom(), t10->Image()->y());
  EXPECT_GT(t10->ListBox()->mapTo(t10, QPoint(0, 0)).x(),
            t10->StringGrid()->mapTo(t10, QPoint(t10->StringGrid()->width(), 0)).x());
  // The 768 x 1024 face is fitted by height, above the info strip, and centred.
  const QRect fitted = t10->Image()->FittedRect();
  // The picture area ends where the info strip starts, and the fitted height fills it.
  const int room = t10->Image()->PictureArea().height();
  EXPECT_EQ(room, t10->Image()->InfoStrip()->y());
  EXPECT_EQ(fitted.height(), room);
  // The width follows the aspect ratio: with a room of 600, 600 * 768 / 1024 = 450.
  EXPECT_NEAR(fitted.width(), room * 768.0 / 1024.0, 1.0);
  EXPECT_NEAR(fitted.center().x(), t10->Image()->width() / 2, 1);
}

// No file is opened: fonts and label heights are set when the window is shown.
TEST_F(OpenTest, FontPassSetsLabelAndListSizes) {
  TMainNISTForm form;
  form.show();
  form.SetActivePage(form.RecordPageOf(1));
  QCoreApplication::processEvents();
  // Placed by a layout, a label is as high as its text needs.
  const QLabel* label = form.RecordPageOf(1)->Detail()->Heading();
  EXPECT_DOUBLE_EQ(form.RecordPageOf(10)->IDCLabel()->font().pointSizeF(), 12.0);
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  EXPECT_DOUBLE_EQ(form.RecordPageOf(4)->ListBox()->font().pointSizeF(), 12.0);
}

// With 1608 x 1000 in 514 x 416, the width limits the scale: 1000 * 514 / 1608 = 319.7 gives 319,
// and (416 - 319) / 2 = 48 centres it.
TEST(BestFit, KeepsTheAspectRatioAndCentres) {
  struct Case {
    QSize image;
    QRect bounds, expected;
  } const cases[] = {
      {{1608, 1000}, {0, 0, 514, 416}, {0, 48, 514, 319}},
      {{400, 600}, {0, 0, 300, 300}, {50, 0, 200, 300}},
      {{10, 10}, {0, 0, 100, 50}, {25, 0, 50, 50}},  // small images are enlarged
      {{0, 0}, {0, 0, 100, 50}, {}},
  };
  // The width names the failing case.
  for (const Case& c : cases) EXPECT_EQ(BestFitRect(c.image, c.bounds), c.expected) << c.image.width();
}

// Skipped unless the build defines the demo transaction's path.
TEST_F(OpenTest, DemoTransactionShowsEveryEncoding) {
#ifndef VAZI_DEMO_FILE
  GTEST_SKIP() << "the demo transaction is built with the app";
#else
  MessageCatcher messages;
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(QStringLiteral(VAZI_DEMO_FILE)));
  EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 4, 8, 9, 10, 13}));
  EXPECT_EQ(IdcEntries(form.RecordPageOf(4)), (QStringList{"1", "2", "3", "4", "5"}));
  // Raw, JPEG, JPEG 2000, PNG, Group 4: every image decodes to its stated size
  // and is a picture rather than a flat field.
  for (int type : {4, 8, 10, 13}) {
    // Each record must decode to its own HLL by VLL size.
    for (const auto& record : NistType(type)->list) {
      const QImage image = RecordImage(*record, PictureCache::Request::kDecodeNow);
      ASSERT_FALSE(image.isNull()) << type << " " << record->IDC;
      EXPECT_EQ(image.width(), NistTextToIntDef(record->HLL, -1)) << type;
      EXPECT_EQ(image.height(), NistTextToIntDef(record->VLL, -1)) << type;
      // Every third pixel in each direction is sampled; both a dark and a light value must occur,
      // which a flat field would not give.
      int darkest = 255, lightest = 0;
      for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
          darkest = std::min(darkest, qGray(image.pixel(x, y)));
          lightest = std::max(lightest, qGray(image.pixel(x, y)));
        }
      EXPECT_LT(darkest, 80) << type;
      EXPECT_GT(lightest, 200) << type;
    }
  }
  EXPECT_EQ(form.RecordPageOf(9)->GridModel()->Cell(9, 1), QStringLiteral("4"));  // MIN
#endif
}

// Screenshot mode returns 0 and writes an image of kScreenshotSize for a readable file; for a
// missing file it returns 1, reports once, and still writes the output.
TEST_F(OpenTest, ScreenshotWritesTheWindowAndReportsUnreadableFiles) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  QTemporaryDir dir;
  MessageCatcher messages;
  {
    TMainNISTForm form;
    const QString out = dir.filePath("shot.png");
    EXPECT_EQ(RunScreenshot(form, Corpus("type4-slaps.an2k"), out, 4), 0);
    EXPECT_EQ(form.ActivePageType(), 4);
    const QImage shot(out);
    EXPECT_EQ(shot.size(), kScreenshotSize);
    // The slaps are painted in their slots, not the empty slots' picture.
    const HandView* hands = form.RecordPageOf(4)->findChild<HandView*>();
    ASSERT_NE(hands, nullptr);
    // Share of pixels darker than 160 in a slot; the slot's rect is taken in form coordinates and
    // used directly as pixel positions in the shot.
    auto darkShare = [&](const FingerSlot* slot) {
      const QRect r(slot->mapTo(&form, QPoint(0, 0)), slot->size());
      int dark = 0, all = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all) dark += qGray(shot.pixel(x, y)) < 160;
      // A zero-sized slot gives 0 instead of dividing by zero.
      return all ? static_cast<double>(dark) / all : 0.0;
    };
    int filled = 0;
    double emptyShare = -1;
    // Visible slots holding a record count as filled and must be dark enough; empty slots keep the
    // largest dark share among them.
    for (int s = 1; s <= 14; ++s) {
      const FingerSlot* slot = hands->Slot(s);
      if (!slot || !slot->isVisible()) continue;
      if (hands->RecordIndexOfSlot(s) < 0) {
        emptyShare = std::max(emptyShare, darkShare(slot));
        continue;
      }
      ++filled;
      EXPECT_FALSE(slot->Bitmap().isNull()) << "slot " << s;
      EXPECT_GT(darkShare(slot), 0.05) << "slot " << s;
    }
    // The sample's four records fill four slots.
    EXPECT_EQ(filled, 4);
    // If no empty slot is visible, emptyShare stays -1 and passes.
    EXPECT_LT(emptyShare, 0.05) << emptyShare;
  }
  {
    TMainNISTForm form;
    // No file at the given path: exit code 1 and one message.
    EXPECT_EQ(RunScreenshot(form, dir.filePath("missing.an2"), dir.filePath("missing.png"), 0), 1);
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("missing.png")));
  }
}

TEST_F(OpenTest, DroppedFileIsOpened) {
  VAZI_REQUIRE_CORPUS("valid1.1.an2");
  TMainNISTForm form;
  form.show();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Corpus("valid1.1.an2"))});
  // The form must accept a drag carrying a local file URL before the drop is sent.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  // The drop starts the open; the waits below let it finish before the Type-4 page is checked.
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  // The caption of the open itself ends in the name too: wait for the last one.
  EXPECT_TRUE(WaitFor([&] { return form.windowTitle() == kTitle1997 + QStringLiteral(" - valid1.1.an2"); }));
  ASSERT_TRUE(form.WaitForPictures());
  EXPECT_TRUE(form.IsPageVisible(form.RecordPageOf(4)));
}
