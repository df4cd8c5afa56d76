#include "field_grid_model.h"

#include "field_text.h"
#include "nist_engine.h"

namespace {
QString Latin1(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// A record's own remark on a row (an XML element's path, a stray tag) after
// the row's description.
QString WithNote(const QString& description, const std::string& note) {
  if (note.empty()) return description;
  if (description.isEmpty()) return Latin1(note);
  return description + QStringLiteral(" [") + Latin1(note) + QStringLiteral("]");
}
}  // namespace

FieldGridModel::FieldGridModel(int columns, bool headers, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns), headers_(headers) {}

void FieldGridModel::ShowNothing() {
  beginResetModel();
  type_ = 0;
  index_ = -1;
  rows_ = 0;
  endResetModel();
}

void FieldGridModel::ShowType1() {
  beginResetModel();
  type_ = 1;
  index_ = -1;
  rows_ = std::max(StringGridInternal1.RowCount() - 1, 0);
  endResetModel();
}

void FieldGridModel::ShowRecord(int type, int index) {
  beginResetModel();
  type_ = type;
  index_ = index;
  const NistRecord* r = Record();
  rows_ = r ? std::max(r->fieldGrid.RowCount() - 1, 0) : 0;
  endResetModel();
}

void FieldGridModel::LabelsChanged() {
  if (rows_ > 0) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  }
}

const NistRecord* FieldGridModel::Record() const {
  if (type_ <= 1) return nullptr;
  const RecordTypeState* s = NistType(type_);
  if (!s || index_ < 0 || index_ >= static_cast<int>(s->list.size())) return nullptr;
  return s->list[static_cast<size_t>(index_)].get();
}

std::array<int, 3> FieldGridModel::ColumnWidths() const {
  if (type_ == 1) return StringGridInternal1.ColumnWidths();
  if (type_ == 2)
    return {stringgrid_first_column_width, stringgrid_second_column_width, stringgrid_third_column_width};
  if (const NistRecord* r = Record()) return r->fieldGrid.ColumnWidths();
  return {stringgrid_first_column_width, stringgrid_second_column_width, stringgrid_third_column_width};
}

QString FieldGridModel::Cell(int pageRow, int column) const {
  if (pageRow < 0 || pageRow >= rows_ || column < 0 || column > 2) return {};
  const int field = pageRow + 1;
  if (type_ == 1) {
    switch (column) {
      case 0: return Latin1(StringGridInternal1.Code(field));
      case 1: return FieldTextFromBytes(StringGridInternal1.Value(field));
      default: return WithNote(Latin1(StringGridInternal1.Description(field)), StringGridInternal1.Note(field));
    }
  }
  const NistRecord* r = Record();
  if (!r) return {};
  if (column == 1) return FieldTextFromBytes(r->fieldGrid.Value(field));
  if (type_ == 2) {
    const GridLabels& t = StringGridInternal2_template;
    const std::string none;
    const std::string& code = field < t.rows() ? t.code[static_cast<size_t>(field)] : none;
    const std::string& description = field < t.rows() ? t.description[static_cast<size_t>(field)] : none;
    return column == 0 ? Latin1(code) : WithNote(Latin1(description), r->fieldGrid.Note(field));
  }
  return column == 0 ? Latin1(r->fieldGrid.Code(field))
                     : WithNote(Latin1(r->fieldGrid.Description(field)), r->fieldGrid.Note(field));
}

int FieldGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int FieldGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant FieldGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole)) return {};
  if (index.column() > 2) return QString();
  // One line in the grid: separators as marks. The editor gets the value itself.
  if (index.column() == 1 && role != Qt::EditRole) return OneLineFieldText(Cell(index.row(), 1));
  return Cell(index.row(), index.column());
}

QVariant FieldGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return QString::number(section + 1);
  if (!headers_ || section > 2) return QString();
  static const char* const kHeaders[3] = {"Code", "Value", "Description"};
  return QString::fromLatin1(kHeaders[section]);
}

bool FieldGridModel::FieldEditable(int field) const {
  if (!editable_ || type_ == 0 || field <= 1) return false;
  if (type_ == 1) return field != 3 && field < StringGridInternal1.RowCount();
  if (!Record() || field == 2 || field >= Record()->fieldGrid.RowCount()) return false;
  if (type_ == 7) return field >= 3 && field <= 9 && field != 5 && field != 6;
  return true;
}

Qt::ItemFlags FieldGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return index.column() == 1 && FieldEditable(index.row() + 1) ? flags | Qt::ItemIsEditable : flags;
}

bool FieldGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || index.column() != 1 || !FieldEditable(index.row() + 1)) return false;
  const QString text = value.toString();
  if (text == Cell(index.row(), 1)) return false;
  emit valueEdited(type_, type_ == 1 ? 0 : index_, index.row() + 1, text);
  return true;
}
