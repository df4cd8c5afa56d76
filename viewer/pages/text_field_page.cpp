/*
 * Edits one text field of a record handed over from a record page. The field is picked in a
 * selector and shown on a single line, or in a date picker for field 5 of the date types. A value
 * holding separators is split into a numbered subfield list that can be added to, replaced and
 * deleted. HandOverTextField (or a selector change) reads the field through the engine operations.
 * RedrawFormInsertTextIntoINistTabItem then decides between date and text mode and rebuilds the
 * subfields. InsertTextRecordButtonClick writes the value back and asks to close. The edit_*
 * members carry the record being edited between these steps.
 */
#include "text_field_page.h"

#include "field_text.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <string>

#include "engine/nist_engine.h"

namespace {

// The character that separates subfields within a field's text, both when splitting for display
// and when joining for writing.
constexpr QChar kRecordSeparator(0x1E);

// Matches the field5IsDate column of the page table: Types 1, 10 to 22, 98 and 99.
bool IsDateType(int type) { return type == 1 || (type >= 10 && type <= 22) || type == 98 || type == 99; }

// The list shows subfields numbered from 1, with the text in its one-line form, so the list text
// is for display only and subfieldValues keeps the real values.
QString SubfieldEntry(qsizetype number, const QString& text) {
  return "Subfield #" + QString::number(number) + ": " + OneLineFieldText(text);
}

// A date part that does not read as an integer falls back, so a garbled date still yields a QDate
// that is checked before use.
int DatePart(const QString& text, int fallback) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : fallback;
}

}  // namespace

TextFieldPage::TextFieldPage(QWidget* parent) : QWidget(parent) {
  setObjectName("InsertTextIntoINistTabItem");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Text field number (and description)", this));
  TextFieldComboBox = new QComboBox(this);
  TextFieldComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  TextFieldComboBox->setMinimumContentsLength(40);
  layout->addWidget(TextFieldComboBox);
  layout->addWidget(new QLabel("Text field data", this));

  // The value field and the date picker share one place.
  auto* valueArea = new QGridLayout();
  TextFieldEdit = new QLineEdit(this);
  // This starting date stays only until a field text with a readable date replaces it.
  UpdateTxtRecordDateTimePicker = new QDateEdit(QDate(2017, 6, 2), this);
  UpdateTxtRecordDateTimePicker->setCalendarPopup(true);
  UpdateTxtRecordDateTimePicker->setDisplayFormat("yyyy-MM-dd");
  UpdateTxtRecordDateTimePicker->hide();
  valueArea->addWidget(TextFieldEdit, 0, 0);
  // Both widgets sit in the same cell, and only one is visible at a time: the redraw shows the
  // picker for date fields and the line edit otherwise.
  valueArea->addWidget(UpdateTxtRecordDateTimePicker, 0, 0);
  layout->addLayout(valueArea);

  SubFieldListBox = new QListWidget(this);
  layout->addWidget(SubFieldListBox, 1);

  auto* buttons = new QHBoxLayout();
  AddSubFieldButton = new QPushButton("Add subfield", this);
  ReplaceSubFieldButton = new QPushButton("Replace subfield", this);
  ReplaceSubFieldButton->hide();
  DeleteSubfieldButton = new QPushButton("Delete subfield", this);
  InsertTextRecordButton = new QPushButton("Insert text record", this);
  CloseButton = new QPushButton("Close", this);
  for (QPushButton* b :
       {AddSubFieldButton, ReplaceSubFieldButton, DeleteSubfieldButton, InsertTextRecordButton, CloseButton})
    buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);

  connect(TextFieldComboBox, &QComboBox::currentIndexChanged, this, [this] { TextFieldComboBoxChange(); });
  connect(SubFieldListBox, &QListWidget::itemClicked, this, [this] { SubFieldListBoxClick(); });
  connect(AddSubFieldButton, &QPushButton::clicked, this, [this] { AddSubFieldButtonClick(); });
  connect(ReplaceSubFieldButton, &QPushButton::clicked, this, [this] { ReplaceSubFieldButtonClick(); });
  connect(DeleteSubfieldButton, &QPushButton::clicked, this, [this] { DeleteSubfieldButtonClick(); });
  connect(InsertTextRecordButton, &QPushButton::clicked, this, [this] { InsertTextRecordButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { InsertTextIntoINistCloseButtonClick(); });
  // Leaving the picker commits the date into the line edit; see eventFilter.
  UpdateTxtRecordDateTimePicker->installEventFilter(this);
}

// Passes the event on after handling it, so the picker still loses focus normally.
bool TextFieldPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == UpdateTxtRecordDateTimePicker && event->type() == QEvent::FocusOut)
    UpdateTxtRecordDateTimePickerExit();
  return QWidget::eventFilter(watched, event);
}

// The selector lists fields from 2 onward, so index 0 is field 2 and index 3 is field 5.
int TextFieldPage::SelectedFieldNumber() const { return TextFieldComboBox->currentIndex() + 2; }

bool TextFieldPage::SelectedEntryIsReadOnly() const {
  const int field = SelectedFieldNumber();
  // Type-1 keeps fields 2 and 4 read-only; every other type keeps fields 2 and 3.
  if (edit_record_type == 1) return field == 2 || field == 4;
  return field == 2 || field == 3;
}

void TextFieldPage::FillFieldSelector(int recordType) {
  // Type-2 uses its own template labels; other types take the engine's labels, and with none the
  // selector ends up empty.
  const GridLabels* labels = recordType == 2 ? &StringGridInternal2_template : NistGridLabels(recordType);
  QStringList entries;
  if (labels) {
    // Page row r shows field r + 1; the selector lists page rows 1 onward.
    for (int field = 2; field < labels->rows(); ++field)
      entries << QString::number(field) + ", Code = " + FromNistBytes(labels->code[static_cast<size_t>(field)]) +
                     ", Description = " + FromNistBytes(labels->description[static_cast<size_t>(field)]);
  }
  // Blocked so that refilling does not run TextFieldComboBoxChange, which would read a field of
  // the previously edited record.
  const QSignalBlocker block(TextFieldComboBox);
  TextFieldComboBox->clear();
  TextFieldComboBox->addItems(entries);
  // Remembering the type lets HandOverTextField skip refilling while the same type is edited
  // again.
  text_field_list_type = recordType;
}

void TextFieldPage::HandOverTextField(RecordRef record, int selectedGridRow) {
  // Grid row 0 (field 1) has no selector entry, so it is not handed over.
  if (selectedGridRow <= 0) return;
  const int recordType = record.type;
  // Grid row r is field r + 1, and the selector index is r - 1. For example, row 4 gives field 5
  // and index 3, and SelectedFieldNumber gives 3 + 2 = 5 again.
  const int field = selectedGridRow + 1;
  std::string text;
  operations.readRecordTxtField(record, field, std::string(), text);
  edit_field_text = FieldTextFromBytes(text);
  field5_is_date = IsDateType(recordType) ? 1 : 0;
  if (text_field_list_type != recordType) FillFieldSelector(recordType);
  {
    // Blocked because edit_record is still the previous record here; the text was already read
    // above.
    const QSignalBlocker block(TextFieldComboBox);
    TextFieldComboBox->setCurrentIndex(selectedGridRow - 1);
  }
  edit_record = record;
  edit_record_type = recordType;
  const NistRecord* rec = recordType == 1 ? nullptr : NistRecordAt(nist_current, record);
  // Type-1 has no IDC (-1). A record whose IDC does not read as an integer, or that is not found,
  // counts as IDC 1.
  edit_idc = recordType == 1 ? -1 : rec ? NistTextToIntDef(rec->IDC, 1) : 1;
  ShowInsertTextIntoINistTabItem();
}

void TextFieldPage::ClearSubfields() {
  SubFieldListBox->clear();
  subfieldValues.clear();
}

void TextFieldPage::ShowInsertTextIntoINistTabItem() {
  // The page is asked to be shown first; the editor is then filled from edit_field_text and the
  // subfields are rebuilt from it.
  emit openRequested();
  SetEditorText(edit_field_text);
  ClearSubfields();
  RedrawFormInsertTextIntoINistTabItem();
}

// Items are created with the list's default font, so this runs again after every rebuild of the
// list.
void TextFieldPage::ApplyListFont() {
  for (int i = 0; i < SubFieldListBox->count(); ++i) {
    QListWidgetItem* item = SubFieldListBox->item(i);
    QFont font = item->font();
    font.setPointSize(window_font_size);
    item->setFont(font);
  }
}

void TextFieldPage::AppendSubfield(const QString& text) {
  subfieldValues << text;
  SubFieldListBox->addItem(SubfieldEntry(subfieldValues.size(), text));
}

void TextFieldPage::RedrawFormInsertTextIntoINistTabItem() {
  // Index 3 is field 5, so only field 5 of a date type takes the date picker.
  if (field5_is_date == 1 && TextFieldComboBox->currentIndex() == 3) {
    InsertTextRecordButton->setEnabled(true);
    SubFieldListBox->hide();
    AddSubFieldButton->hide();
    ReplaceSubFieldButton->setEnabled(false);
    DeleteSubfieldButton->setEnabled(false);
    TextFieldEdit->setEnabled(false);
    TextFieldEdit->hide();
    UpdateTxtRecordDateTimePicker->show();
    const QString text = EditorText();
    // The first eight characters are read as yyyyMMdd; for example, "19991231" gives 1999-12-31. A
    // shorter text or an invalid date leaves the picker's previous date.
    if (text.size() >= 8) {
      const QDate date(DatePart(text.mid(0, 4), 2000), DatePart(text.mid(4, 2), 1), DatePart(text.mid(6, 2), 1));
      if (date.isValid()) UpdateTxtRecordDateTimePicker->setDate(date);
    }
    UpdateTxtRecordDateTimePicker->setFocus();
    return;
  }

  // Split at RS; subfields are 8-bit texts unless the transaction is UTF-8.
  const QString text = EditorText();
  const bool utf8 = FieldTextIsUtf8();
  QString collected;
  bool split = false;
  // For example, "A", separator, "B" gives subfields A and B. Without UTF-8, each character is cut
  // to its low byte.
  for (QChar c : text) {
    if (c == kRecordSeparator) {
      AppendSubfield(collected);
      collected.clear();
      split = true;
    } else {
      collected += utf8 ? c : QChar(c.unicode() & 0xFF);
    }
  }
  // The last piece is added only when a separator was seen. A text without one stays in the line
  // edit, and the list stays empty.
  if (split) {
    AppendSubfield(collected);
    TextFieldEdit->clear();
  }

  // Replace and Delete stay hidden in both cases until a subfield is clicked.
  if (SubFieldListBox->count() < 2) {
    SubFieldListBox->hide();
    ReplaceSubFieldButton->hide();
    DeleteSubfieldButton->hide();
    AddSubFieldButton->show();
  } else {
    SubFieldListBox->show();
    AddSubFieldButton->show();
    ReplaceSubFieldButton->hide();
    DeleteSubfieldButton->hide();
  }

  // Read-only fields are shown but cannot be changed or written, and the focus then goes to the
  // selector.
  const bool editable = !SelectedEntryIsReadOnly();
  for (QWidget* w : std::initializer_list<QWidget*>{TextFieldEdit, ReplaceSubFieldButton, DeleteSubfieldButton,
                                                    AddSubFieldButton, InsertTextRecordButton})
    w->setEnabled(editable);

  TextFieldEdit->show();
  UpdateTxtRecordDateTimePicker->hide();
  if (TextFieldEdit->isEnabled())
    TextFieldEdit->setFocus();
  else
    TextFieldComboBox->setFocus();
  ApplyListFont();
}

// Switching fields drops any subfields not yet written and reads the newly selected field of the
// same record.
void TextFieldPage::TextFieldComboBoxChange() {
  TextFieldEdit->clear();
  std::string text;
  operations.readRecordTxtField(edit_record, SelectedFieldNumber(), std::string(), text);
  edit_field_text = FieldTextFromBytes(text);
  SetEditorText(edit_field_text);
  ClearSubfields();
  RedrawFormInsertTextIntoINistTabItem();
}

void TextFieldPage::SubFieldListBoxClick() {
  ReplaceSubFieldButton->show();
  DeleteSubfieldButton->show();
  const int row = SubFieldListBox->currentRow();
  // The row is checked against subfieldValues because the list can have no current row.
  if (row >= 0 && row < subfieldValues.size()) SetEditorText(subfieldValues[row]);
}

void TextFieldPage::AddSubFieldButtonClick() {
  SubFieldListBox->show();
  // The editor text is appended as it is, even when empty, and numbered after the last subfield.
  AppendSubfield(EditorText());
  TextFieldEdit->clear();
  ApplyListFont();
}

void TextFieldPage::ReplaceSubFieldButtonClick() {
  const int row = SubFieldListBox->currentRow();
  if (row < 0 || row >= subfieldValues.size()) return;
  const QString text = EditorText();
  subfieldValues[row] = text;
  SubFieldListBox->item(row)->setText(SubfieldEntry(row + 1, text));
  TextFieldEdit->clear();
}

void TextFieldPage::DeleteSubfieldButtonClick() {
  const int row = SubFieldListBox->currentRow();
  if (row < 0 || row >= subfieldValues.size()) return;
  subfieldValues.removeAt(row);
  // The list is rebuilt to renumber the remaining entries. The selection moves to the previous
  // row, or to the first one when row 0 was deleted.
  const int selected = row > 0 ? row - 1 : 0;
  SubFieldListBox->clear();
  for (qsizetype i = 0; i < subfieldValues.size(); ++i)
    SubFieldListBox->addItem(SubfieldEntry(i + 1, subfieldValues[i]));
  ApplyListFont();
  if (selected < SubFieldListBox->count()) SubFieldListBox->setCurrentRow(selected);
  TextFieldEdit->clear();
}

void TextFieldPage::InsertTextRecordButtonClick() {
  // The picked date is taken even where the picker keeps the focus on a click.
  if (UpdateTxtRecordDateTimePicker->isVisibleTo(this)) UpdateTxtRecordDateTimePickerExit();
  WaitCursor cursor;
  for (QWidget* w :
       std::initializer_list<QWidget*>{TextFieldComboBox, TextFieldEdit, InsertTextRecordButton, CloseButton})
    w->setEnabled(false);

  QString value;
  // Once there are subfields, only they are written, joined by the separator; text left in the
  // editor that was not added is not part of the value.
  if (SubFieldListBox->count() == 0)
    value = EditorText();
  else
    value = subfieldValues.join(kRecordSeparator);
  operations.insertRecordTxtField(edit_record, SelectedFieldNumber(), FieldTextToBytes(value));

  for (QWidget* w :
       std::initializer_list<QWidget*>{TextFieldComboBox, TextFieldEdit, InsertTextRecordButton, CloseButton})
    w->setEnabled(true);
  if (TextFieldEdit->isVisibleTo(this))
    TextFieldEdit->setFocus();
  else if (UpdateTxtRecordDateTimePicker->isVisibleTo(this))
    UpdateTxtRecordDateTimePicker->setFocus();
  cursor.Restore();
  // Writing always ends the edit by asking to close the page.
  InsertTextIntoINistCloseButtonClick();
}

// Converts from the one-line form shown back to the field text, the inverse of SetEditorText.
QString TextFieldPage::EditorText() const { return FieldTextFromOneLine(TextFieldEdit->text()); }

void TextFieldPage::SetEditorText(const QString& text) { TextFieldEdit->setText(OneLineFieldText(text)); }

void TextFieldPage::InsertTextIntoINistCloseButtonClick() { emit closeRequested(); }

void TextFieldPage::UpdateTxtRecordDateTimePickerExit() {
  WaitCursor cursor;
  const QDate date = UpdateTxtRecordDateTimePicker->date();
  // Month and day are zero-padded; for example, 2017-06-02 gives "20170602", the form the redraw
  // reads back.
  const QString text = QString::number(date.year()) + QString::number(date.month()).rightJustified(2, '0') +
                       QString::number(date.day()).rightJustified(2, '0');
  // Only while the picker is the visible control, so a focus change after leaving date mode does
  // not overwrite the text field.
  if (UpdateTxtRecordDateTimePicker->isVisibleTo(this)) TextFieldEdit->setText(text);
}
