// Opening a transaction and clearing the record pages.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <exception>

#include "about_page.h"
#include "batch_extractor_page.h"
#include "insert_image_page.h"
#include "insert_record_page.h"
#include "main_nist_form.h"
#include "record_image_actions.h"
#include "problems_page.h"
#include "text_field_page.h"
#include "nist_engine.h"
#include "record_page.h"
#include "editor_operations.h"
#include "image_dispatcher.h"
#include "viewer_messages.h"
#include "xml/nist_xml.h"

const char* const TMainNISTForm::kOpenDialogFilter =
    "All NIST files (*.xml;*.nist;*.an2;*.an2k;*.eft;*.nst)|*.xml;*.nist;*.an2;*.an2k;*.eft;*.nst|"
    "NIST XML files (*.xml)|*.xml|NIST traditional/binary files (*.nist;*.nst)|*.nist;*.nst|"
    "AN2 files (*.an2;*.an2k)|*.an2;*.an2k|EFT files (*.eft)|*.eft|All files (*.*)|*.*";

std::function<QString(QWidget*, const QString&, const QString&)> TMainNISTForm::open_dialog_hook;

void TMainNISTForm::MenuOpenNISTClick() { OpenFileButtonClick(); }

void TMainNISTForm::OpenFileButtonClick() {
  if (opening_) return;
  if (!MaybeSaveChanges()) return;
  const QString filter = QtFileDialogFilter(QString::fromLatin1(kOpenDialogFilter));
  const QString path = open_dialog_hook ? open_dialog_hook(this, last_open_directory, filter)
                                        : QFileDialog::getOpenFileName(this, QString(), last_open_directory, filter);
  if (path.isEmpty()) {
    ResizeSomeComponents();
    return;
  }
  last_open_directory = QFileInfo(path).absolutePath();
  OpenNISTFile(path);
}

bool TMainNISTForm::OpenNISTFile(const QString& path) {
  if (opening_) return false;
  opening_ = true;
  bool read = false;
  QElapsedTimer openTimer;
  openTimer.start();
  {
    // Every message of this open is shown once the window is usable again,
    // in one box rather than one box per undecodable record.
    ViewerMessageGathering gathering;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    resize_handler_attached_ = false;
    page_change_handler_attached_ = false;
    MainFormInputEnabled(false);
    clearNist();
    clearNISTForm();

    const QString name = QFileInfo(path).fileName();
    setWindowTitle(QStringLiteral("Please wait... Processing file - ") + name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    const std::string bytePath = QFile::encodeName(path).toStdString();
    try {
      if (extension == QLatin1String(".xml")) {
        std::string parseError;
        read = ReadXMLnistFileFromPath(bytePath, parseError) == 1;
        // Not well-formed: say why, and return to the normal state below.
        if (!read) ViewerShowMessage(ViewerTextFromBytes(parseError));
      } else {
        read = ReadBinaryNistFile(bytePath) == 1;
      }
    } catch (const std::exception& e) {
      // Whatever escapes a reader must not leave the window switched off;
      // the pages show what was decoded before.
      ViewerShowMessage(QString::fromLocal8Bit(e.what()));
      read = false;
    }

    // Every record's image at once, on all cores; the pages then show them.
    CreateAllRecordBitmaps(DefaultDecodeWorkers());
    CopyNISTdecodedToMainNISTForm();
    // A file that is not a transaction at all leaves nothing: no file is named.
    read = read && TransactionHoldsAnything();
    check_name_ = read ? name : QString();
    check_is_xml_ = extension == QLatin1String(".xml");
    RunTransactionCheck();
    ShowOpenOutcome(name, read, openTimer.elapsed());
    transaction_changed = 0;
    current_file_name = read ? path : QString();
    // Saved pictures go beside the transaction unless the user picks elsewhere.
    if (read) RecordImageActions::save_folder = QFileInfo(path).absolutePath();
    current_file_xml = extension == QLatin1String(".xml");
    current_file_partial = !current_file_xml && nist_current.partial;
    edit_history.Clear();
    saved_bytes_ = current_file_xml ? nullptr : nist_current.bytes;
    missing_told_ = false;
    UpdateEditActions();
    UpdateVAZIzidiruCaption();

    MainFormInputEnabled(true);
    resize_handler_attached_ = true;
    page_change_handler_attached_ = true;
    QApplication::restoreOverrideCursor();
    // The page the open ended on gets the window's current size.
    FormResize();
    ResizeSomeComponents();
    opening_ = false;
  }
  return read;
}

void TMainNISTForm::clearNISTForm() {
  EditorAllNistHasChanged(1);
  // Lists, grids and viewers are emptied too, so that no page can show a
  // record of the previous transaction.
  for (int type : kNistRecordTypes) RecordPageOf(type)->ClearPage();
  CopyStringGrid1();
  for (auto& table : index_pointers_to_fingerprint_images) table.fill(-1);
  for (int type : kNistRecordTypes)
    if (type != 1) SetPageVisible(RecordPageOf(type), false);
  for (QWidget* side : std::initializer_list<QWidget*>{TabItemInsertType4Record, TabItemInsertImage,
                                                       TabItemNISTbatchExtractor, TabItemAbout,
                                                       TabItemInsertTextIntoINist, TabItemProblems})
    SetPageVisible(side, false);
}

// ---------------------------------------------------------------------------
// A file dropped on the window is opened like one chosen in the dialog.

namespace {
QString DroppedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}
}  // namespace

void TMainNISTForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!opening_ && NISTEditorPageControl->isEnabled() && !DroppedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void TMainNISTForm::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty() || opening_) return;
  event->acceptProposedAction();
  // Read after the drop has finished, so that the source is not kept waiting.
  QTimer::singleShot(0, this, [this, path] {
    if (!MaybeSaveChanges()) return;
    last_open_directory = QFileInfo(path).absolutePath();
    OpenNISTFile(path);
  });
}
