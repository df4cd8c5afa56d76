/*
 * Shows the transaction check's findings in a table whose columns come from ProblemsModel, with
 * severity text and icon, code, record, field, offset and message. ProblemsModel owns the findings
 * and gives each cell its text, icon, tooltip and a numeric sort key under kSortRole.
 * ProblemsFilter sits between the model and the view: it sorts by that role and drops rows whose
 * severity is unchecked. ProblemsPage wires the three check boxes to the filter. On a double-click
 * it maps the view row back through the proxy to the model's finding and emits its record and
 * field.
 */
#include "problems_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

using nist_check::Finding;
using nist_check::Severity;

namespace {

// The bytes map one to one to Latin-1 characters; the explicit length keeps embedded NULs.
QString Latin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Any severity other than error or warning reads "Information".
QString SeverityText(Severity s) {
  switch (s) {
    case Severity::kError: return QStringLiteral("Error");
    case Severity::kWarning: return QStringLiteral("Warning");
    default: return QStringLiteral("Information");
  }
}

QIcon SeverityIcon(Severity s) {
  const QStyle::StandardPixmap pixmap = s == Severity::kError     ? QStyle::SP_MessageBoxCritical
                                        : s == Severity::kWarning ? QStyle::SP_MessageBoxWarning
                                                                  : QStyle::SP_MessageBoxInformation;
  return QApplication::style()->standardIcon(pixmap);
}

// Empty when the finding names no record type; type 14, index 2, IDC "3" gives "Type-14 #2 (IDC
// 3)".
QString RecordText(const Finding& f) {
  if (!f.type) return {};
  QString text = QStringLiteral("Type-%1").arg(*f.type);
  if (f.index) text += QStringLiteral(" #%1").arg(*f.index);
  if (f.idc) text += QStringLiteral(" (IDC %1)").arg(Latin1(*f.idc));
  return text;
}

}  // namespace

// Notes are counted but left out here; ProblemsPage::SetFindings appends them itself.
QString CheckSummaryText(const std::vector<Finding>& findings) {
  const nist_check::FindingCounts counts = nist_check::CountFindings(findings);
  return QStringLiteral("%1 errors, %2 warnings").arg(counts.errors).arg(counts.warnings);
}

// ---------------------------------------------------------------------------

void ProblemsModel::SetFindings(std::vector<Finding> findings) {
  // The reset brackets the swap so the proxy and the view drop every index into the old vector
  // before it is replaced.
  beginResetModel();
  findings_ = std::move(findings);
  endResetModel();
}

int ProblemsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: no index has children.
  return parent.isValid() ? 0 : static_cast<int>(findings_.size());
}

int ProblemsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ProblemsModel::data(const QModelIndex& index, int role) const {
  // Guards against indexes left over from before a reset.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Finding& f = findings_[static_cast<size_t>(index.row())];
  const int column = index.column();
  if (role == Qt::DecorationRole && column == kSeverity) return SeverityIcon(f.severity);
  if (role == Qt::ToolTipRole && column == kMessage) return Latin1(f.message);
  // The code's tooltip is found by a linear search of the code table; an unknown code gets none.
  if (role == Qt::ToolTipRole && column == kCode) {
    for (const nist_check::CodeInfo& info : nist_check::FindingCodes())
      if (f.code == info.code) return QString::fromLatin1(info.meaning);
    return {};
  }
  // Only severity, record, field and offset have numeric keys; the other columns fall through to
  // their display text below.
  if (role == kSortRole) {
    switch (column) {
      case kSeverity: return static_cast<int>(f.severity);
      // Records by type, then their place; findings without one last.
      case kRecord: return f.type ? qlonglong(*f.type) * 1000000 + f.index.value_or(0) : qlonglong(1) << 40;
      // Field type times 100000 plus field number: type 2, field 5 gives 200005; findings without
      // a field number sort after all of these at 2^40.
      case kField: return f.fieldNumber ? qlonglong(f.fieldType.value_or(0)) * 100000 + *f.fieldNumber : qlonglong(1) << 40;
      // A finding without an offset sorts after every real offset.
      case kOffset: return f.offset ? qlonglong(*f.offset) : qlonglong(1) << 62;
      default: break;
    }
    // Code and message therefore sort by the text they show.
    role = Qt::DisplayRole;
  }
  if (role != Qt::DisplayRole) return {};
  switch (column) {
    case kSeverity: return SeverityText(f.severity);
    case kCode: return QString::fromLatin1(f.code.c_str());
    case kRecord: return RecordText(f);
    case kField: return QString::fromLatin1(f.FieldText().c_str());
    case kOffset: return f.offset ? QString::number(*f.offset) : QString();
    case kMessage: return Latin1(f.message);
    default: return {};
  }
}

// Only horizontal display headers; the names follow the Column enum's order.
QVariant ProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const names[kColumns] = {"Severity", "Code", "Record", "Field", "Offset", "Message"};
  return section >= 0 && section < kColumns ? QString::fromLatin1(names[section]) : QVariant();
}

void ProblemsFilter::SetShown(Severity severity, bool shown) {
  // The severity's integer value indexes the three flags, so it must be 0, 1 or 2;
  // invalidateFilter runs filterAcceptsRow again for every row.
  shown_[static_cast<int>(severity)] = shown;
  invalidateFilter();
}

bool ProblemsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const auto* model = static_cast<const ProblemsModel*>(sourceModel());
  // No source model or a row past the findings is rejected rather than read.
  if (!model || sourceRow >= static_cast<int>(model->Findings().size())) return false;
  return shown_[static_cast<int>(model->Findings()[static_cast<size_t>(sourceRow)].severity)];
}

// ---------------------------------------------------------------------------

ProblemsPage::ProblemsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProblemsPage"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("ProblemsSummary"));
  showErrors_ = new QCheckBox(QStringLiteral("Errors"), this);
  showWarnings_ = new QCheckBox(QStringLiteral("Warnings"), this);
  showInfos_ = new QCheckBox(QStringLiteral("Information"), this);
  close_ = new QPushButton(QStringLiteral("Close"), this);

  model_ = new ProblemsModel(this);
  filter_ = new ProblemsFilter(this);
  filter_->setSourceModel(model_);
  // Sorting uses the numeric keys of data(), not the shown text.
  filter_->setSortRole(ProblemsModel::kSortRole);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("ProblemsTable"));
  table_->setModel(filter_);
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // file order until a header is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

  auto* bar = new QHBoxLayout;
  bar->addWidget(summary_, 1);
  bar->addWidget(new QLabel(QStringLiteral("Show:"), this));
  // Every box starts checked, as every flag in ProblemsFilter starts true; toggled only fires on a
  // later change.
  for (QCheckBox* box : {showErrors_, showWarnings_, showInfos_}) {
    box->setChecked(true);
    bar->addWidget(box);
  }
  bar->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(table_, 1);

  connect(showErrors_, &QCheckBox::toggled, this, [this](bool on) { filter_->SetShown(Severity::kError, on); });
  connect(showWarnings_, &QCheckBox::toggled, this, [this](bool on) { filter_->SetShown(Severity::kWarning, on); });
  connect(showInfos_, &QCheckBox::toggled, this, [this](bool on) { filter_->SetShown(Severity::kInfo, on); });
  connect(close_, &QPushButton::clicked, this, [this] { emit closeRequested(); });
  // The index is the proxy's; FindingAt maps it to the model. A finding without a record type
  // emits nothing.
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    const Finding* f = FindingAt(index.row());
    if (f && f->type) emit findingActivated(*f->type, f->index.value_or(-1), f->fieldNumber.value_or(-1));
  });
}

// The summary counts the findings before the move further down empties the vector.
void ProblemsPage::SetFindings(const QString& name, std::vector<Finding> findings) {
  if (name.isEmpty())
    summary_->setText(QStringLiteral("No transaction is open."));
  else if (findings.empty())
    summary_->setText(name + QStringLiteral(": no problems found."));
  else
    summary_->setText(name + QStringLiteral(": ") + CheckSummaryText(findings) +
                      QStringLiteral(", %1 notes").arg(nist_check::CountFindings(findings).infos));
  model_->SetFindings(std::move(findings));
  // Sized after the reset, so the widths fit the new rows.
  table_->resizeColumnsToContents();
}

const Finding* ProblemsPage::FindingAt(int viewRow) const {
  // A row past what the filter shows maps to an invalid index and gives nullptr. The pointer stays
  // valid only until the next SetFindings.
  const QModelIndex source = filter_->mapToSource(filter_->index(viewRow, 0));
  if (!source.isValid()) return nullptr;
  return &model_->Findings()[static_cast<size_t>(source.row())];
}
