// The field grid of the record a page shows, read from the engine as the view
// asks for cells: page row k is field k + 1, so a 16384-row Type-2 grid costs
// nothing until its rows are scrolled into view. With "Only fields present"
// the rows are the fields that hold a value (or a remark), in field order.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <vector>

struct NistRecord;

class FieldGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // columns: 3, or 12 for the Type-9 grid (of which the first three are used).
  FieldGridModel(int columns, bool headers, QObject* parent = nullptr);

  // No rows.
  void ShowNothing();
  // The engine's Type-1 table StringGridInternal1.
  void ShowType1();
  // Record `index` of the type's record list. Type-2 codes and descriptions
  // come from StringGridInternal2_template.
  void ShowRecord(int type, int index);
  // Codes and descriptions changed (another Type-2 naming): repaint them.
  void LabelsChanged();

  int RecordType() const { return type_; }
  int RecordIndex() const { return index_; }
  // Widths of the three used columns, as the engine's grid gives them.
  std::array<int, 3> ColumnWidths() const;

  // Cell text of a model row and column (0 code, 1 value, 2 description).
  QString Cell(int row, int column) const;

  // Only the fields present (a value or a remark) get rows; the record shown
  // stays. Off: every field number the record's grid has, empty or not.
  void SetOnlyPresent(bool only);
  bool OnlyPresent() const { return onlyPresent_; }
  // The field a model row shows (0 for none), and the row of a field (-1
  // when it has none).
  int FieldOfRow(int row) const;
  int RowOfField(int field) const;

  // Value cells can be edited (double-click) while the open transaction can
  // be saved; never LEN, the IDC, the Type-1 CNT, field 999 of image records or
  // the Type-7 fields read as digits run together: those are the writer's.
  void SetEditable(bool editable) { editable_ = editable; }
  bool FieldEditable(int field) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Hands the new text on (valueEdited) rather than storing it: the record
  // changes only through the writer, which refills the grid.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  void valueEdited(int recordType, int recordIndex, int field, const QString& value);


 private:
  // The record shown, looked up each time so that a record destroyed by the
  // next read is never touched; nullptr when it is gone.
  const NistRecord* Record() const;
  // rows_ and presentFields_ for the record shown.
  void CountRows();

  int columns_;
  bool headers_;
  int type_ = 0;    // 0: nothing, 1: Type-1 table, otherwise a record type
  int index_ = -1;
  int rows_ = 0;    // page rows: the grid's row count - 1
  bool editable_ = false;
  bool onlyPresent_ = false;
  std::vector<int> presentFields_;  // field of each row while onlyPresent_
};
