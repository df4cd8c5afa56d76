// The text field insertion page ("Insert text field into record"): one text
// field of a record, edited whole, as RS-separated subfields, or as a date.
#pragma once

#include <QStringList>
#include <QWidget>

#include "editor_operations.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;

class TextFieldPage : public QWidget {
  Q_OBJECT

 public:
  explicit TextFieldPage(QWidget* parent = nullptr);

  // What the grid-row selection of a text-bearing record page (Types 1, 2,
  // 7 to 22, 98, 99) calls: reads field selectedGridRow + 1 of the record,
  // lists the type's fields when another type was listed, selects the field's
  // entry and shows the page. Row 0 (field 1) and no row (-1) do nothing.
  void HandOverTextField(RecordRef record, int selectedGridRow);
  // Makes the next hand-over list the fields again (after the Type-2 naming
  // changed, for instance).
  void InvalidateFieldSelector() { text_field_list_type = -1; }

  // Emits openRequested() (the main window stores previous_tab and makes
  // this page visible and active), then shows edit_field_text.
  void ShowInsertTextIntoINistTabItem();
  void RedrawFormInsertTextIntoINistTabItem();
  void TextFieldComboBoxChange();
  void SubFieldListBoxClick();
  void AddSubFieldButtonClick();
  void ReplaceSubFieldButtonClick();
  void DeleteSubfieldButtonClick();
  void InsertTextRecordButtonClick();
  void InsertTextIntoINistCloseButtonClick();
  void UpdateTxtRecordDateTimePickerExit();

  // Field number of the selected selector entry (entry k is field k + 2).
  int SelectedFieldNumber() const;
  bool SelectedEntryIsReadOnly() const;

  // State of the page: the record edited, and its type and IDC as the
  // customary names (IDC -1 for Type-1; shown, never used to find the record).
  RecordRef edit_record{1, 0};
  int edit_record_type = 1;
  int edit_idc = 0;
  QString edit_field_text;
  int field5_is_date = 0;
  int text_field_list_type = -1;
  int window_font_size = 12;
  QStringList subfieldValues;  // the subfield texts, in list order

  // Services; replaced by tests.
  EditorOperations operations;

  // Controls.
  QComboBox* TextFieldComboBox;
  QLineEdit* TextFieldEdit;
  QDateEdit* UpdateTxtRecordDateTimePicker;
  QListWidget* SubFieldListBox;
  QPushButton* AddSubFieldButton;
  QPushButton* ReplaceSubFieldButton;
  QPushButton* DeleteSubfieldButton;
  QPushButton* InsertTextRecordButton;
  QPushButton* CloseButton;

 signals:
  void openRequested();
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The value field shows separators as <RS>/<US> marks; these read and
  // write it in the value's own form.
  QString EditorText() const;
  void SetEditorText(const QString& text);
  void AppendSubfield(const QString& text);
  void ApplyListFont();
  void ClearSubfields();
  void FillFieldSelector(int recordType);
};
