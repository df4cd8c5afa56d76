// Opening a transaction and clearing the record pages.
//
// An open runs in steps, with the window responsive throughout:
//  1. the file is read on a worker thread (TransactionLoader); the progress
//     bar counts the records read;
//  2. back on this thread the transaction is committed (the engine's names
//     see it), the pages are filled and the page to show is made active;
//     its pictures are asked of the picture cache, decoded on workers;
//  3. when they are all there the open ends and the background pass for the
//     check starts; the messages of the open, with what that pass found, go
//     in one box once it is through.
// Esc or Cancel stop it at any step; another open stops it too.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <exception>
#include <utility>

#include "about_page.h"
#include "batch_extractor_page.h"
#include "insert_image_page.h"
#include "insert_record_page.h"
#include "main_nist_form.h"
#include "open_progress.h"
#include "record_image_actions.h"
#include "problems_page.h"
#include "text_field_page.h"
#include "nist_engine.h"
#include "record_page.h"
#include "editor_operations.h"
#include "image_dispatcher.h"
#include "transaction_loader.h"
#include "viewer_messages.h"
#include "viewer_settings.h"

const char* const TMainNISTForm::kOpenDialogFilter =
    "All NIST files (*.xml;*.nist;*.an2;*.an2k;*.eft;*.nst)|*.xml;*.nist;*.an2;*.an2k;*.eft;*.nst|"
    "NIST XML files (*.xml)|*.xml|NIST traditional/binary files (*.nist;*.nst)|*.nist;*.nst|"
    "AN2 files (*.an2;*.an2k)|*.an2;*.an2k|EFT files (*.eft)|*.eft|All files (*.*)|*.*";

std::function<QString(QWidget*, const QString&, const QString&)> TMainNISTForm::open_dialog_hook;

namespace {

// A name ending in ".xml" exactly is read as the XML encoding.
bool IsXmlName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && name.mid(dot) == QLatin1String(".xml");
}

int CountRecords(const NistTransaction& tx, int& images) {
  int records = tx.types[0].present == 1 ? 1 : 0;
  images = 0;
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    for (const auto& rec : tx.Type(type)->list) {
      ++records;
      if (RecordHasPicture(*rec)) ++images;
    }
  }
  return records;
}

}  // namespace

void TMainNISTForm::CreateOpenControls() {
  loader_ = new TransactionLoader(this);
  connect(loader_, &TransactionLoader::finished, this,
          [this](std::shared_ptr<LoadedTransaction> loaded) { TransactionLoaded(std::move(loaded)); });
  open_clock_ = new QElapsedTimer;
  open_poll_ = new QTimer(this);
  open_poll_->setInterval(100);
  connect(open_poll_, &QTimer::timeout, this, [this] { OpenProgressBar->SetReading(loader_->RecordsRead()); });
  OpenProgressBar = new OpenProgress(this);
  statusBar()->addPermanentWidget(OpenProgressBar);
  connect(OpenProgressBar, &OpenProgress::cancelRequested, this, [this] { CancelOpen(); });
  // Esc reaches the window through whichever of its widgets has the focus.
  qApp->installEventFilter(this);

  PictureCache& pictures = PictureCache::Instance();
  connect(&pictures, &PictureCache::requestsChanged, this,
          [this](int pending, int delivered) { OpenRequestsChanged(pending, delivered); });
  connect(&pictures, &PictureCache::surveyFinished, this, [this] { BackgroundPassFinished(); });
  pictures.SetReporter([this](const std::vector<NistMessage>& messages) { ReportLaterPictureMessages(messages); });
}

void TMainNISTForm::DestroyOpenControls() {
  qApp->removeEventFilter(this);
  PictureCache& pictures = PictureCache::Instance();
  pictures.SetReporter(nullptr);
  pictures.Detach();
  if (open_messages_) open_messages_->Discard();
  open_messages_.reset();
  DropOpenBox();
  if (opening_) QApplication::restoreOverrideCursor();
  opening_ = false;
  delete open_clock_;
  open_clock_ = nullptr;
}

void TMainNISTForm::MenuOpenNISTClick() { OpenFileButtonClick(); }

void TMainNISTForm::OpenFileButtonClick() {
  // While an open runs, its transaction has not been changed yet.
  if (!opening_ && !MaybeSaveChanges()) return;
  const QString filter = QtFileDialogFilter(QString::fromLatin1(kOpenDialogFilter));
  const QString path = open_dialog_hook ? open_dialog_hook(this, last_open_directory, filter)
                                        : QFileDialog::getOpenFileName(this, QString(), last_open_directory, filter);
  if (path.isEmpty()) {
    ResizeSomeComponents();
    return;
  }
  last_open_directory = QFileInfo(path).absolutePath();
  BeginOpenNISTFile(path);
}

bool TMainNISTForm::OpenNISTFile(const QString& path) {
  BeginOpenNISTFile(path);
  const quint64 mine = open_serial_;
  if (finished_open_serial_ < mine) {
    QEventLoop loop;
    const auto connection = connect(this, &TMainNISTForm::openFinished, &loop, [&] {
      if (finished_open_serial_ >= mine) loop.quit();
    });
    loop.exec();
    disconnect(connection);
  }
  // A later open may have begun meanwhile; this one ended as it ended.
  return finished_open_serial_ == mine ? last_open_read_ : false;
}

void TMainNISTForm::BeginOpenNISTFile(const QString& path) {
  if (opening_) EndCancelledOpen(true);
  // The box of the file before, still waiting for its background pass, is
  // not worth showing once another file is asked for.
  DropOpenBox();
  opening_ = true;
  showing_ = false;
  open_read_ = false;
  ++open_serial_;
  open_clock_->start();
  open_name_ = QFileInfo(path).fileName();
  last_open_stats_ = OpenStats{};
  last_open_stats_.file = open_name_;
  // Every message of this open is shown once the open is over, in one box
  // rather than one box per undecodable record.
  open_messages_ = std::make_unique<ViewerMessageGathering>();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  resize_handler_attached_ = false;
  page_change_handler_attached_ = false;
  SetOpenInput(true);
  PictureCache::Instance().Detach();
  PictureCache::Instance().SetByteBound(PictureCacheByteBoundSetting());
  clearNist();
  clearNISTForm();
  check_name_.clear();
  RunTransactionCheck();
  setWindowTitle(QStringLiteral("Please wait... Processing file - ") + open_name_);
  OpenProgressBar->Begin();
  open_poll_->start();
  loader_->Start(path, IsXmlName(open_name_), NIST_Engine_Limits());
}

void TMainNISTForm::TransactionLoaded(std::shared_ptr<LoadedTransaction> loaded) {
  if (!opening_ || showing_) return;
  open_poll_->stop();
  showing_ = true;
  // The cache reports no pending decodes as soon as it is attached; the open
  // ends only once the pages are filled and the shown one has asked.
  committing_ = true;
  last_open_stats_.readMs = loaded->readMs;
  const bool xml = loaded->xml;
  const QString path = loaded->path;
  bool read = false;
  try {
    if (!loaded->read) {
      // Not found, not readable, not well-formed: say why; the window
      // returns to its normal state with nothing to show.
      if (xml)
        ViewerShowMessage(ViewerTextFromBytes(loaded->failure));
      else
        NISTErrorHandler(loaded->failure);
    } else {
      if (!xml) {
        byte_array.clear();
        size_of_byte_array = loaded->tx.bytes ? static_cast<int>(loaded->tx.bytes->size()) : 0;
      }
      NistCommitTransaction(std::move(loaded->tx));
      read = true;
    }
  } catch (const std::exception& e) {
    // Whatever escapes must not leave the window switched off.
    ViewerShowMessage(QString::fromLocal8Bit(e.what()));
    read = false;
  }
  loaded.reset();
  open_read_ = read;
  last_open_stats_.read = read;
  last_open_stats_.records = read ? CountRecords(nist_current, last_open_stats_.images) : 0;

  PictureCache::Instance().Attach(nist_current);
  CopyNISTdecodedToMainNISTForm();
  // A file that is not a transaction at all leaves nothing: no file is named.
  if (read && !TransactionHoldsAnything()) {
    read = false;
    open_read_ = false;
    last_open_stats_.read = false;
    last_open_stats_.records = 0;
  }
  check_name_ = read ? open_name_ : QString();
  check_is_xml_ = xml;
  ShowOpenOutcome(open_name_, read, open_clock_->elapsed());
  transaction_changed = 0;
  current_file_name = read ? path : QString();
  // Saved pictures go beside the transaction unless the user picks elsewhere.
  if (read) RecordImageActions::save_folder = QFileInfo(path).absolutePath();
  current_file_xml = xml;
  current_file_partial = !current_file_xml && nist_current.partial;
  edit_history.Clear();
  saved_bytes_ = current_file_xml ? nullptr : nist_current.bytes;
  missing_told_ = false;
  UpdateVAZIzidiruCaption();
  // The pages are there: the user may move between them while the
  // pictures of the one shown are decoded.
  NISTEditorPageControl->setEnabled(true);
  resize_handler_attached_ = true;
  page_change_handler_attached_ = true;
  FormResize();
  committing_ = false;
  OpenRequestsChanged(PictureCache::Instance().PendingRequests(), PictureCache::Instance().DeliveredRequests());
}

void TMainNISTForm::OpenRequestsChanged(int pending, int delivered) {
  if (!opening_ || !showing_ || committing_) return;
  OpenProgressBar->SetDecoding(delivered, pending + delivered);
  if (pending == 0) FinishOpen();
}

void TMainNISTForm::FinishOpen() {
  opening_ = false;
  showing_ = false;
  last_open_stats_.shownMs = open_clock_->elapsed();
  OpenProgressBar->End();
  SetOpenInput(false);
  UpdateEditActions();
  QApplication::restoreOverrideCursor();
  ResizeSomeComponents();
  last_open_read_ = open_read_;
  finished_open_serial_ = open_serial_;
  // With what the decodes of the page shown found; again when the
  // background pass has decoded the rest.
  RunTransactionCheck();
  // The box of the open's messages, now that the window is usable; with the
  // background pass, once it has decoded the rest, so that the decodes no
  // page showed yet still have their say in it.
  const bool survey = background_image_check_ && open_read_;
  if (survey && open_messages_) {
    open_box_ = open_messages_->Take();
    open_box_waits_ = true;
  }
  open_messages_.reset();
  if (survey) PictureCache::Instance().StartSurvey();
  const OpenStats stats = last_open_stats_;
  emit transactionOpened(stats);
  emit openFinished(stats.read);
}

void TMainNISTForm::CancelOpen() {
  if (!opening_) return;
  EndCancelledOpen(false);
}

void TMainNISTForm::EndCancelledOpen(bool superseded) {
  loader_->Cancel();
  open_poll_->stop();
  DropOpenBox();
  PictureCache::Instance().Detach();
  // Nothing of a file the user gave up on is worth a box.
  if (open_messages_) open_messages_->Discard();
  open_messages_.reset();
  // An empty transaction, as after a start with no file.
  NistTransaction empty = NistEmptyTransaction(NIST_Engine_Limits());
  empty.bytes = std::make_shared<const std::string>();
  NistCommitTransaction(std::move(empty));
  byte_array.clear();
  size_of_byte_array = 0;
  clearNISTForm();
  SetPageVisible(RecordPageOf(1), true);
  SetActivePage(RecordPageOf(1));
  check_name_.clear();
  RunTransactionCheck();
  ShowOpenOutcome(open_name_, false, 0);
  transaction_changed = 0;
  current_file_name.clear();
  current_file_xml = false;
  current_file_partial = false;
  edit_history.Clear();
  saved_bytes_ = nullptr;
  missing_told_ = false;
  UpdateVAZIzidiruCaption();

  opening_ = false;
  showing_ = false;
  committing_ = false;
  OpenProgressBar->End();
  SetOpenInput(false);
  resize_handler_attached_ = true;
  page_change_handler_attached_ = true;
  UpdateEditActions();
  QApplication::restoreOverrideCursor();
  last_open_read_ = false;
  finished_open_serial_ = open_serial_;
  last_open_stats_.cancelled = true;
  last_open_stats_.shownMs = open_clock_->elapsed();
  if (!superseded) statusBar()->showMessage(QStringLiteral("Opening %1 was cancelled").arg(open_name_));
  const OpenStats stats = last_open_stats_;
  emit transactionOpened(stats);
  emit openFinished(false);
}

void TMainNISTForm::SetOpenInput(bool opening) {
  // While an open runs only another open, quitting and cancelling remain.
  MainFormInputEnabled(!opening);
  if (opening) {
    MenuFile->menuAction()->setEnabled(true);
    for (QAction* action : MenuFile->actions())
      action->setEnabled(action == MenuOpenNIST || action == MenuExit || action->isSeparator());
  } else {
    for (QAction* action : MenuFile->actions()) action->setEnabled(true);
  }
}

void TMainNISTForm::BackgroundPassFinished() {
  if (opening_) return;
  if (!check_name_.isEmpty()) RunTransactionCheck();
  if (!open_box_waits_) return;
  // What the pass found joins the open's box, in pass order.
  PictureCache::Instance().ReportUnreported();
  open_box_waits_ = false;
  ViewerShowMessages(std::exchange(open_box_, {}));
}

void TMainNISTForm::DropOpenBox() {
  open_box_waits_ = false;
  open_box_.clear();
}

bool TMainNISTForm::WaitForPictures(bool backgroundPass, int timeoutMs) {
  PictureCache& pictures = PictureCache::Instance();
  const auto done = [&] {
    // A failed open starts no background pass.
    return !opening_ && pictures.PendingRequests() == 0 &&
           (!backgroundPass ||
            (!open_box_waits_ && (!background_image_check_ || !last_open_read_ || pictures.SurveyDone())));
  };
  bool late = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, this, [&late] { late = true; });
  deadline.start(timeoutMs);
  // Decodes and reads end with an event posted here, which ends the wait.
  while (!done() && !late) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

void TMainNISTForm::ReportLaterPictureMessages(const std::vector<NistMessage>& messages) {
  for (const NistMessage& m : messages) {
    if (!opening_ && open_box_waits_ && m.kind == NistMessage::kError) {
      // Decoded after the open, before its box: in the box.
      nist_last_error_message = m.text;
      if (nist_error_handler == 1) open_box_.append(ViewerTextFromBytes(m.text));
      continue;
    }
    if (opening_ || m.kind != NistMessage::kError) {
      // During an open: with the open's other messages.
      if (m.kind == NistMessage::kError)
        NISTErrorHandler(m.text);
      else
        NISTNotice(m.text);
      continue;
    }
    // A picture decoded when its page was shown later: no box in the way of
    // the user going through pages; the check lists it too.
    nist_last_error_message = m.text;
    QString text = ViewerTextFromBytes(m.text);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    statusBar()->showMessage(text, 10000);
  }
}

bool TMainNISTForm::eventFilter(QObject* watched, QEvent* event) {
  if (opening_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) {
      CancelOpen();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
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
  if ((opening_ || NISTEditorPageControl->isEnabled()) && !DroppedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void TMainNISTForm::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // Read after the drop has finished, so that the source is not kept waiting.
  QTimer::singleShot(0, this, [this, path] {
    if (!opening_ && !MaybeSaveChanges()) return;
    last_open_directory = QFileInfo(path).absolutePath();
    BeginOpenNISTFile(path);
  });
}
