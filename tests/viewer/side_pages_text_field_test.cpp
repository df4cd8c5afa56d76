// The text field insertion page.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <map>

#include "side_pages_test_support.h"
#include "text_field_page.h"

using namespace side_pages_test;

namespace {

// The single separator byte the page splits subfields at; failure messages print it as "<RS>" so
// the cases stay readable.
const std::string RS(1, '\x1E');

// One call to insertRecordTxtField as the fake saw it, in call order, so a test can check which
// record and field got which value.
struct Inserted {
  int type, index, field;  // the record by its place, never by IDC
  std::string value;
};

// Field values by (type, field) and what the page stores.
struct FakeEngine {
  // Keyed by record type and field number only, so every record of a type reads the same value; a
  // pair with no entry reads as empty text.
  std::map<std::pair<int, int>, std::string> fields;
  // Grows by one per insert, so size() counts how often the page wrote.
  std::vector<Inserted> inserted;
  // The lambdas capture this, so the engine must outlive every use of the page's operations; both
  // report success with 1.
  EditorOperations Operations() {
    EditorOperations ops;
    // The record index and the unnamed string argument are ignored; a missing field still returns
    // 1, with the text cleared.
    ops.readRecordTxtField = [this](RecordRef record, int field, const std::string&, std::string& text) {
      const auto it = fields.find({record.type, field});
      text = it == fields.end() ? std::string() : it->second;
      return 1;
    };
    // Records the value as handed over, separators included, so tests can compare the joined bytes
    // exactly.
    ops.insertRecordTxtField = [this](RecordRef record, int field, const std::string& value) {
      inserted.push_back({record.type, record.index, field, value});
      return 1;
    };
    return ops;
  }
};

// Reads the visible rows top to bottom, so list order and the "Subfield #n" numbering are checked
// together.
QStringList ListEntries(const QListWidget* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
  return entries;
}

// A tab focus-out is what makes the date picker copy its date into TextFieldEdit; without it the
// edit keeps the old text.
void LoseFocus(QWidget* w) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &out);
}

}  // namespace

// Row 4 is field 5 (row + 1), and the selector starts at field 2, so the combo index is 4 - 1 = 3.
TEST(SidePagesTextFieldPage, DateFieldRoundTrip) {
  FakeEngine engine;
  // Stored as YYYYMMDD: 20091103 is read as 3 November 2009.
  engine.fields[{1, 5}] = "20091103";
  auto* page = new TextFieldPage;
  page->operations = engine.Operations();
  Host host(page);
  // The spies count emissions: one open when a field is handed over, one close after a successful
  // insert.
  QSignalSpy opened(page, &TextFieldPage::openRequested);
  QSignalSpy closed(page, &TextFieldPage::closeRequested);

  page->HandOverTextField(RecordRef{1, 0}, 4);  // DAT
  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(page->field5_is_date, 1);
  EXPECT_EQ(page->TextFieldComboBox->currentIndex(), 3);
  EXPECT_TRUE(page->TextFieldComboBox->currentText().startsWith("5, Code = DAT, Description = Date"));
  EXPECT_TRUE(page->TextFieldEdit->isHidden());
  EXPECT_FALSE(page->UpdateTxtRecordDateTimePicker->isHidden());
  EXPECT_EQ(page->UpdateTxtRecordDateTimePicker->date(), QDate(2009, 11, 3));
  EXPECT_TRUE(page->UpdateTxtRecordDateTimePicker->hasFocus());
  EXPECT_TRUE(page->InsertTextRecordButton->isEnabled());
  EXPECT_TRUE(page->AddSubFieldButton->isHidden());

  // Setting the date alone is not enough; the focus-out below is what writes 20100102 back as
  // text.
  page->UpdateTxtRecordDateTimePicker->setDate(QDate(2010, 1, 2));
  LoseFocus(page->UpdateTxtRecordDateTimePicker);
  EXPECT_EQ(page->TextFieldEdit->text(), "20100102");
  // The insert goes to field 5 of Type-1 record 0, exactly as typed, and then asks for the page to
  // be closed.
  page->InsertTextRecordButtonClick();
  ASSERT_EQ(engine.inserted.size(), 1u);
  EXPECT_EQ(engine.inserted[0].type, 1);
  EXPECT_EQ(engine.inserted[0].index, 0);
  EXPECT_EQ(engine.inserted[0].field, 5);
  EXPECT_EQ(engine.inserted[0].value, "20100102");
  EXPECT_EQ(closed.count(), 1);

  // Values that are no date leave the picker where it was.
  for (const char* bad : {"2009113", "20091340", "20090230"}) {
    // Each bad value is rejected as a date: seven digits, month 13, 30 February; the picker keeps
    // 2010-01-02 from the round trip above.
    engine.fields[{10, 5}] = bad;
    page->HandOverTextField(RecordRef{10, 0}, 4);
    EXPECT_EQ(page->UpdateTxtRecordDateTimePicker->date(), QDate(2010, 1, 2)) << bad;
  }
  // Parts that are no number read as 2000, 1 and 1.
  engine.fields[{10, 5}] = "abcd0304";
  // "abcd" is not a number, so the year falls back to 2000 while "03" and "04" still give March 4.
  page->HandOverTextField(RecordRef{10, 0}, 4);
  EXPECT_EQ(page->UpdateTxtRecordDateTimePicker->date(), QDate(2000, 3, 4));

  // Field 5 of Type 2 is no date.
  engine.fields[{2, 5}] = "20091103";
  // Type-2 field 5 gets plain text mode: the raw value shows in the edit and the picker hides.
  page->HandOverTextField(RecordRef{2, 0}, 4);
  EXPECT_EQ(page->field5_is_date, 0);
  EXPECT_FALSE(page->TextFieldEdit->isHidden());
  EXPECT_TRUE(page->UpdateTxtRecordDateTimePicker->isHidden());
  EXPECT_EQ(page->TextFieldEdit->text(), "20091103");
}

// A value with an RS byte becomes a list of subfields, and an unedited insert must join them back
// to the same bytes.
TEST(SidePagesTextFieldPage, SubfieldsSplitAndJoinAtRS) {
  struct Case {
    std::string value;
    QStringList subfields;
  };
  // A trailing RS yields an empty last subfield, and a lone RS yields two empty ones; values
  // without RS have no subfields at all.
  const Case cases[] = {
      {"A" + RS + "B" + RS + "C", {"A", "B", "C"}},
      {"A" + RS + "B" + RS, {"A", "B", ""}},
      {"ABC" + RS + "D", {"ABC", "D"}},
      {RS, {"", ""}},
      {"plain value", {}},
      {"", {}},
  };
  FakeEngine engine;
  TextFieldPage page;
  page.operations = engine.Operations();
  for (const Case& c : cases) {
    // Only for failure output: the separator is shown as "<RS>".
    const QString at = QString::fromLatin1(c.value.c_str()).replace(QChar(0x1E), "<RS>");
    engine.fields[{10, 20}] = c.value;
    // Row 19 is field 20, the key stored just above.
    page.HandOverTextField(RecordRef{10, 0}, 19);
    EXPECT_EQ(page.subfieldValues, c.subfields) << at.toStdString();
    QStringList expectedEntries;
    for (int i = 0; i < c.subfields.size(); ++i)
      expectedEntries << "Subfield #" + QString::number(i + 1) + ": " + c.subfields[i];
    EXPECT_EQ(ListEntries(page.SubFieldListBox), expectedEntries) << at.toStdString();
    // The list shows only with two or more subfields; every case that has an RS splits into at
    // least two, so it is hidden exactly for the values without one.
    EXPECT_EQ(page.SubFieldListBox->isHidden(), c.subfields.size() < 2) << at.toStdString();
    EXPECT_TRUE(page.ReplaceSubFieldButton->isHidden());
    EXPECT_TRUE(page.DeleteSubfieldButton->isHidden());
    EXPECT_FALSE(page.AddSubFieldButton->isHidden());
    // With subfields, the edit starts empty for typing a new one; without subfields, the edit
    // holds the whole value.
    EXPECT_EQ(page.TextFieldEdit->text().toStdString(), c.subfields.isEmpty() ? c.value : "") << at.toStdString();
    if (!c.subfields.isEmpty()) {
      // Subfield rows are drawn at 12 points.
      EXPECT_EQ(page.SubFieldListBox->item(0)->font().pointSize(), 12);
    }

    // Nothing was edited, so joining the subfields with RS must give back c.value, including the
    // trailing and lone-RS cases.
    page.InsertTextRecordButtonClick();  // unchanged: handed over as read
    ASSERT_FALSE(engine.inserted.empty());
    EXPECT_EQ(engine.inserted.back().value, c.value) << at.toStdString();
    EXPECT_EQ(engine.inserted.back().field, 20);
  }
}

// Works on the list "A", "B", "C" from field 20 of Type-2 record 0 (row 19).
TEST(SidePagesTextFieldPage, AddReplaceAndDeleteSubfields) {
  FakeEngine engine;
  engine.fields[{2, 20}] = "A" + RS + "B" + RS + "C";
  TextFieldPage page;
  page.operations = engine.Operations();
  page.HandOverTextField(RecordRef{2, 0}, 19);

  // Clicking a row copies that subfield into the edit and reveals Replace and Delete.
  page.SubFieldListBox->setCurrentRow(0);
  page.SubFieldListBoxClick();
  EXPECT_FALSE(page.ReplaceSubFieldButton->isHidden());
  EXPECT_FALSE(page.DeleteSubfieldButton->isHidden());
  EXPECT_EQ(page.TextFieldEdit->text(), "A");
  // Deleting row 0 renumbers the rest from #1, keeps row 0 selected (now "B") and clears the edit.
  page.DeleteSubfieldButtonClick();
  EXPECT_EQ(ListEntries(page.SubFieldListBox), (QStringList{"Subfield #1: B", "Subfield #2: C"}));
  EXPECT_EQ(page.SubFieldListBox->currentRow(), 0);
  EXPECT_TRUE(page.TextFieldEdit->text().isEmpty());

  page.SubFieldListBox->setCurrentRow(1);
  page.SubFieldListBoxClick();
  page.TextFieldEdit->setText("Z");
  // Replace writes the edit text into the selected row, here row 1 ("C" becomes "Z"), then clears
  // the edit.
  page.ReplaceSubFieldButtonClick();
  EXPECT_EQ(ListEntries(page.SubFieldListBox), (QStringList{"Subfield #1: B", "Subfield #2: Z"}));
  EXPECT_TRUE(page.TextFieldEdit->text().isEmpty());

  page.TextFieldEdit->setText("N");
  // Add appends the edit text as the next number, #3.
  page.AddSubFieldButtonClick();
  EXPECT_EQ(page.subfieldValues, (QStringList{"B", "Z", "N"}));
  EXPECT_EQ(page.SubFieldListBox->item(2)->text(), "Subfield #3: N");

  page.SubFieldListBox->setCurrentRow(2);
  // Deleting the last row moves the selection up to the new last row, 1.
  page.DeleteSubfieldButtonClick();
  EXPECT_EQ(page.SubFieldListBox->currentRow(), 1);

  // The remaining subfields, B and Z, are joined with one RS between them and no trailing
  // separator.
  page.InsertTextRecordButtonClick();
  ASSERT_EQ(engine.inserted.size(), 1u);
  EXPECT_EQ(engine.inserted[0].value, "B" + RS + "Z");
  EXPECT_EQ(engine.inserted[0].type, 2);
  EXPECT_EQ(engine.inserted[0].index, 0);

  // Nothing selected: Replace and Delete change nothing.
  engine.fields[{2, 20}] = "A" + RS + "B";
  // Handing over again reloads the subfields from the engine; earlier list edits are gone.
  page.HandOverTextField(RecordRef{2, 0}, 19);
  // Row -1 clears the selection, so Replace and Delete have no target and leave the list as
  // loaded.
  page.SubFieldListBox->setCurrentRow(-1);
  page.TextFieldEdit->setText("X");
  page.ReplaceSubFieldButtonClick();
  page.DeleteSubfieldButtonClick();
  EXPECT_EQ(page.subfieldValues, (QStringList{"A", "B"}));

  // A single added subfield is the value.
  engine.fields[{2, 21}] = "";
  // Row 20 is field 21, which reads empty, so there are no subfields to start with.
  page.HandOverTextField(RecordRef{2, 0}, 20);
  page.TextFieldEdit->setText("only");
  page.AddSubFieldButtonClick();
  page.InsertTextRecordButtonClick();
  // With one subfield there is nothing to join, so the value is written without any RS.
  EXPECT_EQ(engine.inserted.back().value, "only");
}

// Read-only fields disable every editing control and leave focus on the field selector; editable
// fields focus the text edit.
TEST(SidePagesTextFieldPage, ReadOnlyEntries) {
  // The engine is created only once per process, guarded by nist_initialized.
  if (!nist_initialized) NIST_Engine_Create();  // the Type-2 names
  FakeEngine engine;
  auto* page = new TextFieldPage;
  page->operations = engine.Operations();
  Host host(page);
  // All five are enabled exactly when the field is editable.
  QWidget* const editing[] = {page->TextFieldEdit, page->AddSubFieldButton, page->ReplaceSubFieldButton,
                              page->DeleteSubfieldButton, page->InsertTextRecordButton};
  struct Case {
    int type, row;
    bool readOnly;
  };
  // row is zero-based, so the field is row + 1: Type-10 fields 2 and 3 and Type-1 fields 2 and 4
  // are read-only, and an unknown type 99 is read-only as well.
  const Case cases[] = {{10, 1, true}, {10, 2, true},  {10, 3, false}, {1, 1, true},
                        {1, 2, false}, {1, 3, true},   {2, 1, true},   {2, 2, true},
                        {2, 3, false}, {99, 2, true},  {1, 6, false}};
  for (const Case& c : cases) {
    page->HandOverTextField(RecordRef{c.type, 0}, c.row);
    const std::string at = "type " + std::to_string(c.type) + " field " + std::to_string(c.row + 1);
    EXPECT_EQ(page->SelectedEntryIsReadOnly(), c.readOnly) << at;
    for (QWidget* w : editing) EXPECT_EQ(w->isEnabled(), !c.readOnly) << at;
    EXPECT_EQ(page->TextFieldComboBox->hasFocus(), c.readOnly) << at;
    EXPECT_EQ(page->TextFieldEdit->hasFocus(), !c.readOnly) << at;
  }
}

// Rows below 1 open nothing; a valid row fills the selector with the fields of the record's type,
// starting at field 2.
TEST(SidePagesTextFieldPage, FieldSelectorAndFirstRow) {
  FakeEngine engine;
  TextFieldPage page;
  page.operations = engine.Operations();
  QSignalSpy opened(&page, &TextFieldPage::openRequested);
  // Row 0 is field 1, and row -1 is nothing; neither emits openRequested nor sets a list type.
  page.HandOverTextField(RecordRef{1, 0}, 0);  // field 1: nothing
  page.HandOverTextField(RecordRef{1, 0}, -1);
  EXPECT_EQ(opened.count(), 0);
  EXPECT_EQ(page.text_field_list_type, -1);

  page.HandOverTextField(RecordRef{1, 0}, 2);
  EXPECT_EQ(page.text_field_list_type, 1);
  // Fields 2 to 18 make 17 entries, and entry i is field i + 2.
  ASSERT_EQ(page.TextFieldComboBox->count(), 17);  // fields 2 to 18
  EXPECT_EQ(page.TextFieldComboBox->itemText(0), "2, Code = VER, Description = Version number");
  EXPECT_EQ(page.TextFieldComboBox->itemText(16), "18, Code = GNS, Description = Geographic name set");
  // Row 2 selects field 3.
  EXPECT_EQ(page.SelectedFieldNumber(), 3);

  page.HandOverTextField(RecordRef{10, 0}, 5);
  EXPECT_EQ(page.text_field_list_type, 10);
  // The Type-10 selector has two entries fewer than the engine's grid rows for Type-10; index 4 is
  // field 6, so it too starts at field 2.
  EXPECT_EQ(page.TextFieldComboBox->count(), NistGridRows(10) - 2);
  EXPECT_EQ(page.SelectedFieldNumber(), 6);
  EXPECT_TRUE(page.TextFieldComboBox->itemText(4).startsWith("6, Code = HLL"));
}

TEST(SidePagesTextFieldPage, ChoosingAnotherFieldShowsItsValueFromTheTransaction) {
  Messages messages;
  if (!nist_initialized) NIST_Engine_Create();
  // Loads a sample transaction into the engine; 1 means it was read.
  ASSERT_EQ(ReadBinaryNistFile(CorpusFile("valid1.3.an2").toStdString()), 1);
  // No fake operations here, so values come from the loaded sample.
  TextFieldPage page;  // the real read operation

  page.HandOverTextField(RecordRef{2, 0}, 17);  // 2.018
  EXPECT_EQ(page.TextFieldEdit->text(), "brad");
  // Index = field - 2, because the selector starts at field 2.
  page.TextFieldComboBox->setCurrentIndex(20 - 2);  // 2.020
  EXPECT_EQ(page.TextFieldEdit->text(), "DC");
  page.TextFieldComboBox->setCurrentIndex(22 - 2);
  EXPECT_EQ(page.TextFieldEdit->text(), "19700308");
  // Field 8 is absent from this Type-2 record, so the edit reads as empty, with no message.
  page.TextFieldComboBox->setCurrentIndex(8 - 2);  // a field the record lacks
  EXPECT_EQ(page.TextFieldEdit->text(), "");

  page.HandOverTextField(RecordRef{1, 0}, 8);  // TCN
  EXPECT_EQ(page.TextFieldEdit->text(), "1234567890");
  page.TextFieldComboBox->setCurrentIndex(4 - 2);  // TOT
  EXPECT_EQ(page.TextFieldEdit->text(), "CAR");
  // Type-1 field 5 switches the page to the date picker, and its stored value is read as 5 January
  // 1999.
  page.TextFieldComboBox->setCurrentIndex(5 - 2);  // DAT: date mode
  EXPECT_EQ(page.UpdateTxtRecordDateTimePicker->date(), QDate(1999, 1, 5));
  EXPECT_TRUE(messages.list.empty());

  std::string text = "stale";
  // A missing record returns 0 and clears the caller's text rather than leaving "stale"; it also
  // presents exactly one message naming the type and the index.
  EXPECT_EQ(EditorReadRecordTxtField(RecordRef{10, 77}, 3, "", text), 0);  // no such record
  EXPECT_EQ(text, "");
  ASSERT_EQ(messages.list.size(), 1u);
  EXPECT_NE(messages.list[0].find("Type-10 record #77 was not found"), std::string::npos);
}
