/*
 * Presents one record's fields as a three-column Qt table model of code, value and description.
 * The Show* methods and SetOnlyPresent choose the source: nothing, the global Type-1 grid, or a
 * record found by type and list position. Each change resets the model and recounts rows in
 * CountRows. A row maps to a field number either directly (row + 1) or through presentFields_, the
 * fields holding a value or a note; FieldOfRow and RowOfField translate both ways. Edits are not
 * stored here: setData checks FieldEditable and emits valueEdited for the owner.
 */
#include "field_grid_model.h"

#include <algorithm>

#include "field_text.h"
#include "nist_engine.h"

namespace {
QString Latin1(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// A record's own remark on a row (an XML element's path, a stray tag) after
// the row's description.
QString WithNote(const QString& description, const std::string& note) {
  // For example, the description "Image" with the note "a/b" shows as "Image [a/b]"; with no
  // description, only the note is shown.
  if (note.empty()) return description;
  if (description.isEmpty()) return Latin1(note);
  return description + QStringLiteral(" [") + Latin1(note) + QStringLiteral("]");
}
}  // namespace

FieldGridModel::FieldGridModel(int columns, bool headers, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns), headers_(headers) {}

// Each Show* call wraps the state change and CountRows in a model reset, so attached views drop
// their cached rows.
void FieldGridModel::ShowNothing() {
  beginResetModel();
  type_ = 0;
  index_ = -1;
  CountRows();
  endResetModel();
}

void FieldGridModel::ShowType1() {
  beginResetModel();
  type_ = 1;
  index_ = -1;
  CountRows();
  endResetModel();
}

void FieldGridModel::ShowRecord(int type, int index) {
  beginResetModel();
  type_ = type;
  index_ = index;
  CountRows();
  endResetModel();
}

void FieldGridModel::SetOnlyPresent(bool only) {
  if (only == onlyPresent_) return;
  beginResetModel();
  onlyPresent_ = only;
  CountRows();
  endResetModel();
}

void FieldGridModel::CountRows() {
  presentFields_.clear();
  const FieldGrid* grid = nullptr;
  if (type_ == 1)
    grid = &StringGridInternal1;
  else if (const NistRecord* r = Record())
    grid = &r->fieldGrid;
  if (!grid) {
    rows_ = 0;
    return;
  }
  if (!onlyPresent_) {
    // Grid row 0 is not listed, so there are RowCount() - 1 rows and row r shows field r + 1.
    rows_ = std::max(grid->RowCount() - 1, 0);
    return;
  }
  // Both maps are ordered by field: merged, they give the rows in field order.
  auto value = grid->Values().begin(), note = grid->Notes().begin();
  const auto valueEnd = grid->Values().end(), noteEnd = grid->Notes().end();
  // A field found in both maps is taken once, because the equal case advances both iterators. For
  // example, values {3, 5} and notes {5, 9} give 3, 5, 9.
  while (value != valueEnd || note != noteEnd) {
    int field;
    if (note == noteEnd || (value != valueEnd && value->first < note->first)) {
      field = (value++)->first;
    } else {
      field = note->first;
      if (value != valueEnd && value->first == field) ++value;
      ++note;
    }
    // This keeps presentFields_ ascending and inside the grid, which the lower_bound in RowOfField
    // relies on.
    if (field >= 1 && field < grid->RowCount()) presentFields_.push_back(field);
  }
  rows_ = static_cast<int>(presentFields_.size());
}

int FieldGridModel::FieldOfRow(int row) const {
  // An out-of-range row gives field 0, which FieldEditable rejects.
  if (row < 0 || row >= rows_) return 0;
  return onlyPresent_ ? presentFields_[static_cast<size_t>(row)] : row + 1;
}

int FieldGridModel::RowOfField(int field) const {
  // Without the filter a field's row is field - 1; -1 means the field has no row.
  if (!onlyPresent_) return field >= 1 && field <= rows_ ? field - 1 : -1;
  const auto at = std::lower_bound(presentFields_.begin(), presentFields_.end(), field);
  return at != presentFields_.end() && *at == field ? static_cast<int>(at - presentFields_.begin()) : -1;
}

void FieldGridModel::LabelsChanged() {
  // Skipped on an empty model, where index(rows_ - 1, …) would not be a valid index.
  if (rows_ > 0) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  }
}

const NistRecord* FieldGridModel::Record() const {
  // Type 0 shows nothing and Type 1 has no NistRecord. An index outside the list gives null rather
  // than reading past the end.
  if (type_ <= 1) return nullptr;
  const RecordTypeState* s = NistType(type_);
  if (!s || index_ < 0 || index_ >= static_cast<int>(s->list.size())) return nullptr;
  return s->list[static_cast<size_t>(index_)].get();
}

std::array<int, 3> FieldGridModel::ColumnWidths() const {
  if (type_ == 1) return StringGridInternal1.ColumnWidths();
  // Type-2 always uses the global widths, as does a record that is not found.
  if (type_ == 2)
    return {stringgrid_first_column_width, stringgrid_second_column_width, stringgrid_third_column_width};
  if (const NistRecord* r = Record()) return r->fieldGrid.ColumnWidths();
  return {stringgrid_first_column_width, stringgrid_second_column_width, stringgrid_third_column_width};
}

QString FieldGridModel::Cell(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column > 2) return {};
  const int field = FieldOfRow(row);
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
  // Type-2 takes codes and descriptions from the shared template by field number. Fields past the
  // template show empty, while the note still comes from the record.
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
  // Vertical headers give the field number rather than the row, so filtered rows keep their own
  // field labels.
  if (orientation == Qt::Vertical) return QString::number(FieldOfRow(section));
  if (!headers_ || section > 2) return QString();
  static const char* const kHeaders[3] = {"Code", "Value", "Description"};
  return QString::fromLatin1(kHeaders[section]);
}

bool FieldGridModel::FieldEditable(int field) const {
  // Field 1 is never editable. Type-1 also locks field 3, other records lock field 2, and Type-7
  // allows only fields 3, 4, 7, 8 and 9.
  if (!editable_ || type_ == 0 || field <= 1) return false;
  if (type_ == 1) return field != 3 && field < StringGridInternal1.RowCount();
  if (!Record() || field == 2 || field >= Record()->fieldGrid.RowCount()) return false;
  if (type_ == 7) return field >= 3 && field <= 9 && field != 5 && field != 6;
  return true;
}

Qt::ItemFlags FieldGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return index.column() == 1 && FieldEditable(FieldOfRow(index.row())) ? flags | Qt::ItemIsEditable : flags;
}

bool FieldGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || index.column() != 1 || !FieldEditable(FieldOfRow(index.row())))
    return false;
  const QString text = value.toString();
  // An unchanged value emits nothing and reports no edit.
  if (text == Cell(index.row(), 1)) return false;
  // Type-1 is reported with index 0, and other records with their list position. The model shows
  // the new value only after the owner stores it and the model is shown again.
  emit valueEdited(type_, type_ == 1 ? 0 : index_, FieldOfRow(index.row()), text);
  return true;
}
