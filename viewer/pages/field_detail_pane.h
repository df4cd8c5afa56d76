// Under a record page's grid: the selected field read in place. The whole
// value (separators as marks, wrapped), and when it has subfields or items a
// table of them, one row per subfield (RS) and one column per item (US).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

// A value split at its real separators (RS, then US), with counts of what was
// left out past the bounds: a hostile value of a million separators costs
// no more than the bounds.
struct FieldValueTable {
  std::vector<QStringList> rows;  // at most maxRows, each at most maxColumns items
  int subfields = 0;              // RS-separated parts in the value
  int items = 0;                  // the most US-separated items of any subfield
  bool Split() const { return subfields > 1 || items > 1; }
};
FieldValueTable SplitFieldValue(const QString& value, int maxRows, int maxColumns);

class FieldDetailPane : public QWidget {
  Q_OBJECT
 public:
  explicit FieldDetailPane(QWidget* parent = nullptr);

  // The field's heading ("1.003 CNT: File content") and its value as read.
  void ShowField(const QString& heading, const QString& value);
  void Clear();

  QLabel* Heading() const { return heading_; }
  QPlainTextEdit* ValueView() const { return value_; }
  // Hidden when the value has neither RS nor US.
  QTableWidget* Table() const { return table_; }
  // What the table leaves out ("Showing 1000 of 5000 subfields"); hidden otherwise.
  QLabel* TableNote() const { return note_; }

  static constexpr int kMaxRows = 1000;
  static constexpr int kMaxColumns = 64;
  static constexpr int kMaxTextLength = 1 << 20;

 private:
  QLabel* heading_ = nullptr;
  QPlainTextEdit* value_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* note_ = nullptr;
};
