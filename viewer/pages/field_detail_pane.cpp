/*
 * Splits a field value at the record separator (0x1E) and the unit separator (0x1F) into a bounded
 * table, and shows a field as a heading, the whole value as text, and that table. SplitFieldValue
 * walks the value once. It counts every subfield and item but stores only those inside maxRows by
 * maxColumns. ShowField then sizes the table from what was stored and names what was cut in the
 * note label. The constructor builds the widgets and ends with Clear, which is also the pane's
 * empty state.
 */
#include "field_detail_pane.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "field_text.h"

namespace {
constexpr QChar kRS(0x1E);
constexpr QChar kUS(0x1F);
}  // namespace

FieldValueTable SplitFieldValue(const QString& value, int maxRows, int maxColumns) {
  FieldValueTable t;
  // With neither separator there is nothing to split: counts of 1 and 1 make Split() false, and
  // rows stays empty.
  if (!value.contains(kRS) && !value.contains(kUS)) {
    t.subfields = 1;
    t.items = 1;
    return t;
  }
  QStringList row;
  int itemsInRow = 0;
  qsizetype start = 0;
  // endItem counts every item but stores it only while both bounds hold; start moves past the
  // separator either way, so later items still begin at the right place.
  auto endItem = [&](qsizetype end) {
    ++itemsInRow;
    if (t.subfields < maxRows && row.size() < maxColumns) row.append(value.mid(start, end - start));
    start = end + 1;
  };
  // items keeps the widest subfield seen. rows grows only up to maxRows, while subfields counts
  // every one.
  auto endRow = [&] {
    t.items = std::max(t.items, itemsInRow);
    if (t.subfields < maxRows) t.rows.push_back(std::move(row));
    row = QStringList();
    itemsInRow = 0;
    ++t.subfields;
  };
  // For example, "a<US>b<RS>c" gives the rows {a, b} and {c}, with subfields 2 and items 2.
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == kUS) {
      endItem(i);
    } else if (value[i] == kRS) {
      endItem(i);
      endRow();
    }
  }
  endItem(value.size());  // a trailing separator leaves one empty item or subfield
  endRow();
  return t;
}

FieldDetailPane::FieldDetailPane(QWidget* parent) : QWidget(parent) {
  heading_ = new QLabel(this);
  heading_->setObjectName(QStringLiteral("FieldDetailHeading"));
  heading_->setWordWrap(true);
  heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value_ = new QPlainTextEdit(this);
  value_->setObjectName(QStringLiteral("FieldDetailValue"));
  value_->setReadOnly(true);
  value_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  value_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("FieldDetailTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setStretchLastSection(true);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("FieldDetailTableNote"));
  note_->setWordWrap(true);

  // The text above the table; the user may give either more room.
  auto* parts = new QSplitter(Qt::Vertical, this);
  parts->setChildrenCollapsible(false);
  parts->addWidget(value_);
  parts->addWidget(table_);
  parts->setStretchFactor(0, 1);
  parts->setStretchFactor(1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(heading_);
  layout->addWidget(parts, 1);
  layout->addWidget(note_);
  Clear();
}

// The empty state: the prompt heading, no text, and an empty, hidden table with its note hidden
// too.
void FieldDetailPane::Clear() {
  heading_->setText(QStringLiteral("Select a field to read it here"));
  value_->clear();
  table_->clear();
  table_->setRowCount(0);
  table_->setColumnCount(0);
  table_->hide();
  note_->hide();
}

void FieldDetailPane::ShowField(const QString& heading, const QString& value) {
  heading_->setText(heading);
  // Only the first kMaxTextLength characters reach the text view. The split below still reads the
  // whole value, under its own bounds.
  QString text = OneLineFieldText(value.size() > kMaxTextLength ? value.left(kMaxTextLength) : value);
  if (value.size() > kMaxTextLength)
    text += QStringLiteral("\n(the first %1 of %2 characters)").arg(kMaxTextLength).arg(value.size());
  value_->setPlainText(text);

  const FieldValueTable t = SplitFieldValue(value, kMaxRows, kMaxColumns);
  table_->clear();
  if (!t.Split()) {
    table_->setRowCount(0);
    table_->setColumnCount(0);
    table_->hide();
    note_->hide();
    return;
  }
  const int rows = static_cast<int>(t.rows.size());
  // items counts every item and can exceed kMaxColumns, while stored rows never hold more than
  // that, so the column count is capped to match.
  const int columns = std::min(t.items, kMaxColumns);
  table_->setRowCount(rows);
  table_->setColumnCount(columns);
  QStringList rowNames, columnNames;
  for (int r = 0; r < rows; ++r) rowNames << QString::number(r + 1);
  for (int c = 0; c < columns; ++c) columnNames << QStringLiteral("Item %1").arg(c + 1);
  table_->setVerticalHeaderLabels(rowNames);
  table_->setHorizontalHeaderLabels(columnNames);
  for (int r = 0; r < rows; ++r) {
    const QStringList& items = t.rows[static_cast<size_t>(r)];
    // A row shorter than columns leaves its trailing cells empty.
    for (int c = 0; c < items.size(); ++c) {
      // Other control characters inside an item still show as marks.
      const QString shown = OneLineFieldText(items[c]);
      auto* cell = new QTableWidgetItem(shown);
      cell->setToolTip(shown);
      table_->setItem(r, c, cell);
    }
  }
  table_->resizeColumnsToContents();
  table_->show();
  QStringList left;
  // For example, 1200 subfields with one of 70 items gives "Showing 1000 of 1200 subfields, 64 of
  // 70 items". When nothing was cut, the list is empty and the note hides.
  if (t.subfields > rows) left << QStringLiteral("%1 of %2 subfields").arg(rows).arg(t.subfields);
  if (t.items > columns) left << QStringLiteral("%1 of %2 items").arg(columns).arg(t.items);
  note_->setText(QStringLiteral("Showing ") + left.join(QStringLiteral(", ")));
  note_->setVisible(!left.isEmpty());
}
