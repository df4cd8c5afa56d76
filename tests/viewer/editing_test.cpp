// Editing in the main window: a grid edit, the title star, saving, the close
// prompt, the Record menu, insertion, undo and redo; the file written is read
// back with the reader.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "editor_operations.h"
#include "field_grid_model.h"
#include "image_dispatcher.h"
#include "insert_image_page.h"
#include "main_nist_form.h"
#include "record_page.h"
#include "text_field_page.h"
#include "viewer_test_support.h"

using namespace viewer_test;

namespace {

// Each test gets a fresh temporary folder, no stored settings, and static form hooks that replace
// the save prompt and the save dialog with the fields below.
class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveSettings();
    ASSERT_TRUE(dir.isValid());
    // Counts prompts and returns the answer, which defaults to Cancel. Tests that leave unsaved
    // edits set answer to Discard at their end.
    TMainNISTForm::save_prompt_hook = [this](QWidget*) {
      ++prompts;
      return answer;
    };
    TMainNISTForm::save_dialog_hook = [this](QWidget*, const QString&) { return saveAs; };
  }
  // The hooks are static and capture this fixture, so they are reset to null before the fixture is
  // gone; otherwise a later test would call into a destroyed object.
  void TearDown() override {
    TMainNISTForm::save_prompt_hook = nullptr;
    TMainNISTForm::save_dialog_hook = nullptr;
    TMainNISTForm::image_dialog_hook = nullptr;
    RemoveSettings();
  }
  // A copy of a sample in the test's folder, so that saving may overwrite it.
  QString Copy(const char* name) {
    // Owner read/write is set so that saving can overwrite the copy even if the corpus file is
    // read-only. The copy's success is not checked.
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile::copy(Corpus(name), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
  // Reads the whole file. If the open fails, the result is an empty string.
  static std::string FileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
  }
  // Reads the file with the reader and default limits, independently of the form, so a save is
  // checked from the bytes on disk.
  static NistTransaction ReadBack(const QString& path) {
    return NistReadTraditional(std::make_shared<const std::string>(FileBytes(path)), NistLimits{});
  }

  QTemporaryDir dir;
  int prompts = 0;
  TMainNISTForm::SavePromptAnswer answer = TMainNISTForm::SavePromptAnswer::Cancel;
  QString saveAs;
  MessageCatcher messages;
};

// Opens the editor on column 1 of the given row using real mouse events, replaces its whole text,
// and commits with Return.
void DoubleClickAndType(QTableView* grid, int row, const QString& text) {
  const QModelIndex index = grid->model()->index(row, 1);
  grid->scrollTo(index);
  // A press and release, then the second press arriving as a double-click.
  const QPoint at = grid->visualRect(index).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  // The editor is found as a child of the view. On failure the message says whether the cell was
  // editable at all.
  QLineEdit* editor = grid->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr) << "no editor on row " << row << " editable "
                             << bool(grid->model()->flags(index) & Qt::ItemIsEditable);
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the edit is applied once the editor has closed
}

// Row 8 of the Type-1 grid is field 1.009, since rows start at zero. The test edits it, checks the
// title star, checks that nothing is written before Save, then saves in place and reads the file
// back.
TEST_F(EditingTest, GridEditMarksTitleAndSavesInPlace) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  const QString path = Copy("type4-slaps.an2k");
  const NistTransaction before = ReadBack(path);
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(path));
  EXPECT_FALSE(form.windowTitle().endsWith('*'));

  form.SetActivePage(form.RecordPageOf(1));
  DoubleClickAndType(form.RecordPageOf(1)->StringGrid(), 8, QStringLiteral("TCN-2"));  // 1.009
  // WaitFor polls the global Type-1 grid until the edit has reached it.
  ASSERT_TRUE(WaitFor([] { return StringGridInternal1.Value(9) == "TCN-2"; })) << messages.shown.join("|").toStdString();
  EXPECT_TRUE(form.windowTitle().endsWith('*'));
  EXPECT_EQ(form.RecordPageOf(1)->GridModel()->Cell(8, 1), QStringLiteral("TCN-2"));
  // before.bytes holds the file exactly as it was opened.
  EXPECT_EQ(FileBytes(path), *before.bytes) << "nothing written before Save";

  form.MenuSave->trigger();
  EXPECT_FALSE(form.windowTitle().endsWith('*'));
  const NistTransaction after = ReadBack(path);
  EXPECT_FALSE(after.partial);
  EXPECT_EQ(after.type1Grid.Value(9), "TCN-2");
  // The length in 1.001 must still match where the reader found the record's end after the value
  // grew.
  EXPECT_EQ(NistTextToIntDef(after.type1Grid.Value(1), 0), after.t1Header.recordEnd);
  // Every one of the four Type-4 records keeps its exact bytes.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(NistRecordAt(after, {4, i})->RecordBytes(), NistRecordAt(before, {4, i})->RecordBytes());
  EXPECT_EQ(prompts, 0);
}

// Save As with no edits gives a byte-identical copy, and both the current name and the title
// switch to the new file.
TEST_F(EditingTest, SaveWithoutEditsWritesTheSameBytes) {
  VAZI_REQUIRE_CORPUS("valid1.9.an2");
  const QString path = Copy("valid1.9.an2");
  saveAs = dir.filePath(QStringLiteral("copy.an2"));
  TMainNISTForm form;
  ASSERT_TRUE(form.OpenNISTFile(path));
  form.MenuSaveAs->trigger();
  EXPECT_EQ(FileBytes(saveAs), FileBytes(Corpus("valid1.9.an2")));
  EXPECT_EQ(form.current_file_name, saveAs);
  EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" - copy.an2")));
}

TEST_F(EditingTest, ClosePromptSaveDiscardCancel) {
  VAZI_REQUIRE_CORPUS("valid1.1.an2");
  const QString path = Copy("valid1.1.an2");
  const std::string original = FileBytes(path);
  using A = TMainNISTForm::SavePromptAnswer;
  // The original 2.018 value, taken from disk before any form touches the file.
  const std::string name = NistRecordAt(ReadBack(path), {2, 0})->fieldGrid.Value(18);
  {
    TMainNISTForm form;
    form.show();
    ASSERT_TRUE(form.OpenNISTFile(path));
    // With no edits, close succeeds without asking.
    EXPECT_TRUE(form.close()) << "no changes: no question";
    EXPECT_EQ(prompts, 0);
  }
  // Each answer runs on a fresh form. Cancel keeps the window and the file, Discard closes and
  // leaves the file untouched, and Save closes and writes the new value.
  for (A a : {A::Cancel, A::Discard, A::Save}) {
    TMainNISTForm form;
    form.show();
    ASSERT_TRUE(form.OpenNISTFile(path));
    ASSERT_TRUE(form.EditRecordFields({2, 0}, {{18, "DOE,JANE"}}));
    answer = a;
    prompts = 0;
    const bool closed = form.close();
    EXPECT_EQ(prompts, 1);
    // close() returns false only when the answer is Cancel.
    EXPECT_EQ(closed, a != A::Cancel);
    const NistTransaction onDisk = ReadBack(path);
    EXPECT_EQ(NistRecordAt(onDisk, {2, 0})->fieldGrid.Value(18), a == A::Save ? "DOE,JANE" : name);
    if (a != A::Save) {
      EXPECT_EQ(FileBytes(path), original);
    }
    // Opening another file asks too.
    if (a == A::Cancel) {
      // The open dialog hook supplies another file; the prompt is asked again, Cancel keeps the
      // current file, and Discard is set before the form goes out of scope.
      TMainNISTForm::open_dialog_hook = [](QWidget*, const QString&, const QString&) {
        return Corpus("type3.an2k");
      };
      form.OpenFileButtonClick();
      TMainNISTForm::open_dialog_hook = nullptr;
      EXPECT_EQ(prompts, 2);
      EXPECT_EQ(form.current_file_name, path);
      answer = A::Discard;
    }
  }
}

// Deletes record 1 of the four Type-4 records, replaces the image of record 0, then undoes both
// and redoes one.
TEST_F(EditingTest, RecordMenuDeletesAndReplacesTheShownRecord) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  const QString path = Copy("type4-slaps.an2k");
  const NistTransaction before = ReadBack(path);
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(path));
  RecordPage* t4 = form.RecordPageOf(4);
  form.SetActivePage(t4);
  t4->ListBox()->setCurrentRow(1);
  EXPECT_EQ(form.SelectedRecord(), (RecordRef{4, 1}));
  form.MenuDeleteRecord->trigger();
  ASSERT_EQ(list_type4_high_resolution_grayscale_fingerprint_image.size(), 3u);
  EXPECT_EQ(t4->ListBox()->count(), 3);
  // After the deletion the old index 2 has moved to index 1 and still decodes.
  EXPECT_EQ(list_type4_high_resolution_grayscale_fingerprint_image[1]->RecordBytes(),
            NistRecordAt(before, {4, 2})->RecordBytes());
  EXPECT_FALSE(RecordImage(*list_type4_high_resolution_grayscale_fingerprint_image[1], PictureCache::Request::kDecodeNow).isNull());

  // The image dialog hook supplies a WSQ sample. The replaced record takes its HLL, GCA and width
  // from it.
  TMainNISTForm::image_dialog_hook = [](QWidget*) { return Corpus("img.wsq"); };
  t4->ListBox()->setCurrentRow(0);
  form.MenuReplaceImage->trigger();
  const NistRecord& replaced = *list_type4_high_resolution_grayscale_fingerprint_image[0];
  EXPECT_EQ(replaced.HLL, "256");
  EXPECT_EQ(replaced.GCA, "1");
  EXPECT_EQ(RecordImage(replaced, PictureCache::Request::kDecodeNow).width(), 256);

  // Undo twice: the file as opened; redo once: the deletion again.
  form.MenuUndo->trigger();
  form.MenuUndo->trigger();
  EXPECT_EQ(*nist_current.bytes, *before.bytes);
  EXPECT_FALSE(form.windowTitle().endsWith('*'));
  EXPECT_EQ(t4->ListBox()->count(), 4);
  // One redo reapplies only the deletion, and the star returns.
  form.MenuRedo->trigger();
  EXPECT_EQ(t4->ListBox()->count(), 3);
  EXPECT_TRUE(form.windowTitle().endsWith('*'));
  answer = TMainNISTForm::SavePromptAnswer::Discard;
}

// Inserting a JP2 as Type 14 sets CGA and HLL from the image. The form then switches to the Type
// 14 page with the new record's row selected.
TEST_F(EditingTest, InsertImagePageAddsAndSelectsTheRecord) {
  VAZI_REQUIRE_CORPUS("valid1.1.an2");
  VAZI_REQUIRE_CORPUS("img.jp2");
  const QString path = Copy("valid1.1.an2");
  TMainNISTForm form;
  form.show();
  ASSERT_TRUE(form.OpenNISTFile(path));
  form.MenuInsertRecord->trigger();
  InsertImagePage* page = form.TabItemInsertImage;
  page->RecordTypeComboBox->setCurrentIndex(12);  // Type 14
  page->FileNameEdit->setText(Corpus("img.jp2"));
  page->InsertRecordButton->click();
  ASSERT_EQ(list_type14_tenprint_image.size(), 1u) << messages.shown.join("|").toStdString();
  const NistRecord& rec = *list_type14_tenprint_image[0];
  EXPECT_EQ(rec.CGA, "JP2");
  EXPECT_EQ(rec.HLL, "908");
  EXPECT_EQ(RecordImage(rec, PictureCache::Request::kDecodeNow).width(), 908);
  EXPECT_EQ(form.ActivePage(), form.RecordPageOf(14));
  EXPECT_EQ(form.RecordPageOf(14)->SelectedIdcRow(), 0);
  EXPECT_TRUE(form.windowTitle().endsWith('*'));

  // A Type-2 record needs no file.
  form.MenuInsertRecord->trigger();
  page->RecordTypeComboBox->setCurrentIndex(0);
  page->InsertRecordButton->click();
  // The file's one Type-2 record becomes two.
  EXPECT_EQ(list_type2_user_defined_descriptive_text_record.size(), 2u);
  answer = TMainNISTForm::SavePromptAnswer::Discard;
}

// Two Type-2 records with the same IDC: the second one shown is the one edited.
TEST_F(EditingTest, HandOverNamesTheRecordNotItsIdc) {
  // Builds a tagged record: "N.001:", then the length, then the fields. The length comes from
  // NistTaggedLength, given the size of everything except its own digits.
  auto tagged = [](int type, const std::string& fields) {
    const std::string tag = std::to_string(type) + ".001:";
    return tag + std::to_string(NistTaggedLength(static_cast<int64_t>(tag.size() + fields.size()))) + fields;
  };
  // The 1.003 value uses 0x1F and 0x1E, shown elsewhere as <US> and <RS>. It lists two Type-2
  // records, both with IDC 00. 0x1D separates fields and 0x1C ends a record.
  const std::string cnt = "1\x1F" "2\x1E" "2\x1F" "00\x1E" "2\x1F" "00";
  const std::string bytes = tagged(1, "\x1D" "1.002:0400\x1D" "1.003:" + cnt + "\x1D" "1.004:T\x1C") +
                            tagged(2, "\x1D" "2.002:00\x1D" "2.018:FIRST\x1C") +
                            tagged(2, "\x1D" "2.002:00\x1D" "2.018:SECOND\x1C");
  const QString path = dir.filePath(QStringLiteral("twins.an2"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  f.close();

  TMainNISTForm form;
  form.show();
  // Both Type-2 records share IDC 00, so only their list position tells them apart.
  ASSERT_TRUE(form.OpenNISTFile(path));
  RecordPage* t2 = form.RecordPageOf(2);
  form.SetActivePage(t2);
  t2->ListBox()->setCurrentRow(1);
  // Row 17 is field 2.018. The hand-over names list index 1, the second record, not just the IDC.
  form.TypeNStringGridSelChanged(2, 17);  // 2.018
  EXPECT_EQ(form.edit_record, (RecordRef{2, 1}));
  EXPECT_EQ(form.edit_field_text, QStringLiteral("SECOND"));
  TextFieldPage* text = form.TabItemInsertTextIntoINist;
  text->TextFieldEdit->setText(QStringLiteral("CHANGED"));
  text->InsertTextRecordButton->click();
  EXPECT_EQ(list_type2_user_defined_descriptive_text_record[0]->fieldGrid.Value(18), "FIRST");
  EXPECT_EQ(list_type2_user_defined_descriptive_text_record[1]->fieldGrid.Value(18), "CHANGED");
  answer = TMainNISTForm::SavePromptAnswer::Discard;
}

TEST_F(EditingTest, PartialReadSavesOnlyToANewName) {
  VAZI_REQUIRE_CORPUS("type4-slaps.an2k");
  const std::string whole = FileBytes(Corpus("type4-slaps.an2k"));
  const QString path = dir.filePath(QStringLiteral("cut.an2"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Cut inside the third print: it is incomplete and the fourth is never reached.
  const NistTransaction all = NistReadTraditional(std::make_shared<const std::string>(whole), NistLimits{});
  // Cutting 100 bytes before the fourth print (index 3) starts ends the file inside the third
  // print.
  const qint64 cut = NistRecordAt(all, {4, 3})->recordStart - 100;
  f.write(whole.data(), cut);
  f.close();
  TMainNISTForm form;
  form.OpenNISTFile(path);
  ASSERT_TRUE(form.current_file_partial);
  messages.shown.clear();
  // The save dialog hook returns the same name, so the save is refused and the file keeps its cut
  // length.
  saveAs = path;  // the same name: refused
  form.MenuSave->trigger();
  EXPECT_EQ(static_cast<qint64>(FileBytes(path).size()), cut);
  ASSERT_FALSE(messages.shown.isEmpty());
  EXPECT_TRUE(messages.shown.last().contains(QStringLiteral("only to a new name")));
  // Under a new name only complete records are written. The message names the two Type-4 records
  // dropped, and the saved file reads back whole.
  saveAs = dir.filePath(QStringLiteral("rest.an2"));
  messages.shown.clear();
  form.MenuSave->trigger();
  ASSERT_FALSE(messages.shown.isEmpty());
  EXPECT_TRUE(messages.shown.join("|").contains(QStringLiteral("Type-4 IDC 03, Type-4 IDC 04"))) << messages.shown.join("|").toStdString();
  const NistTransaction saved = ReadBack(saveAs);
  EXPECT_FALSE(saved.partial);
  EXPECT_EQ(saved.Type(4)->list.size(), 2u);  // the print the file ends inside goes too
  // After the save the form no longer treats its file as partial.
  EXPECT_FALSE(form.current_file_partial);
}

}  // namespace
