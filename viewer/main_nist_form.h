// The main window: one window class, TMainNISTForm, with its single instance
// MainNISTForm. Its implementation is split by area:
//   main_nist_form.cpp         construction, menu, settings, caption, side pages
//   main_nist_form_open.cpp    opening a transaction, clearing the pages
//   main_nist_form_pages.cpp   filling the record pages, IDC lists, grids
//   main_nist_form_layout.cpp  layout, resizing, the font pass
//   main_nist_form_edit.cpp    edits, undo and redo, saving
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>
#include <functional>
#include <map>
#include <string>

#include "nist_edit_history.h"
#include "nist_writer.h"
#include "open_stats.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTabWidget;
class QWidget;
class RecordPage;
class AboutPage;
class BatchExtractorPage;
class InsertImagePage;
class InsertRecordPage;
class TextFieldPage;
class ProblemsPage;
class OpenProgress;
class TransactionLoader;
class ViewerMessageGathering;
struct LoadedTransaction;
struct FingerprintHandOver;
struct FingerprintRecordHandOver;

class TMainNISTForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainNISTForm(QWidget* parent = nullptr);
  ~TMainNISTForm() override;

  // ---- Window state
  const QString viewer_title = QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1-2000) viewer");
  QString program_title;
  int transaction_changed = 0;
  QWidget* previous_tab = nullptr;  // page to return to when a side page closes
  int active_page = 1;              // record type of the page to show after an open
  int Type3ScreenViewType = 0;
  int Type4ScreenViewType = 0;
  int Type5ScreenViewType = 0;
  int Type6ScreenViewType = 0;
  int Type14ScreenViewType = 0;
  // Per record page, in page order (Types 1..22, 98, 99): refill from the engine.
  std::array<int, 24> page_text_refresh{};
  std::array<int, 24> page_image_refresh{};
  // Placeholder of an empty finger slot, one per fingerprint page (Types 3..6).
  std::array<QImage, 4> empty_finger_bitmap;
  QImage blank_bitmap;
  // "Only fields present" on every record page ("View/only_fields_present").
  bool only_fields_present = false;
  void SetOnlyFieldsPresent(bool only);
  QString settings_directory;
  QString settings_file_name;
  double window_font_size = 12.0;

  // ---- Hand-over to the side pages: the record (set by a grid-row selection
  // or a slot menu). edit_record_type, edit_idc and fingerprint_record_type
  // are its type and IDC under their customary names; they are shown, never
  // used to find the record.
  RecordRef edit_record{1, 0};
  int selected_grid_row = -1;
  int edit_record_type = 1;
  int edit_idc = 0;
  QString edit_field_text;
  int field5_is_date = 0;
  int text_field_list_type = -1;

  // ---- Hand-over to the fingerprint record page
  int fingerprint_record_type = 4;
  int fingerprint_is_binary = 0;
  int edit_imp = 29;
  int edit_fgp1 = 0, edit_fgp2 = 255, edit_fgp3 = 255, edit_fgp4 = 255, edit_fgp5 = 255, edit_fgp6 = 255;
  int edit_isr = 0;
  int edit_width = 0;
  int edit_height = 0;
  int edit_gca = 0;

  // ---- Controls
  QTabWidget* NISTEditorPageControl = nullptr;
  QMenu* MenuFile = nullptr;
  QMenu* MenuInsert = nullptr;
  QMenu* MenuView = nullptr;
  QMenu* MenuTools = nullptr;
  QMenu* MenuHelp = nullptr;
  QAction* MenuNew = nullptr;
  QAction* MenuOpenNIST = nullptr;
  QAction* MenuSave = nullptr;
  QAction* MenuSaveAs = nullptr;
  QAction* MenuExit = nullptr;
  QMenu* MenuEdit = nullptr;
  QAction* MenuUndo = nullptr;
  QAction* MenuRedo = nullptr;
  QMenu* MenuRecord = nullptr;
  QAction* MenuDeleteRecord = nullptr;
  QAction* MenuReplaceImage = nullptr;
  QAction* MenuInsertRecord = nullptr;
  QAction* MenuShowZoomToolbar = nullptr;
  QAction* MenuFileConverterNIST = nullptr;
  QAction* MenuAboutNIST = nullptr;
  // Side pages (tabs that are hidden until their command opens them).
  InsertRecordPage* TabItemInsertType4Record = nullptr;  // "Insert record"
  InsertImagePage* TabItemInsertImage = nullptr;         // "Insert image"
  BatchExtractorPage* TabItemNISTbatchExtractor = nullptr;  // "NIST batch Extractor"
  AboutPage* TabItemAbout = nullptr;                     // "About"
  TextFieldPage* TabItemInsertTextIntoINist = nullptr;   // "Insert text field into record"
  ProblemsPage* TabItemProblems = nullptr;               // "Problems"
  // Tools > "Check transaction", also on the toolbar.
  QAction* MenuCheckTransaction = nullptr;
  QToolBar* MainToolBar = nullptr;
  // "N errors, M warnings" of the transaction open, beside the status bar's notices.
  QToolButton* CheckStatusLabel = nullptr;
  // "N records, M images, read in X ms" after an open; empty when none succeeded.
  QLabel* OpenStatusLabel = nullptr;

  // The record page of a type (1..22, 98, 99); nullptr for other numbers.
  RecordPage* RecordPageOf(int type) const;
  // The record type of the active page; 0 when a side page is active.
  int ActivePageType() const;
  // Whether a page's tab is shown.
  bool IsPageVisible(const QWidget* page) const;
  void SetPageVisible(QWidget* page, bool visible);
  void SetActivePage(QWidget* page);
  QWidget* ActivePage() const;

  // ---- Main window, start-up and settings
  void FormShow();
  // Where a window of `frame` size is centred on a screen's available area.
  static QPoint CentredTopLeft(const QRect& availableArea, const QSize& frame);
  void FormClose();
  void MenuExitClick();
  void UpdateVAZIzidiruCaption();
  // The viewer title with the open transaction's own version (1.002);
  // viewer_title when it has none.
  QString TransactionTitle() const;
  // Whether the last read left anything to show (a Type-1 value or a record):
  // a file that is not a transaction leaves nothing.
  static bool TransactionHoldsAnything();
  // After an open: the caption names the file only when something was read;
  // the status bar says what was read and how long it took.
  void ShowOpenOutcome(const QString& fileName, bool opened, qint64 milliseconds);
  void MainFormInputEnabled(bool enabled);
  void EditorAllNistHasChanged(int value);
  // Opens an address with the desktop's default handler; false when refused.
  static bool OpenURL(const QString& url);
  // The side-page pattern: remember the active page, show and activate the
  // side page; closing returns to previous_tab and hides the side page.
  void ShowSidePage(QWidget* page);
  void CloseSidePage(QWidget* page);

  // ---- Opening a transaction
  void MenuOpenNISTClick();
  void OpenFileButtonClick();
  // The open command after the dialog: reads `path` on a worker thread,
  // shows its pages, decodes the pictures of the page shown, and returns at
  // once; openFinished follows. An open under way is cancelled first.
  void BeginOpenNISTFile(const QString& path);
  // The same, waiting for the end (the window stays responsive meanwhile).
  // Returns false when the reader could not read the file at all, or when
  // the open was cancelled.
  bool OpenNISTFile(const QString& path);
  // Esc and the progress bar's Cancel: stops the open under way; the window
  // then shows an empty transaction and says so in the status bar.
  void CancelOpen();
  // Figures of the last open (for the status bar).
  const OpenStats& LastOpenStats() const { return last_open_stats_; }
  // The background pass that decodes, after an open, the pictures no page
  // showed, for the image findings of the check (on by default).
  void SetBackgroundImageCheck(bool on) { background_image_check_ = on; }
  // The status bar's progress of an open.
  OpenProgress* OpenProgressBar = nullptr;
  void clearNISTForm();
  // The open dialog; replaceable so that tests need no dialog. Returns the
  // chosen full path, or an empty text when the user cancelled.
  static std::function<QString(QWidget* parent, const QString& directory, const QString& filter)> open_dialog_hook;
  // The dialog filter as written for the open command, and in Qt's form.
  static const char* const kOpenDialogFilter;
  QString last_open_directory;

  // ---- Record pages and field grids
  void CopyNISTdecodedToMainNISTForm();
  void CopyStringGrid1();
  // TypeNListBoxClick for every N: show the record picked in the IDC list.
  void TypeNListBoxClick(int type);
  void Type2ListBoxClick() { TypeNListBoxClick(2); }
  void Type4ListBoxClick() { TypeNListBoxClick(4); }
  // TypeNStringGridSelChanged for every N: hand the field on page row
  // `pageRow` to the text field page (Types 1, 2, 7..99) or the fingerprint
  // record page (Types 3..6). Runs when the user opens a row (double-click,
  // Enter, context menu); selecting one only reads it in the detail pane.
  void TypeNStringGridSelChanged(int type, int pageRow);
  void Type2ComboBoxChange();
  // Type3ComboBoxChange .. Type6ComboBoxChange: the view selectors.
  void TypeNComboBoxChange(int type);
  int& ScreenViewTypeOf(int type);

  // ---- Side pages (hand-over points)
  // The text field page with the main window's hand-over values.
  void ShowInsertTextIntoINistTabItem();
  // The fingerprint record page with the main window's hand-over values
  // (fingerprint_record_type, edit_idc, edit_imp, edit_fgp1..6, edit_isr,
  // edit_width, edit_height, edit_gca, selected_grid_row).
  void ShowTabItemInsertType4RecordTabItem();
  // Edit or Insert on a Type-4 finger slot: the fingerprint record page
  // with that record's values, preview and image data.
  void FingerprintSlotHandOver(const FingerprintHandOver& values);
  // Keeps the values the fingerprint record page is opened with.
  void StoreFingerprintHandOver(const FingerprintRecordHandOver& values);
  void MenuInsertRecordClick();               // image insertion page
  void BatchExtractorButtonClick();           // batch extractor page
  void MenuFileConverterNISTClick() { BatchExtractorButtonClick(); }
  void AboutButtonClick();                    // About page
  void MenuAboutNISTClick() { AboutButtonClick(); }

  // ---- Editing and saving (main_nist_form_edit.cpp)
  QString current_file_name;          // full path of the open file; "" for none
  bool current_file_partial = false;  // read in part: saved only to a new name
  bool current_file_xml = false;      // the XML encoding is read-only
  NistEditHistory edit_history;
  void MenuSaveClick();
  void MenuSaveAsClick();
  // Writes the transaction to `path` in one step; false (and why, shown) when
  // it was not written. The open file becomes `path`.
  bool SaveTransactionTo(const QString& path);
  void MenuUndoClick();
  void MenuRedoClick();
  // The Record menu, on the record shown by the active record page.
  void MenuDeleteRecordClick();
  void MenuReplaceImageClick();
  RecordRef SelectedRecord() const;
  // The edits; each shows why when refused and returns false.
  bool EditRecordFields(RecordRef record, const std::map<int, std::string>& fields);
  bool DeleteRecord(RecordRef record);
  bool InsertRecordFromFile(int type, const QString& fileName, int compressed, int width, int height);
  bool ReplaceRecordImage(RecordRef record, const QString& fileName, int compressed, int width, int height);
  // Makes an edit's result the open transaction and shows `select`.
  bool ApplyEditResult(NistEditResult&& result);
  // With unsaved changes: asks Save / Discard / Cancel; true to go on.
  bool MaybeSaveChanges();
  enum class SavePromptAnswer { Save, Discard, Cancel };
  // Replaceable so that tests need no dialog.
  static std::function<SavePromptAnswer(QWidget* parent)> save_prompt_hook;
  static std::function<QString(QWidget* parent, const QString& suggested)> save_dialog_hook;
  static std::function<QString(QWidget* parent)> image_dialog_hook;
  void UpdateEditActions();
  // ---- The transaction check
  // Checks the open transaction (with the images the open decoded), fills the
  // Problems page and the status bar's count; after every open.
  void RunTransactionCheck();
  // Tools > "Check transaction": checks and shows the Problems page.
  void MenuCheckTransactionClick();
  // The record page of a finding with its record shown and the field's row selected.
  void GoToFinding(int type, int index, int field);

  // ---- Layout and resizing (Qt layouts follow the window; these keep the
  // caption in step with the page shown)
  void FirstLayout();
  void FormResize();
  void NISTEditorPageControlChange();
  // The caption for the active page: a side page's own, otherwise the file's.
  void UpdateCaptionForActivePage();
  void ResizeAllComponents();
  void ResizeSomeComponents();

  // Whether an open command is running.
  bool IsOpening() const { return opening_; }
  // Runs the event loop until no open is under way and the pictures asked
  // for are there (the page shown is painted); with `backgroundPass`, also
  // until the background pass is through and the open's box was shown.
  // False when `timeoutMs` passed first.
  bool WaitForPictures(bool backgroundPass = false, int timeoutMs = 60000);

 signals:
  // An open ended: read (false when it could not be read or was cancelled).
  void openFinished(bool read);
  // The same with its figures.
  void transactionOpened(const OpenStats& stats);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateMenus();
  void CreatePages();
  void AddSidePage(QWidget* page, const QString& tabText);
  void CreateCheckControls();
  void CreateOpenControls();
  void DestroyOpenControls();
  void ReadSettings();
  void FillRecordPage(int type);
  // The image part of filling a page, when it is shown (page_image_refresh).
  void DrawPageImages(int type);
  // The steps of an open.
  void TransactionLoaded(std::shared_ptr<LoadedTransaction> loaded);
  void OpenRequestsChanged(int pending, int delivered);
  void FinishOpen();
  void BackgroundPassFinished();
  void DropOpenBox();
  void EndCancelledOpen(bool superseded);
  void SetOpenInput(bool opening);
  void ReportLaterPictureMessages(const std::vector<NistMessage>& messages);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void CommitEdited(NistTransaction&& tx, const std::vector<std::pair<RecordRef, RecordRef>>& kept, RecordRef select);
  void RefillAfterEdit(RecordRef select);
  bool missing_told_ = false;
  std::shared_ptr<const std::string> saved_bytes_;  // the bytes the open file holds
  int PageIndexOf(int type) const;

  std::array<RecordPage*, 24> record_pages_{};
  QWidget* placeholder_page_ = nullptr;  // the initial previous_tab, never shown
  bool resize_handler_attached_ = true;
  bool page_change_handler_attached_ = true;
  bool shown_once_ = false;
  bool opening_ = false;
  bool showing_ = false;  // an open has committed its transaction and waits for the shown pictures
  bool committing_ = false;  // the committed transaction's pages are being filled
  bool open_read_ = false;
  bool background_image_check_ = true;
  quint64 open_serial_ = 0;           // opens begun
  quint64 finished_open_serial_ = 0;  // opens ended
  bool last_open_read_ = false;
  QString open_name_;
  class QElapsedTimer* open_clock_ = nullptr;
  class QTimer* open_poll_ = nullptr;
  TransactionLoader* loader_ = nullptr;
  std::unique_ptr<ViewerMessageGathering> open_messages_;
  // The open's messages, held until the background pass has added its own.
  QStringList open_box_;
  bool open_box_waits_ = false;
  OpenStats last_open_stats_;
  QString check_name_;  // file name of the transaction the check is for; empty: none
  bool check_is_xml_ = false;
};

// The single main window.
extern TMainNISTForm* MainNISTForm;

// The "System" settings: read before the engine is created, so that its
// tables are sized by them.
void ApplySystemSettingsToEngine();
