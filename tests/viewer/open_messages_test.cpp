// What an open says: one plain message for each file that cannot be read (the
// tokenizer's follow-ups under Details), a caption that names the file only
// when something was read and the edition the transaction says it follows,
// and the status bar's summary of what was read.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>
#include <unistd.h>

#include "main_nist_form.h"
#include "record_page.h"
#include "transaction_title.h"
#include "viewer_test_support.h"

using namespace viewer_test;

namespace {

// The caption the window shows when no file is named, used as the expected title after every
// failed open.
const QString kTitle = QString::fromLatin1(kViewerTitle);

// Each test starts and ends with no stored settings, so no earlier run's options reach the open.
class OpenMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveSettings(); }
  void TearDown() override { RemoveSettings(); }
};

// Gives false if the file cannot be created or fewer bytes are written; empty bytes still leave an
// empty file behind.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Returns at most the first `length` bytes of a corpus file, fewer if the file is shorter, and
// nothing if it cannot be opened.
QByteArray CorpusBytes(const char* name, qsizetype length) {
  QFile f(Corpus(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(length);
}

}  // namespace

TEST_F(OpenMessagesTest, EachUnreadableFileGetsOnePlainMessage) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  QTemporaryDir dir;
  const struct Case {
    const char* name;
    // The missing-file case returns true without creating anything, so the path stays absent.
    std::function<bool(const QString&)> make;  // creates the file (or not)
    const char* says;                         // the start of the one message
    bool named;                               // the caption names the file
    const char* detail;                       // in Details; nullptr when there are none
  } cases[] = {
      {"folder.an2", [](const QString& p) { return QDir().mkpath(p); }, "Error: ", false, nullptr},
      {"folder.xml", [](const QString& p) { return QDir().mkpath(p); }, "Error: ", false, nullptr},
      {"empty.an2", [](const QString& p) { return WriteFile(p, {}); }, "Error: the file is empty", false, nullptr},
      {"empty.xml", [](const QString& p) { return WriteFile(p, {}); }, "Error: the file is empty", false, nullptr},
      {"missing.an2", [](const QString&) { return true; }, "Error: file not found", false, nullptr},
      {"text.an2", [](const QString& p) { return WriteFile(p, "this is not a transaction\n"); },
       "Error: this file is not an ANSI/NIST-ITL transaction", false, nullptr},
      {"binary.eft", [](const QString& p) { return WriteFile(p, QByteArray("\x00\x01\xff\xfe garbage", 12)); },
       "Error: this file is not an ANSI/NIST-ITL transaction", false, nullptr},
      // Cut inside the Type-1 record: its first fields still show.
      {"cut-in-type1.an2", [](const QString& p) { return WriteFile(p, CorpusBytes("type4-slaps.an2k", 100)); },
       "Error: the transaction is truncated: the file ends at byte 100, inside the Type-1 record", true,
       "Error: position+2 >= buffer_length"},
      // Cut inside the first print: Types 1 and 2 show.
      {"cut-in-type4.an2", [](const QString& p) { return WriteFile(p, CorpusBytes("type4-slaps.an2k", 3000)); },
       "Error: the transaction is truncated: the file ends at byte 3000, inside the Type-4 record", true,
       "Error reading Type-4 record: position >= buffer_length"},
  };
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  // Each case first opens a good file, so a failed open is seen to drop the earlier caption,
  // status and file name rather than keep them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(c.make(path));
    // The window named another file before: a failed open must not keep it.
    ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
    ASSERT_TRUE(form.WaitForPictures(true));
    // Only the messages of the open under test are counted, not any left from the good file.
    messages.shown.clear();
    // A truncated file still counts as opened, because its leading records were read, so the
    // call's result matches `named`.
    EXPECT_EQ(form.OpenNISTFile(path), c.named);
    // A file read in part has its box once the background pass is through.
    ASSERT_TRUE(form.WaitForPictures(true));
    ASSERT_EQ(messages.shown.size(), 1) << messages.shown.join("|").toStdString();
    EXPECT_TRUE(messages.shown[0].startsWith(QString::fromLatin1(c.says))) << messages.shown[0].toStdString();
    // The two folder cases share the generic start "Error: ", so their wording is checked here as
    // well.
    if (QString::fromLatin1(c.name).startsWith(QLatin1String("folder")))
      EXPECT_TRUE(messages.shown[0].contains(QLatin1String("is a folder, not a transaction file")));
    if (c.detail)
      EXPECT_TRUE(ViewerLastMessageDetails().contains(QString::fromLatin1(c.detail)))
          << ViewerLastMessageDetails().toStdString();
    else
      EXPECT_TRUE(ViewerLastMessageDetails().isEmpty()) << ViewerLastMessageDetails().toStdString();
    // The one message must not carry these reader terms.
    EXPECT_FALSE(messages.shown[0].contains(QLatin1String("malloc")));
    EXPECT_FALSE(messages.shown[0].contains(QLatin1String("tagType")));
    if (c.named)
      EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" viewer - ") + c.name)) << form.windowTitle().toStdString();
    else
      EXPECT_EQ(form.windowTitle(), kTitle);
    // The status summary is present exactly when some records were read.
    EXPECT_EQ(form.OpenStatusLabel->text().isEmpty(), !c.named);
    EXPECT_EQ(form.current_file_name.isEmpty(), !c.named);
    EXPECT_TRUE(form.NISTEditorPageControl->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(OpenMessagesTest, AFileWithoutReadPermissionSaysSo) {
  QTemporaryDir dir;
  const QString path = dir.filePath("locked.an2");
  // The contents do not matter here; the file only has to exist before its read right is taken
  // away.
  ASSERT_TRUE(WriteFile(path, "1.001:10\x1D" "1.002:0400\x1C"));
  // Leaves only the owner's write right, so the open is refused at the read.
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
  // When the process can still read the file despite the permissions, as a superuser can, the case
  // cannot arise and the test is skipped.
  if (::access(QFile::encodeName(path).constData(), R_OK) == 0) GTEST_SKIP() << "run with the right to read anything";
  MessageCatcher messages;
  TMainNISTForm form;
  EXPECT_FALSE(form.OpenNISTFile(path));
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].startsWith(QLatin1String("Error: no permission to read the file"))) << messages.shown[0].toStdString();
  EXPECT_EQ(form.windowTitle(), kTitle);
}

// Messages of an open that are not about the file as a whole are still shown
// together, as before.
TEST(OpenMessages, OnlyAFailureHeadlineMovesTheOthersToDetails) {
  // Without a truncation headline, the gathered messages come out as one box joined by a blank
  // line, and Details stays empty.
  MessageCatcher messages;
  {
    ViewerMessageGathering gathering;
    ViewerShowMessage(QStringLiteral("Error: first"));
    ViewerShowMessage(QStringLiteral("Error: second"));
  }
  EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Error: first\n\nError: second")});
  EXPECT_TRUE(ViewerLastMessageDetails().isEmpty());
  {
    // The truncation line is shown alone even though it was raised second; the other two go to
    // Details, in the order they were raised.
    ViewerMessageGathering gathering;
    ViewerShowMessage(QStringLiteral("Error: position+2 >= buffer_length"));
    ViewerShowMessage(QStringLiteral("Error: the transaction is truncated: the file ends at byte 9"));
    ViewerShowMessage(QStringLiteral("Error: unable to decode"));
  }
  EXPECT_EQ(messages.shown.last(), QStringLiteral("Error: the transaction is truncated: the file ends at byte 9"));
  EXPECT_EQ(ViewerLastMessageDetails(), QStringLiteral("Error: position+2 >= buffer_length\n\nError: unable to decode"));
}

// The version text is trimmed, known codes map to their edition, and unknown codes are kept as
// written. Control bytes are removed, and the text is cut to 16 characters. An empty result gives
// no edition at all.
TEST(OpenMessages, EditionOfTheVersionField) {
  const struct {
    const char* version;
    const char* edition;
  } cases[] = {
      {"0200", "ANSI/NIST-CSL 1-1993"},
      {"0201", "ANSI/NIST-ITL 1a-1997"},
      {"0300", "ANSI/NIST-ITL 1-2000"},
      {" 0400 ", "ANSI/NIST-ITL 1-2007"},
      {"0500", "ANSI/NIST-ITL 1-2011"},
      {"0501", "ANSI/NIST-ITL 1-2011 Update:2013"},
      {"0502", "ANSI/NIST-ITL 1-2011 Update:2015"},
      {"0600", "ANSI/NIST-ITL 0600"},                // not known: as written
      {"4.0\x1E\x01x", "ANSI/NIST-ITL 4.0x"},          // control bytes are dropped
      {"01234567890123456789", "ANSI/NIST-ITL 0123456789012345"},
      {"", ""},
      {"\x1F", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(TransactionEditionText(c.version), QString::fromLatin1(c.edition));
  }
  EXPECT_EQ(ViewerTitleForVersion("0400"), QStringLiteral("Tarvelix NIST (ANSI/NIST-ITL 1-2007) viewer"));
  // An empty version falls back to the caption with no edition, the same as kTitle.
  EXPECT_EQ(ViewerTitleForVersion(""), kTitle);
}

TEST_F(OpenMessagesTest, StatusBarSaysWhatWasReadWithoutReaderMarkers) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  VAZI_REQUIRE_CORPUS("All-Supported-Records-test-comp.xml");
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();
  QStringList shown;
  // Every status-bar text shown during both opens is kept, so transient messages are checked too,
  // not only the last one.
  QObject::connect(form.statusBar(), &QStatusBar::messageChanged, [&](const QString& m) { shown << m; });
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  // For type4-slaps.an2k the summary counts 6 records and 4 images; the time varies, so only its
  // digits are matched.
  const QRegularExpression summary(QStringLiteral("^6 records, 4 images, read in \\d+ ms$"));
  EXPECT_TRUE(summary.match(form.OpenStatusLabel->text()).hasMatch()) << form.OpenStatusLabel->text().toStdString();
  EXPECT_TRUE(form.OpenStatusLabel->isVisible());
  // An XML transaction goes through a different reader, whose function name must not surface in
  // the status bar, in Details or in any box.
  ASSERT_TRUE(form.OpenNISTFile(Corpus("All-Supported-Records-test-comp.xml")));
  EXPECT_TRUE(form.OpenStatusLabel->text().contains(QLatin1String(" records, ")));
  for (const QString& m : shown) EXPECT_FALSE(m.contains(QLatin1String("ReadXMLnistFile"))) << m.toStdString();
  EXPECT_FALSE(ViewerLastMessageDetails().contains(QLatin1String("ReadXMLnistFile")));
  for (const QString& m : messages.shown) EXPECT_FALSE(m.contains(QLatin1String("ReadXMLnistFile")));
}

TEST_F(OpenMessagesTest, LeavingASidePageGivesTheCaptionBackToTheFile) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  MessageCatcher messages;
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(Corpus("type4-slaps.an2k")));
  const QString caption = form.windowTitle();
  // A Type-4 print page has to be active before its insert side page is shown over it.
  form.SetActivePage(form.RecordPageOf(4));
  form.fingerprint_record_type = 4;
  form.ShowTabItemInsertType4RecordTabItem();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Type-4 high-resolution grayscale fingerprint image"));
  // Closing the side page restores the file's caption and returns to the Type-4 page it was opened
  // from.
  form.CloseSidePage(form.ActivePage());
  EXPECT_EQ(form.windowTitle(), caption);
  EXPECT_EQ(form.ActivePageType(), 4);
}

TEST(WindowPlace, CentredOnTheScreenItOpensOn) {
  // A second monitor right of a 1920-wide one, and one above it.
  EXPECT_EQ(TMainNISTForm::CentredTopLeft(QRect(0, 0, 1920, 1040), QSize(1000, 700)), QPoint(460, 170));
  EXPECT_EQ(TMainNISTForm::CentredTopLeft(QRect(1920, 0, 1280, 1024), QSize(1000, 700)), QPoint(2060, 162));
  EXPECT_EQ(TMainNISTForm::CentredTopLeft(QRect(0, -1080, 1920, 1080), QSize(800, 600)), QPoint(560, -840));
}

TEST_F(OpenMessagesTest, TheWindowOpensCentred) {
  TMainNISTForm form;
  form.resize(400, 300);
  form.show();
  const QRect area = form.screen()->availableGeometry();
  // Halving both sides with integer division forgives a one-pixel rounding gap when the two
  // centres share a pair, as 958 and 959 both give 479.
  EXPECT_EQ(form.frameGeometry().center().x() / 2, area.center().x() / 2);
  EXPECT_EQ(form.frameGeometry().center().y() / 2, area.center().y() / 2);
}
