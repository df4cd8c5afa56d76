// Opens that are stopped: Esc or the progress bar's Cancel while the file is
// read, and a second open while the first is under way; the picture memory
// an open takes from the settings.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <atomic>

#include "fit_image_view.h"
#include "main_nist_form.h"
#include "nist_engine.h"
#include "open_progress.h"
#include "picture_cache.h"
#include "record_page.h"
#include "transaction_loader.h"
#include "viewer_test_support.h"

using namespace viewer_test;

namespace {

const QString kTitle = QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1-2000) viewer");
// The caption names the transaction's own edition once one is open.
const QString kTitle2007 = QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1-2007) viewer");

class OpenCancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveSettings();
    // Every read is held until it is cancelled, unless let through.
    TransactionLoader::before_read_hook = [this](const std::atomic<bool>& cancel) {
      if (reads_let_through_.fetch_sub(1) > 0) return;
      ++reads_held_;
      cancel.wait(false);
    };
  }
  void TearDown() override {
    TransactionLoader::before_read_hook = nullptr;
    RemoveSettings();
  }
  std::atomic<int> reads_let_through_{0};
  std::atomic<int> reads_held_{0};
};

QList<int> VisibleRecordPages(const TMainNISTForm& form) {
  QList<int> types;
  for (int type : kNistRecordTypes)
    if (form.IsPageVisible(form.RecordPageOf(type))) types << type;
  return types;
}

QList<bool> FileMenuStates(const TMainNISTForm& form) {
  QList<bool> states;
  for (const QAction* action : form.MenuFile->actions()) states << action->isEnabled();
  return states;
}

// The window after a cancelled open: an empty transaction, usable.
void ExpectEmptyUsableWindow(TMainNISTForm& form, const QString& name, const QList<bool>& atStart) {
  EXPECT_FALSE(form.IsOpening());
  EXPECT_EQ(VisibleRecordPages(form), QList<int>{1});
  EXPECT_EQ(form.ActivePageType(), 1);
  EXPECT_EQ(form.windowTitle(), kTitle);
  EXPECT_EQ(form.statusBar()->currentMessage(), QStringLiteral("Opening %1 was cancelled").arg(name));
  EXPECT_TRUE(form.current_file_name.isEmpty());
  EXPECT_TRUE(form.NISTEditorPageControl->isEnabled());
  // The File menu as when the window started with no file.
  EXPECT_EQ(FileMenuStates(form), atStart);
  EXPECT_TRUE(form.MenuOpenNIST->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(form.OpenProgressBar->isVisible());
  EXPECT_EQ(form.RecordPageOf(4)->ListBox()->count(), 0);
  EXPECT_TRUE(NistType(4)->list.empty());
  EXPECT_EQ(form.CheckStatusLabel->text(), QString());
  EXPECT_TRUE(form.LastOpenStats().cancelled);
}

TEST_F(OpenCancelTest, EscOrCancelDuringTheReadLeaveAnEmptyUsableWindow) {
  VAZI_REQUIRE_CORPUS("valid1.9.an2");
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  enum class Way { kEsc, kCancelButton };
  for (const Way way : {Way::kEsc, Way::kCancelButton}) {
    SCOPED_TRACE(way == Way::kEsc ? "Esc" : "Cancel button");
    MessageCatcher messages;
    TMainNISTForm form;
    form.show();
    const QList<bool> atStart = FileMenuStates(form);
    // A file open before: the cancelled open leaves nothing of it either.
    reads_let_through_ = 1;
    ASSERT_TRUE(form.OpenNISTFile(Corpus("valid1.9.an2")));
    ASSERT_TRUE(form.WaitForPictures(true));

    form.BeginOpenNISTFile(Corpus("type4-slaps.an2k"));
    EXPECT_TRUE(form.IsOpening());
    EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Please wait... Processing file - type4-slaps.an2k")));
    // A long open shows its progress after a moment, with a Cancel button.
    ASSERT_TRUE(WaitFor([&] { return form.OpenProgressBar->isVisible(); }));
    EXPECT_TRUE(form.OpenProgressBar->Text()->text().startsWith(QStringLiteral("Reading: ")));
    EXPECT_TRUE(form.OpenProgressBar->CancelButton()->isEnabled());
    // The window paints meanwhile.
    EXPECT_FALSE(form.grab().isNull());
    if (way == Way::kEsc)
      QTest::keyClick(form.RecordPageOf(1)->StringGrid(), Qt::Key_Escape);
    else
      QTest::mouseClick(form.OpenProgressBar->CancelButton(), Qt::LeftButton);
    ExpectEmptyUsableWindow(form, QStringLiteral("type4-slaps.an2k"), atStart);
    // Nothing of the cancelled read turns up later, and no box.
    ASSERT_TRUE(form.WaitForPictures(true));
    EXPECT_EQ(VisibleRecordPages(form), QList<int>{1});
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();

    // The window opens the next file as usual.
    reads_let_through_ = 1;
    ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
    EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 2, 4}));
    EXPECT_EQ(form.windowTitle(), kTitle2007 + QStringLiteral(" - type4-slaps.an2k"));
  }
}

TEST_F(OpenCancelTest, OpenNISTFileSaysFalseWhenItsOpenIsCancelled) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  TMainNISTForm form;
  form.show();
  const QList<bool> atStart = FileMenuStates(form);
  QTimer::singleShot(0, &form, [&] { form.CancelOpen(); });
  EXPECT_FALSE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  ExpectEmptyUsableWindow(form, QStringLiteral("type4-slaps.an2k"), atStart);
}

TEST_F(OpenCancelTest, ASecondOpenCancelsTheFirst) {
  VAZI_REQUIRE_CORPUS("valid1.9.an2");
  VAZI_REQUIRE_CORPUS("face_jpb_DOM_GMT_DCS.an2");
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  form.BeginOpenNISTFile(Corpus("valid1.9.an2"));
  ASSERT_TRUE(WaitFor([&] { return reads_held_ == 1; }));
  // The second read goes through; the first is cancelled by it.
  reads_let_through_ = 1;
  form.active_page = 10;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("face_jpb_DOM_GMT_DCS.an2")));
  ASSERT_TRUE(form.WaitForPictures(true));
  EXPECT_EQ(VisibleRecordPages(form), (QList<int>{1, 10}));
  EXPECT_EQ(form.windowTitle(), kTitle2007 + QStringLiteral(" - face_jpb_DOM_GMT_DCS.an2"));
  EXPECT_TRUE(form.current_file_name.endsWith(QStringLiteral("face_jpb_DOM_GMT_DCS.an2")));
  EXPECT_FALSE(form.LastOpenStats().cancelled);
  EXPECT_EQ(form.RecordPageOf(10)->Image()->Bitmap().size(), QSize(768, 1024));
  // A superseded open is not announced as cancelled.
  EXPECT_NE(form.statusBar()->currentMessage(), QStringLiteral("Opening valid1.9.an2 was cancelled"));
  EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
  EXPECT_EQ(reads_held_, 1);
}

// Each open takes the bound of the picture memory from [System] picture_cache_mb.
TEST_F(OpenCancelTest, EachOpenTakesThePictureMemoryFromTheSettings) {
  VAZI_REQUIRE_CORPUS("valid1.1.an2");
  struct Case {
    const char* stored;  // nullptr: no such key
    qint64 megabytes;
  } const cases[] = {
      {nullptr, 512}, {"64", 64}, {"1", 16}, {"-5", 16}, {"lots", 512}, {"", 512}, {"4096", 4096},
  };
  TMainNISTForm form;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    RemoveSettings();
    if (c.stored) WriteSettings({{"System/picture_cache_mb", c.stored}});
    reads_let_through_ = 1;
    ASSERT_TRUE(form.OpenNISTFile(Corpus("valid1.1.an2")));
    EXPECT_EQ(PictureCache::Instance().ByteBound(), c.megabytes << 20);
  }
}

}  // namespace
