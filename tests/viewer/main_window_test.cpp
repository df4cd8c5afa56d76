// Start-up, menu, caption, side pages and the settings file.
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QUrl>

#include "hand_view.h"
#include "field_grid_model.h"
#include "fit_image_view.h"
#include "about_page.h"
#include "batch_extractor_page.h"
#include "insert_image_page.h"
#include "insert_record_page.h"
#include "main_nist_form.h"
#include "text_field_page.h"
#include "nist_engine.h"
#include "record_page.h"
#include "viewer_test_support.h"

using namespace viewer_test;

namespace {

// Fixture for every test here: it deletes the viewer's settings file both before and after each
// test, so each form starts from no stored values and no test leaves keys behind for the next one.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveSettings(); }
  void TearDown() override { RemoveSettings(); }
};

// Gathers the texts of a menu's actions in order and drops separators, so the comparisons below
// list only item names; a menu with no actions gives an empty list.
QStringList MenuTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  return texts;
}

// Walks kNistRecordTypes in its own order and keeps each type whose record page the form reports
// as visible.
QList<int> VisibleRecordPages(const TMainNISTForm& form) {
  QList<int> types;
  for (int type : kNistRecordTypes)
    if (form.IsPageVisible(form.RecordPageOf(type))) types << type;
  return types;
}

}  // namespace

TEST_F(MainWindowTest, StartsWithDefaultsWhenThereIsNoSettingsFile) {
  TMainNISTForm form;
  // Constructing the form sets the global MainNISTForm pointer to it; the globals checked below
  // are filled in during that construction.
  EXPECT_EQ(MainNISTForm, &form);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1-2000) viewer"));
  // Index 1 is the Interpol naming, which is why the Type-2 selector shows that text; items 0 and
  // 2 are Numbers and FBI, as the tab-text test checks.
  EXPECT_EQ(string_grid_internal2_template_number, 1);
  EXPECT_EQ(form.RecordPageOf(2)->ComboBox()->currentText(),
            QStringLiteral("Interpol version of Type-2 fields names"));
  // The type is streamed into the failure message so that a failing type among 3 to 6 can be
  // identified.
  for (int type = 3; type <= 6; ++type) EXPECT_EQ(form.ScreenViewTypeOf(type), 0) << type;
  // active_page holds a record type number, not a tab index, so its default of 1 matches the
  // active Type-1 page checked below.
  EXPECT_EQ(form.active_page, 1);
  EXPECT_EQ(maximum_field_length, 16384);
  EXPECT_EQ(number_of_rows_1, 1024);
  EXPECT_EQ(number_of_rows_2, 16384);
  EXPECT_EQ(VisibleRecordPages(form), QList<int>{1});
  EXPECT_EQ(form.ActivePageType(), 1);
  EXPECT_FALSE(form.IsPageVisible(form.TabItemAbout));
  // previous_tab already refers to a page at start-up, but that page is not shown.
  EXPECT_EQ(form.previous_tab->isVisible(), false);
}

TEST_F(MainWindowTest, MenuHasEveryItemAndHidesView) {
  TMainNISTForm form;
  QStringList menus;
  for (const QAction* a : form.menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"File", "Edit", "Record", "Insert", "View", "Tools", "Help"}));
  EXPECT_EQ(MenuTexts(form.MenuEdit), (QStringList{"Undo", "Redo"}));
  EXPECT_EQ(MenuTexts(form.MenuRecord), (QStringList{"Delete record", "Replace image..."}));
  // Save and Open use the platform's standard key sequences, while Undo and Redo are fixed to
  // Ctrl+Z and Ctrl+Shift+Z.
  EXPECT_EQ(form.MenuSave->shortcut(), QKeySequence(QKeySequence::Save));
  EXPECT_EQ(form.MenuUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(form.MenuRedo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  // The View menu exists and holds one item, but its entry on the menu bar is hidden.
  EXPECT_FALSE(form.MenuView->menuAction()->isVisible());
  EXPECT_EQ(MenuTexts(form.MenuFile), (QStringList{"New", "Open...", "Save", "Save As...", "Quit"}));
  // With nothing opened yet, Save starts disabled.
  EXPECT_FALSE(form.MenuSave->isEnabled());
  EXPECT_EQ(form.MenuOpenNIST->shortcut(), QKeySequence(QKeySequence::Open));
  EXPECT_EQ(MenuTexts(form.MenuInsert), QStringList{"Insert new record"});
  EXPECT_EQ(MenuTexts(form.MenuView), QStringList{"Show zoom toolbar"});
  EXPECT_TRUE(form.MenuShowZoomToolbar->isCheckable());
  EXPECT_EQ(MenuTexts(form.MenuTools), (QStringList{"NIST file batch extractor", "Check transaction"}));
  EXPECT_EQ(MenuTexts(form.MenuHelp), QStringList{"About"});
}

// Holds 24 entries: types 1 to 22, plus 98 and 99. Each tab text begins with its type number.
TEST_F(MainWindowTest, RecordPagesCarryTheirTabTexts) {
  const std::pair<int, const char*> expected[] = {
      {1, "1 Transaction Information"},
      {2, "2 Descriptive Text (User-defined)"},
      {3, "3 Fingerprint Image Data (Low-resolution grayscale)"},
      {4, "4 Fingerprint Image Data (High-resolution grayscale)"},
      {5, "5 Fingerprint Image Data (Low-resolution binary)"},
      {6, "6 Fingerprint Image Data (High-resolution binary)"},
      {7, "7 Image Data (User-defined)"},
      {8, "8 Signature Image Data"},
      {9, "9 Minutiae Data"},
      {10, "10 Facial and SMT Image Data"},
      {11, "11 Forensic and Investigatory Voice"},
      {12, "12 Forensic Dental and Oral"},
      {13, "13 Latent Image Data (Variable-resolution)"},
      {14, "14 Tenprint Fingerprint Impressions (Variable-resolution)"},
      {15, "15 Palmprint Image Data (Variable-resolution)"},
      {16, "16 User-defined Testing Image Data (Variable-resolution)"},
      {17, "17 Iris Image"},
      {18, "18 DNA"},
      {19, "19 Plantar Image"},
      {20, "20 Source Representation"},
      {21, "21 Associated Context"},
      {22, "22 Non-photographic Imagery Data"},
      {98, "98 Information Assurance"},
      {99, "99 CBEFF Biometric Data"},
  };
  TMainNISTForm form;
  QTabWidget* tabs = form.NISTEditorPageControl;
  // Each page is looked up by its tab index, and its grid name is built from the type number, for
  // example Type14StringGrid.
  for (const auto& [type, text] : expected) {
    RecordPage* page = form.RecordPageOf(type);
    ASSERT_NE(page, nullptr) << type;
    EXPECT_EQ(tabs->tabText(tabs->indexOf(page)), QString::fromLatin1(text));
    EXPECT_EQ(page->StringGrid()->objectName(), QStringLiteral("Type%1StringGrid").arg(type));
    // Only the Type-9 grid has 12 columns; every other grid has the three columns Code, Value and
    // Description.
    EXPECT_EQ(page->GridModel()->columnCount(), type == 9 ? 12 : 3) << type;
    // For the other pages, the image is hidden only on types 1 and 2, and the list box only on
    // type 1; a type-7 page shows both.
    if (!HasHandsView(type)) {  // the pages with hands show what their view type asks for
      EXPECT_EQ(page->Image()->isHidden(), type <= 2) << type;
      EXPECT_EQ(page->ListBox()->isHidden(), type == 1) << type;
    }
  }
  // Each hands-view type offers the same three choices in a fixed order. Index 2, the IDC view, is
  // the value that the Type-4 settings cases store.
  for (int type : kHandsViewTypes) {
    QComboBox* selector = form.RecordPageOf(type)->ComboBox();
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->count(), 3);
    EXPECT_EQ(selector->itemText(0), QStringLiteral("Hands view"));
    EXPECT_EQ(selector->itemText(1), QStringLiteral("Hands view with fingerprint information"));
    EXPECT_EQ(selector->itemText(2), QStringLiteral("IDC (Image Designation Character) view"));
  }
  // The selector indexes 0, 1 and 2 are the values written to and read from the
  // Type2/Type2FieldNames key.
  EXPECT_EQ(form.RecordPageOf(2)->ComboBox()->itemText(0), QStringLiteral("Numbers"));
  EXPECT_EQ(form.RecordPageOf(2)->ComboBox()->itemText(2), QStringLiteral("FBI version of Type-2 fields names"));
}

TEST_F(MainWindowTest, TypeOneGridShowsTheEngineTableShiftedByOneRow) {
  TMainNISTForm form;
  const FieldGridModel* model = form.RecordPageOf(1)->GridModel();
  // Eighteen rows means the last index is 17, which is where GNS sits.
  ASSERT_EQ(model->rowCount(), 18);
  EXPECT_EQ(model->Cell(0, 0), QStringLiteral("LEN"));
  EXPECT_EQ(model->Cell(0, 2), QStringLiteral("Logical record length"));
  EXPECT_EQ(model->Cell(4, 0), QStringLiteral("DAT"));
  EXPECT_EQ(model->Cell(17, 0), QStringLiteral("GNS"));
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Code"));
  EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Value"));
  EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Description"));
  // Code and description as wide as their texts; the value the rest.
  form.show();
  QCoreApplication::processEvents();
  const QTableView* grid = form.RecordPageOf(1)->StringGrid();
  // The checks use GE rather than EQ because a column may be wider than its text when padding is
  // included.
  EXPECT_GE(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance(QStringLiteral("GNS")));
  EXPECT_GE(grid->columnWidth(2), grid->fontMetrics().horizontalAdvance(QStringLiteral("Logical record length")));
  EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
}

// One parameterised case holds the test-name suffix, the settings key, the raw stored text, and
// the value the form should end up with.
struct StoredCase {
  const char* name;
  const char* key;
  const char* stored;
  int expected;
};

// Derives from the fixture so that each parameter also gets the settings file removed before and
// after.
class SettingsReadTest : public MainWindowTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(SettingsReadTest, ChecksEachStoredValue) {
  const StoredCase& c = GetParam();
  // Writes the single key before the form is constructed, because the constructor is where the
  // settings are read.
  WriteSettings({{c.key, c.stored}});
  TMainNISTForm form;
  const QString key = QString::fromLatin1(c.key);
  // The key prefix picks what to check: the Type-2 naming global and its selector index, the
  // remembered page, or otherwise the Type-4 view type.
  if (key.startsWith("Type2/")) {
    EXPECT_EQ(string_grid_internal2_template_number, c.expected);
    EXPECT_EQ(form.RecordPageOf(2)->ComboBox()->currentIndex(), c.expected);
  } else if (key.startsWith("View/")) {
    EXPECT_EQ(form.active_page, c.expected);
  } else {
    EXPECT_EQ(form.Type4ScreenViewType, c.expected);
  }
}

// Naming values 7 and -1 fall back to 0, but "two" keeps the default 1, and 2 is kept. View 3
// becomes 0, and 2 is kept. Pages 0, 18 and 22 fall back to 1, while 17 and 99 are kept.
INSTANTIATE_TEST_SUITE_P(
    Viewer, SettingsReadTest,
    ::testing::Values(StoredCase{"NamingAboveRange", "Type2/Type2FieldNames", "7", 0},
                      StoredCase{"NamingBelowRange", "Type2/Type2FieldNames", "-1", 0},
                      StoredCase{"NamingFbi", "Type2/Type2FieldNames", "2", 2},
                      StoredCase{"NamingNotANumber", "Type2/Type2FieldNames", "two", 1},
                      StoredCase{"ViewAboveRange", "Type4/Type4ScreenViewType", "3", 0},
                      StoredCase{"ViewIdc", "Type4/Type4ScreenViewType", "2", 2},
                      StoredCase{"PageBeyondSeventeen", "View/active_page", "22", 1},
                      StoredCase{"PageEighteen", "View/active_page", "18", 1},
                      StoredCase{"PageZero", "View/active_page", "0", 1},
                      StoredCase{"PageSeventeen", "View/active_page", "17", 17},
                      StoredCase{"PageCbeff", "View/active_page", "99", 99}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, NamingOutOfRangeReloadsTheTableBeforeTheCheck) {
  // 7 is handed to the name table as it is (which loads plain numbers), then
  // checked down to 0.
  WriteSettings({{"Type2/Type2FieldNames", "7"}});
  TMainNISTForm form;
  // The plain-number load leaves row 18's code as the text "18".
  EXPECT_EQ(StringGridInternal2_template.code[18], "18");
  EXPECT_EQ(form.RecordPageOf(2)->ComboBox()->currentText(), QStringLiteral("Numbers"));
}

TEST_F(MainWindowTest, SystemSettingsSizeTheEngineTables) {
  // Both keys live under System/ and set engine-wide globals rather than per-page values.
  WriteSettings({{"System/number_of_rows_2", "2000"}, {"System/maximum_field_length", "4096"}});
  {
    TMainNISTForm form;
    EXPECT_EQ(number_of_rows_2, 2000);
    EXPECT_EQ(maximum_field_length, 4096);
    EXPECT_EQ(StringGridInternal2_template.rows(), 2000);
  }
  RemoveSettings();
  TMainNISTForm form;
  // A form constructed without the keys sets the globals back to their defaults instead of keeping
  // 2000 from the earlier form.
  EXPECT_EQ(number_of_rows_2, 16384);
  EXPECT_EQ(StringGridInternal2_template.rows(), 16384);
}

TEST_F(MainWindowTest, ClosingWithoutChangesWritesNothing) {
  TMainNISTForm form;
  form.Type3ScreenViewType = 2;  // no Type-3 record is loaded: not saved
  form.FormClose();
  // Reads the file directly in INI format. The failure message joins any stray keys so they can be
  // seen.
  QSettings settings(ViewerSettingsFileName(), QSettings::IniFormat);
  EXPECT_TRUE(settings.allKeys().isEmpty()) << settings.allKeys().join(",").toStdString();
}

TEST_F(MainWindowTest, ClosingWritesChangedValuesOfLoadedTypesOnly) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  // From what is expected below, the opened file makes types 2 and 4 count as loaded, but not type
  // 3.
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  form.RecordPageOf(2)->ComboBox()->setCurrentIndex(0);
  form.RecordPageOf(4)->ComboBox()->setCurrentIndex(2);
  form.Type3ScreenViewType = 1;
  // The active page is stored as its record type, so the Type-4 page is saved as "4".
  form.SetActivePage(form.RecordPageOf(4));
  form.FormClose();
  EXPECT_EQ(StoredSetting("Type2/Type2FieldNames"), QStringLiteral("0"));
  EXPECT_EQ(StoredSetting("Type4/Type4ScreenViewType"), QStringLiteral("2"));
  EXPECT_EQ(StoredSetting("View/active_page"), QStringLiteral("4"));
  QSettings settings(ViewerSettingsFileName(), QSettings::IniFormat);
  EXPECT_FALSE(settings.contains("Type3/Type3ScreenViewType"));

  // The next start reads them back.
  TMainNISTForm again;
  EXPECT_EQ(string_grid_internal2_template_number, 0);
  EXPECT_EQ(again.Type4ScreenViewType, 2);
  EXPECT_EQ(again.active_page, 4);
}

TEST_F(MainWindowTest, ClosingOnASidePageKeepsTheRememberedPage) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  WriteSettings({{"View/active_page", "2"}});
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  form.SetActivePage(form.RecordPageOf(4));
  // Closing while a side page is active, whose page type is 0, keeps the remembered value 2
  // instead of storing 4 or 0.
  form.AboutButtonClick();
  form.FormClose();
  EXPECT_EQ(form.active_page, 2);
  EXPECT_EQ(StoredSetting("View/active_page"), QStringLiteral("2"));
}

TEST_F(MainWindowTest, UnusableSettingsFolderGivesDefaultsAndSavesNothing) {
  WriteSettings({{"View/active_page", "4"}});
  // Saves the current value so it can be put back before the real settings file is read again.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  QTemporaryDir dir;
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A regular file where a folder is expected means no settings folder can be used. The form then
  // leaves settings_file_name empty, ignores the stored page 4, and writes nothing on close.
  qputenv("XDG_CONFIG_HOME", dir.filePath("file").toUtf8());  // a file, not a folder
  {
    TMainNISTForm form;
    EXPECT_TRUE(form.settings_file_name.isEmpty());
    EXPECT_EQ(form.active_page, 1);
    form.RecordPageOf(2)->ComboBox()->setCurrentIndex(0);
    form.FormClose();
  }
  // Restored before StoredSetting, so the check reads the file written at the start of the test.
  qputenv("XDG_CONFIG_HOME", saved);
  EXPECT_EQ(StoredSetting("View/active_page"), QStringLiteral("4"));
}

TEST_F(MainWindowTest, CaptionMarksAChangedTransaction) {
  TMainNISTForm form;
  form.program_title = QStringLiteral("T - a.nist");
  form.UpdateVAZIzidiruCaption();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("T - a.nist"));
  // Any nonzero transaction_changed appends an asterisk to program_title, so "T - a.nist" becomes
  // "T - a.nist*".
  form.transaction_changed = 1;
  form.UpdateVAZIzidiruCaption();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("T - a.nist*"));
}

TEST_F(MainWindowTest, SidePagesOpenAndReturnToThePreviousPage) {
  TMainNISTForm form;
  struct Side {
    QWidget* page;
    std::function<void()> open;
  };
  const Side sides[] = {
      {form.TabItemAbout, [&] { form.MenuAboutNISTClick(); }},
      {form.TabItemNISTbatchExtractor, [&] { form.MenuFileConverterNISTClick(); }},
      {form.TabItemInsertImage, [&] { form.MenuInsertRecordClick(); }},
      {form.TabItemInsertTextIntoINist, [&] { form.ShowInsertTextIntoINistTabItem(); }},
      {form.TabItemInsertType4Record, [&] { form.ShowTabItemInsertType4RecordTabItem(); }},
  };
  // Each close returns to the Type-1 page, so every side page is opened from there and
  // previous_tab stays the Type-1 page; a side page reports page type 0.
  for (const Side& side : sides) {
    side.open();
    EXPECT_TRUE(form.IsPageVisible(side.page));
    EXPECT_EQ(form.ActivePage(), side.page);
    EXPECT_EQ(form.previous_tab, form.RecordPageOf(1));
    EXPECT_EQ(form.ActivePageType(), 0);
    form.CloseSidePage(side.page);
    EXPECT_FALSE(form.IsPageVisible(side.page));
    EXPECT_EQ(form.ActivePage(), form.RecordPageOf(1));
  }
}

TEST_F(MainWindowTest, InputCanBeSwitchedOff) {
  TMainNISTForm form;
  // Turning input off disables the page control and the menu-bar entries of these five menus;
  // passing true turns them back on.
  form.MainFormInputEnabled(false);
  EXPECT_FALSE(form.NISTEditorPageControl->isEnabled());
  for (QMenu* menu : {form.MenuFile, form.MenuInsert, form.MenuView, form.MenuTools, form.MenuHelp})
    EXPECT_FALSE(menu->menuAction()->isEnabled());
  form.MainFormInputEnabled(true);
  EXPECT_TRUE(form.NISTEditorPageControl->isEnabled());
  EXPECT_TRUE(form.MenuHelp->menuAction()->isEnabled());
}

// Records each URL given to its slot. QDesktopServices calls the handler's slot by name with a
// QUrl, which needs Q_OBJECT and the moc include at the end of the file.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, OpenUrlGoesToTheDesktopService) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  // OpenURL is static and reports success once the desktop service has taken the URL.
  EXPECT_TRUE(TMainNISTForm::OpenURL(QStringLiteral("https://example.org/a b;rm -rf x")));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  // Exactly one call is made, and its host parses as example.org, so the space and the text after
  // the semicolon stay part of that single URL.
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0].host(), QStringLiteral("example.org"));
}

#include "main_window_test.moc"
