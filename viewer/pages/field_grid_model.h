// The field grid of the record a page shows, read from the engine as the view
// asks for cells: page row k is field k + 1, so a 16384-row Type-2 grid costs
// nothing until its rows are scrolled into view.
#pragma once

#include <QAbstractTableModel>
#include <array>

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

  // Cell text of a page row and column (0 code, 1 value, 2 description).
  QString Cell(int pageRow, int column) const;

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

  int columns_;
  bool headers_;
  int type_ = 0;    // 0: nothing, 1: Type-1 table, otherwise a record type
  int index_ = -1;
  int rows_ = 0;    // page rows: the grid's row count - 1
  bool editable_ = false;
};
