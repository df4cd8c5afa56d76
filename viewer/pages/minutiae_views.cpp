/*
 * Builds the minutiae views: a table model over a copy of one coding's points, a panel that reads
 * a Type-9 record's minutiae and shows its summary, table, cores, deltas and notices, a print view
 * that draws the panel's chosen coding over the image record it is placed on, and a toggle that
 * overlays the minutiae of the Type-9 records placed on an image page's record. The panel is the
 * source of state: ShowRecord fills minutiae_, resets the highlight and emits highlightChanged.
 * The print view's overlay reads the panel's Minutiae() and HighlightedPoint() at paint time and
 * repaints on that signal, so Refresh is called after ShowRecord.
 */
#include "minutiae_views.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTransform>
#include <QVBoxLayout>

#include "fit_image_view.h"
#include "image_dispatcher.h"
#include "minutiae_overlay.h"
#include "nist_engine.h"

namespace {

// Passes the explicit size, so bytes after an embedded NUL in the std::string are kept.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// One decimal place, e.g. 12.345 becomes "12.3".
QString Coordinate(double v) { return QString::number(v, 'f', 1); }

QString KindText(minutiae::Kind kind) {
  // The kind's letter, a space, then its name.
  return QStringLiteral("%1 %2").arg(QLatin1String(minutiae::KindLetter(kind)), QLatin1String(minutiae::KindName(kind)));
}

// Gives e.g. "Cores: (10.0, 20.5) (30.0, 40.0, 90.0°)": the angle is added only when hasTheta is
// set, and an empty list gives "Cores: none".
QString SingularText(const char* what, const std::vector<minutiae::SingularPoint>& points) {
  QStringList items;
  for (const minutiae::SingularPoint& p : points) {
    QString item = QStringLiteral("(%1, %2").arg(Coordinate(p.x), Coordinate(p.y));
    if (p.hasTheta) item += QStringLiteral(", %1°").arg(Coordinate(p.theta));
    items.append(item + QLatin1Char(')'));
  }
  return QStringLiteral("%1: %2").arg(QLatin1String(what), items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(" ")));
}

}  // namespace

QImage MinutiaePrint(const NistRecord& imageRecord) { return RecordImage(imageRecord); }

void PaintMinutiaeSets(QPainter& painter, const QTransform& t, const std::vector<minutiae::RecordMinutiae>& sets,
                       int highlighted) {
  // Sets with no chosen coding are skipped; the highlighted index applies only to set 0, and every
  // other set gets -1 so the same point index is not marked in them.
  for (size_t i = 0; i < sets.size(); ++i)
    if (const minutiae::CodingData* c = sets[i].Chosen())
      minutiae::DrawMinutiae(painter, *c, t, i == 0 ? highlighted : -1);
}

// ---------------------------------------------------------------------------
// MinutiaeTableModel

MinutiaeTableModel::MinutiaeTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void MinutiaeTableModel::SetCoding(const minutiae::CodingData* coding) {
  // The reset brackets the copy so attached views drop every row and query again; a null coding
  // leaves an empty one with zero rows.
  beginResetModel();
  coding_ = coding ? *coding : minutiae::CodingData();
  endResetModel();
}

int MinutiaeTableModel::rowCount(const QModelIndex& parent) const {
  // A flat table: valid parents have no children.
  return parent.isValid() ? 0 : static_cast<int>(coding_.points.size());
}

int MinutiaeTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant MinutiaeTableModel::data(const QModelIndex& index, int role) const {
  // Guards against indexes left over from before a reset.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const minutiae::Minutia& m = coding_.points[static_cast<size_t>(index.row())];
  // The numbers the proxy sorts by; Kind sorts by its enum value and ridge counts by how many
  // there are.
  if (role == Qt::UserRole) {
    switch (index.column()) {
      case kIndex: return m.index;
      case kX: return m.x;
      case kY: return m.y;
      case kTheta: return m.theta;
      case kKind: return static_cast<int>(m.kind);
      case kQuality: return m.quality;
      case kRidgeCounts: return static_cast<int>(m.ridgeCounts.size());
    }
    return {};
  }
  // Numbers are right-aligned; the two text columns keep the default.
  if (role == Qt::TextAlignmentRole && index.column() != kKind && index.column() != kRidgeCounts)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kIndex: return m.index;
    case kX: return Coordinate(m.x);
    case kY: return Coordinate(m.y);
    case kTheta: return Coordinate(m.theta);
    case kKind: return KindText(m.kind);
    // A negative quality shows as an empty cell.
    case kQuality: return m.quality < 0 ? QString() : QString::number(m.quality);
    case kRidgeCounts: {
      QStringList counts;
      // Pairs of "neighbour,count" joined by spaces, e.g. neighbour 3 with 5 ridges and neighbour
      // 7 with 2 give "3,5 7,2".
      for (const minutiae::RidgeCount& r : m.ridgeCounts)
        counts.append(QStringLiteral("%1,%2").arg(r.neighbour).arg(r.count));
      return counts.join(QLatin1Char(' '));
    }
  }
  return {};
}

QVariant MinutiaeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  // Ordered like the Column enum; a section outside it gives an empty value.
  static const char* const headers[kColumns] = {"Index", "X", "Y", "Theta", "Kind", "Quality", "Ridge counts"};
  return section >= 0 && section < kColumns ? QString::fromLatin1(headers[section]) : QVariant();
}

// ---------------------------------------------------------------------------
// MinutiaePanel

MinutiaePanel::MinutiaePanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Type9MinutiaePanel"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("Type9MinutiaeSummary"));
  summary_->setWordWrap(true);
  model_ = new MinutiaeTableModel(this);
  proxy_ = new QSortFilterProxyModel(this);
  proxy_->setSourceModel(model_);
  // Sorting on the raw numbers keeps X, Y and Theta numeric, so 100.0 sorts after 9.0 and not
  // before it as text.
  proxy_->setSortRole(Qt::UserRole);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("Type9MinutiaeTable"));
  table_->setModel(proxy_);
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // file order until a header is clicked
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  // Columns start wide enough for "00000.0" plus padding; the last one stretches to fill the rest.
  table_->horizontalHeader()->setDefaultSectionSize(table_->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 12);
  table_->horizontalHeader()->setStretchLastSection(true);
  singular_ = new QLabel(this);
  singular_->setObjectName(QStringLiteral("Type9CoresDeltas"));
  singular_->setWordWrap(true);
  singular_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notices_ = new QLabel(this);
  notices_->setObjectName(QStringLiteral("Type9MinutiaeNotices"));
  notices_->setWordWrap(true);
  notices_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->addWidget(summary_);
  layout->addWidget(table_, 1);
  layout->addWidget(singular_);
  layout->addWidget(notices_);

  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // The signal gives a proxy index; mapping it to the source row makes the highlight an
            // index into the coding's points, which is what DrawMinutiae expects, whatever the
            // sort order.
            highlighted_ = current.isValid() ? proxy_->mapToSource(current).row() : -1;
            emit highlightChanged(highlighted_);
          });
}

void MinutiaePanel::ShowRecord(int index) {
  const RecordTypeState* t9 = NistType(9);
  // Cleared first, so a missing or out-of-range record leaves no minutiae from the record shown
  // before.
  minutiae_ = {};
  // No Type-9 state or an index outside the list gives a null record: empty table, empty summary
  // and cores label.
  record_ = t9 && index >= 0 && index < static_cast<int>(t9->list.size()) ? t9->list[static_cast<size_t>(index)].get()
                                                                          : nullptr;
  if (record_) minutiae_ = minutiae::ReadRecordMinutiae(nist_current, *record_);
  const minutiae::CodingData* c = minutiae_.Chosen();
  highlighted_ = -1;
  model_->SetCoding(c);
  // The Kind column is sized after the model reset to fit the sample text plus a margin.
  table_->setColumnWidth(MinutiaeTableModel::kKind,
                         table_->fontMetrics().horizontalAdvance(QStringLiteral("D undetermined")) + 16);
  if (!c) {
    // A record was found but no coding was chosen; with no record the summary stays blank.
    summary_->setText(record_ ? QStringLiteral("No minutiae in a known coding") : QString());
    singular_->clear();
  } else {
    // The field number is padded to three digits, e.g. field 12 with 5 points gives "field 9.012,
    // 5 points".
    QString text = QStringLiteral("Minutiae: %1, field 9.%2, %3 points")
                       .arg(QLatin1String(minutiae::CodingName(c->coding)))
                       .arg(c->field, 3, 10, QLatin1Char('0'))
                       .arg(c->points.size());
    if (minutiae_.image)
      text += QStringLiteral(", drawn on Type-%1 record IDC %2").arg(minutiae_.image->type).arg(Latin1(minutiae_.image->idc));
    // placed tells whether the coordinates are pixels on the print or stay in the coding's own
    // terms.
    text += c->placed ? QStringLiteral(" (pixels, origin top-left)")
                      : QStringLiteral(" (as coded, not placed on an image)");
    summary_->setText(text);
    singular_->setText(SingularText("Cores", c->cores) + QLatin1Char('\n') + SingularText("Deltas", c->deltas));
  }
  QStringList notices;
  for (const std::string& n : minutiae_.notices) notices.append(Latin1(n));
  notices_->setText(notices.join(QLatin1Char('\n')));
  // Hidden when empty, so the label takes no space in the layout.
  notices_->setVisible(!notices.isEmpty());
  // Tells the print views to repaint with no point highlighted, since highlighted_ was reset
  // above.
  emit highlightChanged(-1);
}

// ---------------------------------------------------------------------------
// MinutiaePrintView

MinutiaePrintView::MinutiaePrintView(FitImageView* view, MinutiaePanel* panel)
    : QObject(view), view_(view), panel_(panel) {
  noImage_ = new QLabel(view);
  noImage_->setObjectName(QStringLiteral("Type9NoImageLabel"));
  noImage_->setAlignment(Qt::AlignCenter);
  noImage_->setWordWrap(true);
  noImage_->hide();
  // The layout centres the label over the viewer; it stays hidden until Refresh gives it text.
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(noImage_);
  // The overlay reads the panel on every paint, so it follows the panel's current record and
  // highlight without being installed again.
  view_->SetOverlay([this](QPainter& p, const QTransform& t) {
    if (const minutiae::CodingData* c = panel_->Minutiae().Chosen())
      minutiae::DrawMinutiae(p, *c, t, panel_->HighlightedPoint());
  });
  // A highlight change only needs a repaint; the bitmap stays.
  connect(panel_, &MinutiaePanel::highlightChanged, view_, [this](int) { view_->update(); });
}

void MinutiaePrintView::Refresh() {
  const minutiae::RecordMinutiae& m = panel_->Minutiae();
  QImage print;
  // The print is null when the minutiae have no image record.
  if (m.image && m.image->record) print = MinutiaePrint(*m.image->record);
  view_->SetBitmap(print);
  QString text;
  // With a Type-9 record but no image record, the record's own "no image" text is shown; with no
  // record at all the label stays empty.
  if (!m.image && panel_->Record())
    text = Latin1(minutiae::NoImageText(*panel_->Record()));
  else if (m.image && print.isNull() && !PictureCache::Instance().Decoding(*m.image->record))
    text = QStringLiteral("The image of Type-%1 record IDC %2 is not decoded").arg(m.image->type).arg(Latin1(m.image->idc));
  noImage_->setText(text);
  noImage_->setVisible(!text.isEmpty());
}

// ---------------------------------------------------------------------------
// MinutiaeToggle

MinutiaeToggle::MinutiaeToggle(FitImageView* view) : QObject(view), view_(view) {
  check_ = new QCheckBox(QStringLiteral("Show minutiae"), view);
  check_->setObjectName(view->objectName() + QStringLiteral("ShowMinutiae"));
  // A filled background keeps the check box readable over the image.
  check_->setAutoFillBackground(true);
  check_->hide();
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(4, 4, 4, 4);
  // Placed in the viewer's top-right corner by its own layout.
  layout->addWidget(check_, 0, Qt::AlignTop | Qt::AlignRight);
  connect(check_, &QCheckBox::toggled, this, [this](bool) { Apply(); });
}

void MinutiaeToggle::ShowRecord(int type, int index) {
  // Index -1 gives no sets, so the box ends up disabled.
  sets_ = index < 0 ? std::vector<minutiae::RecordMinutiae>() : minutiae::MinutiaeOnImage(nist_current, type, index);
  // Only where Type-9 records could point at a print; enabled where some do.
  const RecordTypeState* t9 = NistType(9);
  check_->setVisible(t9 && !t9->list.empty());
  check_->setEnabled(!sets_.empty());
  check_->setToolTip(sets_.empty() ? QStringLiteral("No Type-9 record has minutiae on this image") : QString());
  // Runs even when the checked state did not change, so the overlay follows the new sets.
  Apply();
}

void MinutiaeToggle::Apply() {
  if (!check_->isChecked() || sets_.empty()) {
    // An empty function removes any overlay installed before.
    view_->SetOverlay({});
    return;
  }
  // Captures this and reads sets_ at paint time, so the drawing follows the sets of the latest
  // ShowRecord.
  view_->SetOverlay([this](QPainter& p, const QTransform& t) { PaintMinutiaeSets(p, t, sets_); });
}
