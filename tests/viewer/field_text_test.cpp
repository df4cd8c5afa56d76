// Field values as text: the character sets of 1.015 decide UTF-8, and every
// one-line view shows the separators as <RS>/<US> marks, as the command-line
// dump writes them.
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "field_grid_model.h"
#include "field_text.h"
#include "main_nist_form.h"
#include "record_page.h"
#include "text_field_page.h"
#include "viewer_test_support.h"
#include "viewer_transactions.h"

using namespace viewer_test;

namespace {

// Resets the mode the tests change.
class FieldTextMode : public ::testing::Test {
 protected:
  void TearDown() override { SetFieldTextUtf8(false); }
};

const char kChineseUtf8[] = "\xE5\xBC\xA0\xE4\xBC\x9F";  // two CJK characters

}  // namespace

TEST(FieldText, CharacterSetDirectoryNamingUtf8) {
  const struct {
    std::string dcs;
    bool utf8;
  } cases[] = {
      {"000" + sUS + "ASCII 7-bit English" + sUS + "000", false},
      {"003" + sUS + "UTF-8" + sUS, true},
      {"3", true},                                            // the index alone
      {"004" + sUS + "utf8", true},                           // the name decides, any case
      {"000" + sUS + "ASCII" + sRS + "003" + sUS + "UTF-8", true},  // any subfield
      {"002" + sUS + "UTF-16", false},
      {"030" + sUS + "X", false},
      {"", false},
      {sRS + sUS + sUS, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(OneLineFieldText(QString::fromLatin1(c.dcs.c_str())).toStdString());
    EXPECT_EQ(CharacterSetsNameUtf8(c.dcs), c.utf8);
  }
}

TEST(FieldText, OneLineMarksMatchTheCommandLineDump) {
  const QString value = QStringLiteral("A") + QChar(0x1F) + "B" + QChar(0x1E) + "C" + QChar(0x1D) + QChar(0x1C) +
                        QChar(0x09) + QChar(0x7F) + QChar(0x00E9);
  EXPECT_EQ(OneLineFieldText(value), QStringLiteral("A<US>B<RS>C<GS><FS>\\x09\\x7F\u00E9"));
  EXPECT_EQ(FieldTextFromOneLine(QStringLiteral("A<US>B<RS>C<GS><FS>")),
            QStringLiteral("A") + QChar(0x1F) + "B" + QChar(0x1E) + "C" + QChar(0x1D) + QChar(0x1C));
  EXPECT_EQ(FieldTextFromOneLine(QStringLiteral("<us> <X>")), QStringLiteral("<us> <X>"));
}

TEST_F(FieldTextMode, BytesReadAsUtf8OnlyInUtf8Mode) {
  SetFieldTextUtf8(false);
  EXPECT_EQ(FieldTextFromBytes(kChineseUtf8).size(), 6);
  EXPECT_EQ(FieldTextToBytes(QString::fromLatin1("\xE9")), "\xE9");
  SetFieldTextUtf8(true);
  EXPECT_EQ(FieldTextFromBytes(kChineseUtf8), QString::fromUtf8(kChineseUtf8));
  EXPECT_EQ(FieldTextToBytes(QString::fromUtf8(kChineseUtf8)), kChineseUtf8);
  // Not UTF-8 after all: one character per byte, nothing dropped.
  EXPECT_EQ(FieldTextFromBytes("caf\xE9"), QString::fromLatin1("caf\xE9"));
}

TEST_F(FieldTextMode, GridAndTextPageDecodeByTheDirectoryOfCharacterSets) {
  QTemporaryDir dir;
  const std::string items = "DOE" + sUS + "JOHN";
  const QString utf8File = dir.filePath("utf8.an2"), plainFile = dir.filePath("plain.an2");
  ASSERT_TRUE(WriteBytes(utf8File, TransactionWithType2({{15, "003" + sUS + "UTF-8" + sUS}},
                                                        {{3, kChineseUtf8}, {18, items}})));
  ASSERT_TRUE(WriteBytes(plainFile, TransactionWithType2({}, {{3, kChineseUtf8}, {18, items}})));
  MessageCatcher messages;
  TMainNISTForm form;
  form.show();

  ASSERT_TRUE(form.OpenNISTFile(plainFile));
  FieldGridModel* grid = form.RecordPageOf(2)->GridModel();
  EXPECT_EQ(grid->Cell(2, 1), QString::fromLatin1(kChineseUtf8));  // as today: one character per byte

  ASSERT_TRUE(form.OpenNISTFile(utf8File));
  EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
  EXPECT_EQ(grid->Cell(2, 1), QString::fromUtf8(kChineseUtf8));
  EXPECT_EQ(grid->data(grid->index(2, 1), Qt::DisplayRole).toString(), QString::fromUtf8(kChineseUtf8));
  // Items in one line: marks, never a bare control character.
  EXPECT_EQ(grid->data(grid->index(17, 1), Qt::DisplayRole).toString(), QStringLiteral("DOE<US>JOHN"));
  EXPECT_EQ(form.RecordPageOf(1)->GridModel()->data(form.RecordPageOf(1)->GridModel()->index(2, 1), Qt::DisplayRole),
            QStringLiteral("1<US>1<RS>2<US>00"));

  // The text field page shows the text and stores it back as UTF-8.
  TextFieldPage* page = form.TabItemInsertTextIntoINist;
  page->HandOverTextField(RecordRef{2, 0}, 2);
  EXPECT_EQ(page->TextFieldEdit->text(), QString::fromUtf8(kChineseUtf8));
  page->TextFieldEdit->setText(QString::fromUtf8("\xE7\x8E\x8B"));
  page->InsertTextRecordButtonClick();
  EXPECT_EQ(list_type2_user_defined_descriptive_text_record.at(0)->fieldGrid.Value(3), "\xE7\x8E\x8B");
  // Items on the page: marks in the value field, separators in the value stored.
  page->HandOverTextField(RecordRef{2, 0}, 17);
  EXPECT_EQ(page->TextFieldEdit->text(), QStringLiteral("DOE<US>JOHN"));
  page->TextFieldEdit->setText(QStringLiteral("ROE<US>JANE"));
  page->InsertTextRecordButtonClick();
  EXPECT_EQ(list_type2_user_defined_descriptive_text_record.at(0)->fieldGrid.Value(18), "ROE" + sUS + "JANE");
}
