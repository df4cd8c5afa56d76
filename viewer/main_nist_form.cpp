// Construction, menu, settings, caption and the side-page pattern.
#include "main_nist_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

#include "about_page.h"
#include "image_content.h"
#include "transaction_title.h"
#include "editor_operations.h"
#include "field_text.h"
#include "batch_extractor_page.h"
#include "fingerprint_page.h"
#include "hand_view.h"
#include "insert_image_page.h"
#include "insert_record_page.h"
#include "nist_engine.h"
#include "record_page.h"
#include "text_field_page.h"
#include "record_page_factory.h"
#include "viewer_messages.h"
#include "viewer_settings.h"

// Global pointer to the form; the constructor sets it and the destructor clears it only if it
// still points at that form.
TMainNISTForm* MainNISTForm = nullptr;

namespace {

// A key's value as an integer; the default when it is missing or not an integer.
int ReadIntSetting(QSettings* settings, const QString& key, int fallback) {
  // A missing settings object, like a missing key, gives the fallback.
  if (!settings || !settings->contains(key)) return fallback;
  bool ok = false;
  // The text must be a whole base-10 integer: "250" gives 250, while "250px" or "" gives the
  // fallback.
  const int value = settings->value(key).toString().toInt(&ok, 10);
  return ok ? value : fallback;
}

// "Layout/Type10FieldsWidth" and so on.
QString LayoutKey(int type, const char* what) {
  return QStringLiteral("Layout/Type%1%2").arg(type).arg(QLatin1String(what));
}
// Upper bound for stored splitter positions in pixels; larger values are ignored when read.
constexpr int kLargestSplitterPosition = 100000;

std::unique_ptr<QSettings> OpenSettingsFile(const QString& fileName) {
  // An empty name means no settings file: readers then get null and use their defaults, and
  // nothing is written.
  if (fileName.isEmpty()) return nullptr;
  auto settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
  // Written through a temporary file that replaces the old one in one step.
  settings->setAtomicSyncRequired(true);
  return settings;
}

}  // namespace

void ApplySystemSettingsToEngine() {
  // Each limit keeps the NistLimits default when its key is missing or not an integer.
  const auto settings = OpenSettingsFile(ViewerSettingsFileName());
  NistLimits limits;
  limits.maximumFieldLength =
      ReadIntSetting(settings.get(), QStringLiteral("System/maximum_field_length"), limits.maximumFieldLength);
  limits.numberOfRows1 = ReadIntSetting(settings.get(), QStringLiteral("System/number_of_rows_1"), limits.numberOfRows1);
  limits.numberOfRows2 = ReadIntSetting(settings.get(), QStringLiteral("System/number_of_rows_2"), limits.numberOfRows2);
  NIST_Engine_SetLimits(limits);
}

TMainNISTForm::TMainNISTForm(QWidget* parent) : QMainWindow(parent) {
  MainNISTForm = this;
  setObjectName(QStringLiteral("MainNISTForm"));
  setAcceptDrops(true);
  // Notices flagged as internal stay off the status bar; the rest show for 5000 ms.
  InstallEngineMessagePresenter([this](const QString& notice) {
    if (!IsInternalNotice(notice)) statusBar()->showMessage(notice, 5000);
  });
  // Every page starts marked as needing its text and its image refreshed.
  page_text_refresh.fill(1);
  page_image_refresh.fill(1);

  // 1. Menu, with the Exit item reading "Quit".
  CreateMenus();
  MenuExit->setText(QStringLiteral("Quit"));
  // 2. The page a side page returns to until one was opened from a real page.
  placeholder_page_ = new QWidget(this);
  placeholder_page_->hide();
  // placeholder_page_ is never added to the tab control, so indexOf gives -1 for it; CloseSidePage
  // relies on that to see that no real page was left.
  previous_tab = placeholder_page_;
  // 3, 4. Pages, each grid with three columns (Type-9 twelve) and no rows; first layout.
  CreatePages();
  CreateCheckControls();
  OpenStatusLabel = new QLabel(this);
  OpenStatusLabel->setObjectName(QStringLiteral("OpenStatusLabel"));
  statusBar()->insertPermanentWidget(0, OpenStatusLabel);
  CreateOpenControls();
  // The window is sized so that the client area between menu bar plus toolbar and status bar gets
  // the designed size.
  resize(kDesignedClientWidth, kDesignedClientHeight + menuBar()->sizeHint().height() +
                                   MainToolBar->sizeHint().height() + statusBar()->sizeHint().height());
  FirstLayout();
  // 5.
  MenuView->menuAction()->setVisible(false);
  // 6. The "System" settings size the engine's tables, so they come first.
  ApplySystemSettingsToEngine();
  // Created only after the limits from the settings file are set.
  NIST_Engine_Create();
  CopyStringGrid1();
  // 7.
  program_title = viewer_title;
  transaction_changed = 0;
  // 9.
  blank_bitmap = QImage(100, 100, QImage::Format_ARGB32_Premultiplied);
  blank_bitmap.fill(Qt::transparent);
  // One empty bitmap per fingerprint type 3 to 6, indexed by type - 3: Type-5 uses entry 2.
  for (QImage& bitmap : empty_finger_bitmap) bitmap = MakeEmptyFingerBitmap();
  for (int type = 3; type <= 6; ++type) {
    // Pages that are not a FingerprintPage are skipped, since qobject_cast gives null for them.
    if (auto* page = qobject_cast<FingerprintPage*>(RecordPageOf(type))) {
      page->SetEmptyFingerBitmap(empty_finger_bitmap[static_cast<size_t>(type - 3)]);
      connect(page, &FingerprintPage::fingerprintHandOver, this,
              [this](const FingerprintHandOver& values) { FingerprintSlotHandOver(values); });
    }
  }
  // 10. The fingerprint view selectors start on item 1.
  for (int type : kHandsViewTypes) {
    // The combo handlers are connected only further down, so the view is applied directly here.
    RecordPageOf(type)->SelectComboItem(1);
    RecordPageOf(type)->ApplyViewType(1);
  }
  // 11.
  ReadSettings();
  // 12.
  QApplication::setApplicationName(QStringLiteral("VURO viri ruvevi"));
  UpdateVAZIzidiruCaption();
  // 13. Not connected yet: this selection reloads nothing.
  RecordPageOf(2)->SelectComboItem(string_grid_internal2_template_number);
  // 15.
  clearNISTForm();
  SetPageVisible(RecordPageOf(1), true);
  SetActivePage(RecordPageOf(1));
  // 16. The page handlers.
  for (RecordPage* page : record_pages_) {
    // idcListClicked gets two handlers; Qt runs them in connection order, so the list click is
    // handled before the edit actions are refreshed.
    connect(page, &RecordPage::idcListClicked, this, [this](int type) { TypeNListBoxClick(type); });
    connect(page, &RecordPage::gridRowHandedOver, this,
            [this](int type, int row) { TypeNStringGridSelChanged(type, row); });
    connect(page, &RecordPage::onlyFieldsPresentToggled, this, [this](bool only) { SetOnlyFieldsPresent(only); });
    connect(page, &RecordPage::fieldEdited, this, [this](int type, int index, int field, const QString& value) {
      // The grid's text is converted to bytes and stored as a one-field edit of record {type,
      // index}.
      EditRecordFields({type, index}, {{field, FieldTextToBytes(value)}});
    });
    connect(page, &RecordPage::idcListClicked, this, [this](int) { UpdateEditActions(); });
    // The Record menu also on the IDC list's context menu.
    page->ListBox()->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The same QAction objects as in the Record menu, so enabling or disabling them changes both
    // places.
    page->ListBox()->addAction(MenuDeleteRecord);
    page->ListBox()->addAction(MenuReplaceImage);
    connect(page, &RecordPage::comboBoxChanged, this, [this](int type, int) {
      // Type-2 has its own combo handler; every other type shares one.
      if (type == 2)
        Type2ComboBoxChange();
      else
        TypeNComboBoxChange(type);
    });
  }
  connect(NISTEditorPageControl, &QTabWidget::currentChanged, this, [this](int) { NISTEditorPageControlChange(); });
  // The side pages' storing operations edit the open transaction.
  EditorSink& sink = EditorStoreSink();
  // Each sink returns 1 for success and 0 for failure, from the bool of the form's edit methods.
  sink.insertRecordTxtField = [this](RecordRef r, int field, const std::string& value) {
    return EditRecordFields(r, {{field, value}}) ? 1 : 0;
  };
  sink.insertRecordBinaryFieldFromFile = [this](RecordRef r, const std::string& file, int compressed, int w, int h) {
    // decodeName turns the 8-bit file name into a QString with the platform's file-name encoding.
    const QString name = QFile::decodeName(QByteArray::fromStdString(file));
    // A negative index asks for a new record of r.type; otherwise the existing record's image is
    // replaced.
    return (r.index < 0 ? InsertRecordFromFile(r.type, name, compressed, w, h)
                        : ReplaceRecordImage(r, name, compressed, w, h))
               ? 1
               : 0;
  };
  sink.updateRecordFields = [this](RecordRef r, const std::map<int, std::string>& fields) {
    return EditRecordFields(r, fields) ? 1 : 0;
  };
  UpdateEditActions();
  // 18.
  ResizeAllComponents();
}

TMainNISTForm::~TMainNISTForm() {
  // The editor sink's lambdas capture this, so the sink is reset to an empty EditorSink before the
  // form is gone.
  DestroyOpenControls();
  SetNISTNoticeSink(nullptr);
  EditorStoreSink() = EditorSink{};
  NIST_Engine_Delete();
  // Another form may have taken the global since; it is cleared only if it still points here.
  if (MainNISTForm == this) MainNISTForm = nullptr;
}

void TMainNISTForm::CreateMenus() {
  MenuFile = menuBar()->addMenu(QStringLiteral("File"));
  MenuNew = MenuFile->addAction(QStringLiteral("New"));
  MenuOpenNIST = MenuFile->addAction(QStringLiteral("Open..."));
  MenuOpenNIST->setShortcut(QKeySequence::Open);
  MenuSave = MenuFile->addAction(QStringLiteral("Save"));
  MenuSave->setShortcut(QKeySequence::Save);
  MenuSaveAs = MenuFile->addAction(QStringLiteral("Save As..."));
  MenuSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  MenuFile->addSeparator();
  MenuExit = MenuFile->addAction(QStringLiteral("Exit"));
  MenuExit->setShortcut(QKeySequence::Quit);

  MenuEdit = menuBar()->addMenu(QStringLiteral("Edit"));
  MenuUndo = MenuEdit->addAction(QStringLiteral("Undo"));
  MenuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  MenuRedo = MenuEdit->addAction(QStringLiteral("Redo"));
  MenuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

  MenuRecord = menuBar()->addMenu(QStringLiteral("Record"));
  MenuDeleteRecord = MenuRecord->addAction(QStringLiteral("Delete record"));
  MenuReplaceImage = MenuRecord->addAction(QStringLiteral("Replace image..."));

  MenuInsert = menuBar()->addMenu(QStringLiteral("Insert"));
  MenuInsertRecord = MenuInsert->addAction(QStringLiteral("Insert new record"));

  MenuView = menuBar()->addMenu(QStringLiteral("View"));
  MenuShowZoomToolbar = MenuView->addAction(QStringLiteral("Show zoom toolbar"));
  MenuShowZoomToolbar->setCheckable(true);

  MenuTools = menuBar()->addMenu(QStringLiteral("Tools"));
  MenuFileConverterNIST = MenuTools->addAction(QStringLiteral("NIST file batch extractor"));

  MenuHelp = menuBar()->addMenu(QStringLiteral("Help"));
  MenuAboutNIST = MenuHelp->addAction(QStringLiteral("About"));

  connect(MenuOpenNIST, &QAction::triggered, this, [this] { MenuOpenNISTClick(); });
  connect(MenuSave, &QAction::triggered, this, [this] { MenuSaveClick(); });
  connect(MenuSaveAs, &QAction::triggered, this, [this] { MenuSaveAsClick(); });
  connect(MenuUndo, &QAction::triggered, this, [this] { MenuUndoClick(); });
  connect(MenuRedo, &QAction::triggered, this, [this] { MenuRedoClick(); });
  connect(MenuDeleteRecord, &QAction::triggered, this, [this] { MenuDeleteRecordClick(); });
  connect(MenuReplaceImage, &QAction::triggered, this, [this] { MenuReplaceImageClick(); });
  // Both menus refresh their actions' enabled state just before opening.
  connect(MenuRecord, &QMenu::aboutToShow, this, [this] { UpdateEditActions(); });
  connect(MenuEdit, &QMenu::aboutToShow, this, [this] { UpdateEditActions(); });
  connect(MenuExit, &QAction::triggered, this, [this] { MenuExitClick(); });
  connect(MenuInsertRecord, &QAction::triggered, this, [this] { MenuInsertRecordClick(); });
  connect(MenuFileConverterNIST, &QAction::triggered, this, [this] { MenuFileConverterNISTClick(); });
  connect(MenuAboutNIST, &QAction::triggered, this, [this] { MenuAboutNISTClick(); });
}

void TMainNISTForm::CreatePages() {
  NISTEditorPageControl = new QTabWidget(this);
  NISTEditorPageControl->setObjectName(QStringLiteral("NISTEditorPageControl"));
  // No frame: a page is as wide as the tab control, as the layout assumes.
  NISTEditorPageControl->setDocumentMode(true);
  NISTEditorPageControl->setUsesScrollButtons(true);
  setCentralWidget(NISTEditorPageControl);

  // record_pages_[i] holds the page built from the i-th table entry, added as tabs in table order.
  const auto& table = RecordPageTable();
  for (size_t i = 0; i < table.size(); ++i) {
    RecordPage* page = CreateRecordPage(table[i].type, NISTEditorPageControl);
    record_pages_[i] = page;
    NISTEditorPageControl->addTab(page, QString::fromLatin1(table[i].tabText));
  }
  TabItemInsertType4Record = new InsertRecordPage(NISTEditorPageControl);
  // Side pages are added after the record pages, each with its tab hidden.
  AddSidePage(TabItemInsertType4Record, QStringLiteral("Insert record"));
  TabItemInsertImage = new InsertImagePage(NISTEditorPageControl);
  AddSidePage(TabItemInsertImage, QStringLiteral("Insert image"));
  TabItemNISTbatchExtractor = new BatchExtractorPage(NISTEditorPageControl);
  AddSidePage(TabItemNISTbatchExtractor, QStringLiteral("NIST batch Extractor"));
  TabItemAbout = new AboutPage(NISTEditorPageControl);
  AddSidePage(TabItemAbout, QStringLiteral("About"));
  TabItemInsertTextIntoINist = new TextFieldPage(NISTEditorPageControl);
  AddSidePage(TabItemInsertTextIntoINist, QStringLiteral("Insert text field into record"));

  // The side pages open and close by the side-page pattern, and switch the
  // tab control off while their operation runs.
  auto attach = [this](auto* page) {
    // The generic lambda uses each page's own class to find its openRequested and closeRequested
    // signals; the page is captured by pointer.
    connect(page, &std::remove_pointer_t<decltype(page)>::openRequested, this, [this, page] { ShowSidePage(page); });
    connect(page, &std::remove_pointer_t<decltype(page)>::closeRequested, this,
            [this, page] { CloseSidePage(page); });
  };
  attach(TabItemInsertType4Record);
  attach(TabItemInsertImage);
  attach(TabItemNISTbatchExtractor);
  attach(TabItemAbout);
  attach(TabItemInsertTextIntoINist);
  // One lambda serves the three pages that ask for the tab control to be switched off and on
  // again.
  auto enableTabs = [this](bool enabled) { NISTEditorPageControl->setEnabled(enabled); };
  connect(TabItemInsertType4Record, &InsertRecordPage::tabControlEnableRequested, this, enableTabs);
  connect(TabItemInsertImage, &InsertImagePage::tabControlEnableRequested, this, enableTabs);
  connect(TabItemNISTbatchExtractor, &BatchExtractorPage::tabControlEnableRequested, this, enableTabs);
  connect(TabItemNISTbatchExtractor, &BatchExtractorPage::openFileRequested, this,
          [this](const QString& path) { OpenNISTFile(path); });
  // Links on the About page go through OpenURL.
  TabItemAbout->openUrl = [](const QUrl& url) { return OpenURL(url.toString()); };
}

void TMainNISTForm::AddSidePage(QWidget* page, const QString& tabText) {
  const int index = NISTEditorPageControl->addTab(page, tabText);
  // Hidden but present, so indexOf finds it and ShowSidePage can reveal it.
  NISTEditorPageControl->setTabVisible(index, false);
}

// ---------------------------------------------------------------------------
// Pages

RecordPage* TMainNISTForm::RecordPageOf(int type) const {
  const int i = NistTypeIndex(type);
  // Null for a type NistTypeIndex does not know.
  return i < 0 ? nullptr : record_pages_[static_cast<size_t>(i)];
}

int TMainNISTForm::PageIndexOf(int type) const {
  RecordPage* page = RecordPageOf(type);
  // -1 when the type has no page.
  return page ? NISTEditorPageControl->indexOf(page) : -1;
}

QWidget* TMainNISTForm::ActivePage() const { return NISTEditorPageControl->currentWidget(); }

int TMainNISTForm::ActivePageType() const {
  auto* page = qobject_cast<RecordPage*>(ActivePage());
  // 0 when the current tab is a side page or there is none.
  return page ? page->RecordType() : 0;
}

bool TMainNISTForm::IsPageVisible(const QWidget* page) const {
  const int index = NISTEditorPageControl->indexOf(const_cast<QWidget*>(page));
  // False for widgets that are not in the tab control.
  return index >= 0 && NISTEditorPageControl->isTabVisible(index);
}

void TMainNISTForm::SetPageVisible(QWidget* page, bool visible) {
  const int index = NISTEditorPageControl->indexOf(page);
  // setTabVisible is called only when the state actually changes.
  if (index >= 0 && NISTEditorPageControl->isTabVisible(index) != visible)
    NISTEditorPageControl->setTabVisible(index, visible);
}

void TMainNISTForm::SetActivePage(QWidget* page) {
  // Widgets outside the tab control, such as the placeholder, are ignored.
  if (NISTEditorPageControl->indexOf(page) >= 0) NISTEditorPageControl->setCurrentWidget(page);
}

void TMainNISTForm::ShowSidePage(QWidget* page) {
  // The current tab is remembered before the side page is shown, so CloseSidePage can go back to
  // it.
  previous_tab = ActivePage();
  SetPageVisible(page, true);
  SetActivePage(page);
}

void TMainNISTForm::CloseSidePage(QWidget* page) {
  // previous_tab is the never-shown placeholder until a side page was opened
  // from a real page; then there is nothing to return to but the Type-1 page.
  QWidget* back = NISTEditorPageControl->indexOf(previous_tab) >= 0 ? previous_tab : RecordPageOf(1);
  SetActivePage(back);
  // The return page is made current first, so the tab being hidden is no longer the current one.
  SetPageVisible(page, false);
  // A side page may have put its record kind in the caption: the file again.
  UpdateVAZIzidiruCaption();
}

// ---------------------------------------------------------------------------
// Side pages: each opens by the side-page pattern.

void TMainNISTForm::ShowInsertTextIntoINistTabItem() {
  TextFieldPage* page = TabItemInsertTextIntoINist;
  // The page gets copies of the form's current edit state before it opens.
  page->edit_record = edit_record;
  page->edit_record_type = edit_record_type;
  page->edit_idc = edit_idc;
  page->edit_field_text = edit_field_text;
  page->field5_is_date = field5_is_date;
  page->ShowInsertTextIntoINistTabItem();
}

void TMainNISTForm::ShowTabItemInsertType4RecordTabItem() {
  FingerprintRecordHandOver values;
  values.record = edit_record;
  values.fingerprint_record_type = fingerprint_record_type;
  values.edit_idc = edit_idc;
  values.edit_imp = edit_imp;
  values.edit_fgp = {edit_fgp1, edit_fgp2, edit_fgp3, edit_fgp4, edit_fgp5, edit_fgp6};
  values.edit_isr = edit_isr;
  values.edit_width = edit_width;
  values.edit_height = edit_height;
  values.edit_gca = edit_gca;
  values.selected_grid_row = selected_grid_row;
  // The page sets the caption to the record kind itself.
  TabItemInsertType4Record->ShowTabItemInsertType4RecordTabItem(values);
}

void TMainNISTForm::StoreFingerprintHandOver(const FingerprintRecordHandOver& values) {
  edit_record = values.record;
  fingerprint_record_type = values.fingerprint_record_type;
  // Types 5 and 6 count as binary, 3 and 4 do not: a Type-4 hand-over sets 0.
  fingerprint_is_binary = values.fingerprint_record_type >= 5 ? 1 : 0;
  edit_idc = values.edit_idc;
  edit_imp = values.edit_imp;
  edit_fgp1 = values.edit_fgp[0];
  edit_fgp2 = values.edit_fgp[1];
  edit_fgp3 = values.edit_fgp[2];
  edit_fgp4 = values.edit_fgp[3];
  edit_fgp5 = values.edit_fgp[4];
  edit_fgp6 = values.edit_fgp[5];
  edit_isr = values.edit_isr;
  edit_width = values.edit_width;
  edit_height = values.edit_height;
  edit_gca = values.edit_gca;
}

void TMainNISTForm::FingerprintSlotHandOver(const FingerprintHandOver& values) {
  FingerprintRecordHandOver record;
  // The record reference is built from the slot's type and its record index.
  record.record = {values.fingerprint_record_type, values.recordIndex};
  record.fingerprint_record_type = values.fingerprint_record_type;
  record.edit_idc = values.edit_idc;
  record.edit_imp = values.edit_imp;
  record.edit_fgp = {values.edit_fgp1, values.edit_fgp2, values.edit_fgp3,
                     values.edit_fgp4, values.edit_fgp5, values.edit_fgp6};
  record.edit_isr = values.edit_isr;
  record.edit_width = values.edit_width;
  record.edit_height = values.edit_height;
  record.edit_gca = values.edit_gca;
  StoreFingerprintHandOver(record);
  ShowTabItemInsertType4RecordTabItem();
  // After the page has been shown and has selected the entries of those codes.
  InsertRecordPage* page = TabItemInsertType4Record;
  if (values.disableFgp2To6) page->DisableSecondToSixthFingerPositions();
  page->SetPreviewBitmap(values.previewBitmap, values.previewSize);
  page->SetWsqCommentText(values.wsqComment);
  page->SetEditedRecord(values.recordIndex, values.imageData);
}

void TMainNISTForm::MenuInsertRecordClick() { TabItemInsertImage->MenuInsertRecordClick(); }

void TMainNISTForm::BatchExtractorButtonClick() { TabItemNISTbatchExtractor->BatchExtractorButtonClick(); }

void TMainNISTForm::AboutButtonClick() { TabItemAbout->AboutButtonClick(); }

// ---------------------------------------------------------------------------
// Window state

void TMainNISTForm::UpdateVAZIzidiruCaption() {
  // "*" is appended only when transaction_changed is exactly 1.
  setWindowTitle(transaction_changed == 1 ? program_title + QStringLiteral("*") : program_title);
}

QString TMainNISTForm::TransactionTitle() const {
  // Built from row 2 of StringGridInternal1.
  return ViewerTitleForVersion(StringGridInternal1.Value(2));
}

bool TMainNISTForm::TransactionHoldsAnything() {
  // Any record other than Type-1 counts; otherwise only text in a row from 1 on counts, and row 0
  // is not checked.
  for (int type : kNistRecordTypes)
    if (type != 1 && !NistType(type)->list.empty()) return true;
  for (int field = 1; field < StringGridInternal1.RowCount(); ++field)
    if (!StringGridInternal1.Value(field).empty()) return true;
  return false;
}

void TMainNISTForm::ShowOpenOutcome(const QString& fileName, bool opened, qint64 milliseconds) {
  // On failure the title goes back to viewer_title and the status label is emptied.
  program_title = opened ? TransactionTitle() + QStringLiteral(" - ") + fileName : viewer_title;
  if (!opened) {
    OpenStatusLabel->clear();
    return;
  }
  // Type-1 counts once when present is 1; each other record adds one, and one image as well when
  // RecordHasPicture holds.
  int records = NistType(1)->present == 1 ? 1 : 0, images = 0;
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    for (const auto& record : NistType(type)->list) {
      ++records;
      if (RecordHasPicture(*record)) ++images;
    }
  }
  // A Type-1, two Type-4 records with pictures and a Type-9 give "4 records, 2 images, read in 35
  // ms"; a count of 1 takes the singular.
  OpenStatusLabel->setText(QStringLiteral("%1 %2, %3 %4, read in %5 ms")
                               .arg(records)
                               .arg(records == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                               .arg(images)
                               .arg(images == 1 ? QStringLiteral("image") : QStringLiteral("images"))
                               .arg(milliseconds));
}

void TMainNISTForm::MainFormInputEnabled(bool enabled) {
  NISTEditorPageControl->setEnabled(enabled);
  // Disabling each menu's menuAction greys its title in the menu bar, so no menu can be opened.
  for (QMenu* menu : {MenuFile, MenuEdit, MenuRecord, MenuInsert, MenuView, MenuTools, MenuHelp})
    menu->menuAction()->setEnabled(enabled);
}

void TMainNISTForm::EditorAllNistHasChanged(int value) {
  // value goes to every page's refresh flag, both text and image.
  page_text_refresh.fill(value);
  page_image_refresh.fill(value);
}

bool TMainNISTForm::OpenURL(const QString& url) {
  // The desktop's own handler, never a shell command built from the text.
  const QUrl address = QUrl::fromUserInput(url);
  if (!address.isValid()) return false;
  return QDesktopServices::openUrl(address);
}

int& TMainNISTForm::ScreenViewTypeOf(int type) {
  switch (type) {
    case 3: return Type3ScreenViewType;
    case 5: return Type5ScreenViewType;
    case 6: return Type6ScreenViewType;
    case 14: return Type14ScreenViewType;
    // Every other type, unknown ones included, shares Type4ScreenViewType; a reference is returned
    // so ReadSettings can assign through it.
    default: return Type4ScreenViewType;
  }
}

// ---------------------------------------------------------------------------
// Settings

void TMainNISTForm::ReadSettings() {
  settings_directory = ViewerSettingsDirectory();
  settings_file_name = ViewerSettingsFileName();  // empty when the folder cannot be made
  const auto settings = OpenSettingsFile(settings_file_name);
  QSettings* s = settings.get();
  // The "System" keys were applied before the engine was created.
  const int naming = ReadIntSetting(s, QStringLiteral("Type2/Type2FieldNames"), 1);
  // The raw value goes to Type2FieldNameReload; the stored template number keeps only 0 to 2, so 5
  // becomes 0.
  Type2FieldNameReload(naming);
  string_grid_internal2_template_number = (naming < 0 || naming > 2) ? 0 : naming;
  for (int type : kHandsViewTypes) {
    const QString key = QStringLiteral("Type%1/Type%1ScreenViewType").arg(type);
    const int view = ReadIntSetting(s, key, 0);
    // View types outside 0 to 2 become 0.
    ScreenViewTypeOf(type) = (view < 0 || view > 2) ? 0 : view;
  }
  const int page = ReadIntSetting(s, QStringLiteral("View/active_page"), 1);
  // 99 and 1 to 17 are kept; 0, 18 or -1 become 1.
  active_page = (page != 99 && (page < 1 || page > 17)) ? 1 : page;
  // Empty when there is no settings file.
  last_open_directory = s ? s->value(QStringLiteral("Directories/last_open_directory")).toString() : QString();
  SetOnlyFieldsPresent(ReadIntSetting(s, QStringLiteral("View/only_fields_present"), 0) == 1);
  // Splitter positions in pixels; nonsense is left to the page's default.
  for (RecordPage* page : record_pages_) {
    const int type = page->RecordType();
    const int width = ReadIntSetting(s, LayoutKey(type, "FieldsWidth"), 0);
    const int height = ReadIntSetting(s, LayoutKey(type, "GridHeight"), 0);
    // 0, which also stands for a missing key, or a value above kLargestSplitterPosition leaves the
    // page's own default.
    if (width > 0 && width <= kLargestSplitterPosition) page->SetFieldsWidth(width);
    if (height > 0 && height <= kLargestSplitterPosition) page->SetGridHeight(height);
  }
}

void TMainNISTForm::FormClose() {
  const auto settings = OpenSettingsFile(settings_file_name);
  QSettings* s = settings.get();
  // A key is written only when its value differs from what reading it with the same default gives,
  // so a default value never creates a missing key.
  auto writeIfChanged = [s](const QString& key, int fallback, int value) {
    if (s && ReadIntSetting(s, key, fallback) != value) s->setValue(key, value);
  };
  // The Type-2 naming is stored only when type2record is 1, and view types only for types present
  // in the transaction.
  if (type2record == 1)
    writeIfChanged(QStringLiteral("Type2/Type2FieldNames"), 1, string_grid_internal2_template_number);
  for (int type : kHandsViewTypes) {
    if (NistType(type)->present == 1)
      writeIfChanged(QStringLiteral("Type%1/Type%1ScreenViewType").arg(type), 0, ScreenViewTypeOf(type));
  }
  // A side page leaves active_page unchanged, so the last record page remains the one stored.
  if (const int type = ActivePageType(); type != 0) active_page = type;
  writeIfChanged(QStringLiteral("View/active_page"), 1, active_page);
  writeIfChanged(QStringLiteral("View/only_fields_present"), 0, only_fields_present ? 1 : 0);
  // Only the splitters the user dragged: the others keep following the window.
  for (RecordPage* page : record_pages_) {
    if (!page->SplittersMovedByUser()) continue;
    writeIfChanged(LayoutKey(page->RecordType(), "FieldsWidth"), 0, page->FieldsWidth());
    writeIfChanged(LayoutKey(page->RecordType(), "GridHeight"), 0, page->GridHeight());
  }
  // An empty directory never overwrites the stored one.
  if (s && !last_open_directory.isEmpty() &&
      s->value(QStringLiteral("Directories/last_open_directory")).toString() != last_open_directory)
    s->setValue(QStringLiteral("Directories/last_open_directory"), last_open_directory);
  // Because of setAtomicSyncRequired, sync writes through a temporary file.
  if (s) s->sync();
}

void TMainNISTForm::SetOnlyFieldsPresent(bool only) {
  only_fields_present = only;
  for (RecordPage* page : record_pages_) page->SetOnlyFieldsPresent(only);
}

void TMainNISTForm::MenuExitClick() { close(); }

void TMainNISTForm::closeEvent(QCloseEvent* event) {
  // When MaybeSaveChanges returns false the close is refused and FormClose does not run, so no
  // settings are written.
  if (!MaybeSaveChanges()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// An area at (1920, 0) of 1920 by 1080 and an 800 by 600 frame give (2480, 240).
QPoint TMainNISTForm::CentredTopLeft(const QRect& availableArea, const QSize& frame) {
  // The screen's own origin counts: a second monitor does not start at 0, 0.
  return {availableArea.x() + (availableArea.width() - frame.width()) / 2,
          availableArea.y() + (availableArea.height() - frame.height()) / 2};
}

void TMainNISTForm::FormShow() {
  if (const QScreen* screen = this->screen()) {
    // A window larger than the screen keeps its title bar in reach.
    const QRect area = screen->availableGeometry();
    // expandedTo keeps the size from falling below the client size while the frame is not yet
    // known.
    const QSize frame = frameGeometry().size().expandedTo(size());
    QPoint at = CentredTopLeft(area, frame);
    // A frame 1200 high on a 1080-high area centres at y = -60 and is clamped to the area's top.
    at.setX(std::max(at.x(), area.x()));
    at.setY(std::max(at.y(), area.y()));
    move(at);
  }
}

void TMainNISTForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show centres the window; later shows keep its position.
  if (!shown_once_) {
    shown_once_ = true;
    FormShow();
  }
}
