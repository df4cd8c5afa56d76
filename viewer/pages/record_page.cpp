#include "record_page.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "field_detail_pane.h"
#include "field_grid_model.h"
#include "field_text.h"
#include "image_content.h"
#include "fit_image_view.h"
#include "image_dispatcher.h"
#include "minutiae_views.h"
#include "nist_engine.h"
#include "picture_facts.h"
#include "record_image_actions.h"

namespace {
constexpr int kGridRowHeight = 22;
// The description column gets its content's width up to this share of the
// grid, so that the values stay in sight.
constexpr double kDescriptionShareAtMost = 0.45;
}  // namespace

RecordPage::RecordPage(int recordType, QWidget* parent)
    : QWidget(parent), info_(*RecordPageInfoOf(recordType)) {
  const QString n = QString::number(info_.type);
  setObjectName(QStringLiteral("Type%1Page").arg(n));

  model_ = new FieldGridModel(info_.gridColumns, info_.gridHeaders, this);
  split_ = new QSplitter(Qt::Horizontal, this);
  split_->setObjectName(QStringLiteral("Type%1Splitter").arg(n));
  split_->setChildrenCollapsible(false);

  // ---- The fields column
  auto* fieldsColumn = new QWidget(split_);
  fieldsColumn->setObjectName(QStringLiteral("Type%1FieldsColumn").arg(n));
  auto* fieldsLayout = new QVBoxLayout(fieldsColumn);
  fieldsLayout->setContentsMargins(0, 0, 0, 0);
  fieldsLayout->setSpacing(2);
  onlyPresent_ = new QCheckBox(QStringLiteral("Only fields present"), fieldsColumn);
  onlyPresent_->setObjectName(QStringLiteral("Type%1OnlyFieldsPresent").arg(n));
  onlyPresent_->setToolTip(QStringLiteral("Hide the rows of fields the record does not hold"));
  connect(onlyPresent_, &QCheckBox::toggled, this, [this](bool only) {
    SetOnlyFieldsPresent(only);
    emit onlyFieldsPresentToggled(only);
  });
  fieldsLayout->addWidget(onlyPresent_);

  fields_ = new QSplitter(Qt::Vertical, fieldsColumn);
  fields_->setObjectName(QStringLiteral("Type%1Fields").arg(n));
  fields_->setChildrenCollapsible(false);
  fieldsLayout->addWidget(fields_, 1);
  grid_ = new QTableView(fields_);
  grid_->setObjectName(QStringLiteral("Type%1StringGrid").arg(n));
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setWordWrap(false);
  grid_->setTextElideMode(Qt::ElideRight);
  grid_->setTabKeyNavigation(false);
  grid_->verticalHeader()->hide();
  // Fixed row heights keep a 16383-row grid as cheap as an 18-row one.
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  grid_->horizontalHeader()->setHighlightSections(false);
  // Code and description take their content's width, the value the rest.
  grid_->horizontalHeader()->setMinimumSectionSize(24);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  grid_->horizontalHeader()->setResizeContentsPrecision(500);
  for (int c = 3; c < info_.gridColumns; ++c) grid_->setColumnHidden(c, true);  // Type-9: twelve, three used
  fields_->addWidget(grid_);
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { ShowDetailOfRow(current.isValid() ? current.row() : -1); });
  connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // A plain value of an editable field is edited in place where it was
    // double-clicked; every other double-click opens the field's side page.
    const QModelIndex value = model_->index(index.row(), 1);
    const QString text = model_->Cell(index.row(), 1);
    const bool plain = !text.contains(QChar(0x1E)) && !text.contains(QChar(0x1F));
    if (index.column() == 1 && (model_->flags(value) & Qt::ItemIsEditable) && plain) {
      grid_->edit(value);
      return;
    }
    HandOverRow(index.row());
  });
  // After the editor has closed: the edit refills this grid.
  connect(model_, &FieldGridModel::valueEdited, this,
          [this](int type, int index, int field, const QString& value) { emit fieldEdited(type, index, field, value); },
          Qt::QueuedConnection);
  openField_ = new QAction(info_.fingerprint ? QStringLiteral("Open in fingerprint record page")
                                             : QStringLiteral("Open in text field page"),
                           this);
  openField_->setObjectName(QStringLiteral("Type%1OpenField").arg(n));
  connect(openField_, &QAction::triggered, this, [this] { HandOverRow(grid_->currentIndex().row()); });
  gridMenu_ = new QMenu(this);
  gridMenu_->addAction(openField_);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowGridMenu(at); });

  detail_ = new FieldDetailPane(fields_);
  detail_->setObjectName(QStringLiteral("Type%1FieldDetail").arg(n));
  fields_->addWidget(detail_);

  xmlTree_ = new QTreeWidget(fields_);
  xmlTree_->setObjectName(QStringLiteral("Type%1XmlTree").arg(n));
  xmlTree_->setHeaderLabels({QStringLiteral("XML element"), QStringLiteral("Text")});
  xmlTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  xmlTree_->setUniformRowHeights(true);
  xmlTree_->hide();
  fields_->addWidget(xmlTree_);
  fields_->setStretchFactor(0, 3);
  fields_->setStretchFactor(1, 1);
  fields_->setStretchFactor(2, 2);

  // ---- The IDC list and the picture
  sideColumn_ = new QWidget(split_);
  sideColumn_->setObjectName(QStringLiteral("Type%1SideColumn").arg(n));
  auto* side = new QVBoxLayout(sideColumn_);
  side->setContentsMargins(0, 0, 0, 0);
  side->setSpacing(2);
  idcLabel_ = new QLabel(QStringLiteral("Image designation character"), sideColumn_);
  idcLabel_->setObjectName(QStringLiteral("Type%1IDCLabel").arg(n));
  side->addWidget(idcLabel_);

  listBox_ = new QListWidget(sideColumn_);
  listBox_->setObjectName(QStringLiteral("Type%1ListBox").arg(n));
  connect(listBox_, &QListWidget::currentRowChanged, this, [this](int) {
    if (!filling_) emit idcListClicked(info_.type);
  });
  side->addWidget(listBox_, 1);

  image_ = new FitImageView(sideColumn_);
  image_->setObjectName(QStringLiteral("Type%1Image").arg(n));
  image_->setMinimumSize(120, 120);
  image_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  side->addWidget(image_, 4);

  split_->addWidget(fieldsColumn);
  split_->addWidget(sideColumn_);
  // The picture takes what the window gains; without one the fields do.
  split_->setStretchFactor(0, info_.hasImage ? 0 : 1);
  split_->setStretchFactor(1, info_.hasImage ? 1 : 0);
  connect(split_, &QSplitter::splitterMoved, this, [this] { splittersMoved_ = true; });
  connect(fields_, &QSplitter::splitterMoved, this, [this] { splittersMoved_ = true; });

  if (!info_.hasIdcList) {
    idcLabel_->hide();
    listBox_->hide();
  }
  if (!info_.hasImage) image_->hide();
  if (info_.hasImage && info_.type != 9) {
    imageActions_ = new RecordImageActions(this);
    connect(image_, &FitImageView::clicked, imageActions_, [this] {
      imageActions_->SetRecord(info_.type, shownRecord_);
      imageActions_->Zoom();
    });
    connect(image_, &FitImageView::contextMenuRequested, imageActions_, [this](const QPoint& globalPos) {
      imageActions_->SetRecord(info_.type, shownRecord_);
      imageActions_->ShowMenu(globalPos);
    });
    image_->setCursor(Qt::PointingHandCursor);
  }

  if (!info_.hasIdcList && !info_.hasImage) sideColumn_->hide();

  pageLayout_ = new QVBoxLayout(this);
  pageLayout_->setContentsMargins(4, 4, 4, 4);
  pageLayout_->setSpacing(4);
  if (info_.type == 2 || info_.fingerprint || info_.type == 14) {
    comboBox_ = new QComboBox(this);
    comboBox_->setObjectName(QStringLiteral("Type%1ComboBox").arg(n));
    comboBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const auto& items = info_.type == 2 ? kType2Namings : kFingerprintViewTypes;
    for (const char* item : items) comboBox_->addItem(QString::fromLatin1(item));
    connect(comboBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (!filling_) emit comboBoxChanged(info_.type, index);
    });
    auto* top = new QHBoxLayout();
    top->addWidget(comboBox_);
    top->addStretch(1);
    pageLayout_->addLayout(top);
  }
  pageLayout_->addWidget(split_, 1);

  dateControl_ = new QDateEdit(this);
  dateControl_->setObjectName(QStringLiteral("Type%1DateEdit").arg(n));
  dateControl_->hide();

  if (info_.type == 9) {
    minutiaGrid_ = new QTableWidget(this);
    minutiaGrid_->setObjectName(QStringLiteral("Type9MinutiaStringGrid"));
    minutiaGrid_->hide();
    minutiaePanel_ = new MinutiaePanel(fields_);
    // The minutiae share the fields column, below the grid.
    fields_->insertWidget(1, minutiaePanel_);
    fields_->setStretchFactor(1, 3);
    minutiaePrint_ = new MinutiaePrintView(image_, minutiaePanel_);
  }
  if ((info_.type >= 3 && info_.type <= 6) || (info_.type >= 13 && info_.type <= 15))
    minutiaeToggle_ = new MinutiaeToggle(image_);

  // Pictures are decoded when asked for; the viewer takes its own when it comes.
  connect(&PictureCache::Instance(), &PictureCache::pictureReady, this, [this](int type, int index) {
    if (minutiaePrint_) {
      if ((type >= 3 && type <= 6) || (type >= 13 && type <= 15)) minutiaePrint_->Refresh();
    } else if (type == info_.type && index == shownRecord_) {
      DrawRecordBitmap(index);
    }
  });
}

RecordPage::~RecordPage() = default;

void RecordPage::ClearPage() {
  filling_ = true;
  listBox_->clear();
  filling_ = false;
  shownRecord_ = -1;
  model_->ShowNothing();
  detail_->Clear();
  ShowXmlTree(nullptr);
  image_->Clear();
  image_->SetInfoText(QString());
  ShowMinutiaeOf(-1);
}

void RecordPage::ShowMinutiaeOf(int index) {
  if (minutiaePanel_) {
    minutiaePanel_->ShowRecord(index);
    minutiaePrint_->Refresh();
  }
  if (minutiaeToggle_) minutiaeToggle_->ShowRecord(info_.type, index);
}

void RecordPage::FillIdcList() {
  filling_ = true;
  listBox_->clear();
  if (const RecordTypeState* s = NistType(info_.type); s && info_.type != 1) {
    QStringList idcs;
    idcs.reserve(static_cast<qsizetype>(s->list.size()));
    for (const auto& rec : s->list)
      idcs.append(QString::fromLatin1(rec->IDC.data(), static_cast<qsizetype>(rec->IDC.size())));
    listBox_->addItems(idcs);
  }
  filling_ = false;
}

void RecordPage::ShowType1Fields() {
  const int field = model_->RecordType() == 1 ? model_->FieldOfRow(grid_->currentIndex().row()) : 0;
  model_->ShowType1();
  ReselectAfterRefill(field);
  ShowXmlTree(&nist_current.type1XmlTree);
}

void RecordPage::ShowRecordFields(int index) {
  // The same record shown again (a refill after an edit) keeps its field selected.
  const bool same = model_->RecordType() == info_.type && model_->RecordIndex() == index;
  const int field = same ? model_->FieldOfRow(grid_->currentIndex().row()) : 0;
  model_->ShowRecord(info_.type, index);
  ReselectAfterRefill(field);
  const RecordTypeState* s = NistType(info_.type);
  const bool valid = s && info_.type != 1 && index >= 0 && index < static_cast<int>(s->list.size());
  ShowXmlTree(valid ? &s->list[static_cast<size_t>(index)]->xmlTree : nullptr);
  if (minutiaePanel_) ShowMinutiaeOf(index);
}

void RecordPage::ShowXmlTree(const std::vector<XmlTreeRow>* rows) {
  xmlTree_->clear();
  if (!rows || rows->empty()) {
    if (!xmlTree_->isHidden()) {
      // The grid gets back the room the tree had.
      QList<int> sizes = fields_->sizes();
      const int at = fields_->indexOf(xmlTree_);
      if (at > 0 && at < sizes.size()) {
        sizes[0] += sizes[at];
        sizes[at] = 0;
        fields_->setSizes(sizes);
      }
      xmlTree_->hide();
    }
    return;
  }
  auto latin1 = [](const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); };
  // The items are linked up before the widget sees them: one insertion.
  QList<QTreeWidgetItem*> top;
  std::vector<QTreeWidgetItem*> open;  // the last item at each depth
  for (const XmlTreeRow& r : *rows) {
    auto* item = new QTreeWidgetItem({latin1(r.name), OneLineFieldText(FieldTextFromBytes(r.text))});
    item->setToolTip(0, item->text(0));  // the pane is narrow: names and texts are cut
    item->setToolTip(1, item->text(1));
    const size_t depth = std::min(static_cast<size_t>(std::max(r.depth, 0)), open.size());
    if (depth == 0)
      top.append(item);
    else
      open[depth - 1]->addChild(item);
    open.resize(depth);
    open.push_back(item);
  }
  xmlTree_->addTopLevelItems(top);
  // A large package opens at its top level only.
  if (rows->size() <= 2000)
    xmlTree_->expandAll();
  else
    xmlTree_->expandToDepth(0);
  if (xmlTree_->isHidden()) {
    xmlTree_->show();
    // The tree gets a third of the column, taken from the grid.
    QList<int> sizes = fields_->sizes();
    const int at = fields_->indexOf(xmlTree_);
    const int h = fields_->height();
    if (at >= 0 && at < sizes.size() && h > 0) {
      sizes[at] = h / 3;
      sizes[0] = std::max(sizes[0] - h / 3, kGridRowHeight * 3);
      fields_->setSizes(sizes);
    }
  }
  // The names take what they need, but leave the texts in sight.
  xmlTree_->resizeColumnToContents(0);
  const int namesAtMost = fields_->width() * 3 / 5;
  if (xmlTree_->columnWidth(0) > namesAtMost) xmlTree_->setColumnWidth(0, namesAtMost);
}

void RecordPage::SetFieldsVisible(bool visible) { fields_->setVisible(visible); }

void RecordPage::ApplyColumnWidths() {
  // Sized to the rows in view (and a few hundred more): cheap for any grid.
  grid_->resizeColumnToContents(0);
  grid_->resizeColumnToContents(2);
  descriptionWidth_ = grid_->columnWidth(2);
  FitDescriptionColumn();
  // Each record (and each file) starts at the left edge.
  grid_->horizontalScrollBar()->setValue(0);
}

void RecordPage::FitDescriptionColumn() {
  const int most = std::max(120, static_cast<int>(grid_->viewport()->width() * kDescriptionShareAtMost));
  autoDescriptionWidth_ = std::min(descriptionWidth_, most);
  grid_->setColumnWidth(2, autoDescriptionWidth_);
}

void RecordPage::ReselectAfterRefill(int field) {
  detail_->Clear();
  const int scrolled = grid_->verticalScrollBar()->value();
  ApplyColumnWidths();
  const int row = field > 0 ? model_->RowOfField(field) : -1;
  if (row < 0) return;
  grid_->setCurrentIndex(model_->index(row, 0));
  grid_->selectRow(row);
  grid_->verticalScrollBar()->setValue(scrolled);
}

void RecordPage::SetOnlyFieldsPresent(bool only) {
  {
    const QSignalBlocker block(onlyPresent_);
    onlyPresent_->setChecked(only);
  }
  if (model_->OnlyPresent() == only) return;
  // The selected field stays selected when it has a row either way.
  const int field = model_->FieldOfRow(grid_->currentIndex().row());
  model_->SetOnlyPresent(only);
  ApplyColumnWidths();
  if (field <= 0 || !SelectField(field)) detail_->Clear();
}

int RecordPage::CurrentPageRow() const {
  const int field = model_->FieldOfRow(grid_->currentIndex().row());
  return field > 0 ? field - 1 : -1;
}

bool RecordPage::SelectField(int field) {
  const int row = model_->RowOfField(field);
  if (row < 0) return false;
  const QModelIndex cell = model_->index(row, 0);
  grid_->setCurrentIndex(cell);
  grid_->selectRow(row);
  grid_->scrollTo(cell, QAbstractItemView::PositionAtCenter);
  return true;
}

void RecordPage::ShowDetailOfRow(int row) {
  const int field = model_->FieldOfRow(row);
  if (field <= 0) {
    detail_->Clear();
    return;
  }
  const QString code = model_->Cell(row, 0);
  const QString description = model_->Cell(row, 2);
  QString heading = QStringLiteral("%1.%2").arg(info_.type).arg(field, 3, 10, QLatin1Char('0'));
  if (!code.isEmpty() && code != QString::number(field)) heading += QLatin1Char(' ') + code;
  if (!description.isEmpty()) heading += QStringLiteral(": ") + description;
  detail_->ShowField(heading, model_->Cell(row, 1));
}

void RecordPage::HandOverRow(int row) {
  const int field = model_->FieldOfRow(row);
  if (field <= 0) return;
  emit gridRowHandedOver(info_.type, field - 1);
}

void RecordPage::ShowGridMenu(const QPoint& at) {
  const QModelIndex index = grid_->indexAt(at);
  if (!index.isValid()) return;
  grid_->setCurrentIndex(index);
  // The first row (LEN) has nothing to hand over.
  openField_->setEnabled(model_->FieldOfRow(index.row()) > 1);
  gridMenu_->popup(grid_->viewport()->mapToGlobal(at));
}

void RecordPage::SetRecordAreaVisible(bool visible) { split_->setVisible(visible); }

int RecordPage::FieldsWidth() const {
  if (!sizesApplied_) return wantedFieldsWidth_;
  return split_->sizes().value(0);
}

int RecordPage::GridHeight() const {
  if (!sizesApplied_) return wantedGridHeight_;
  return fields_->sizes().value(0);
}

void RecordPage::SetFieldsWidth(int width) {
  wantedFieldsWidth_ = width;
  if (sizesApplied_) ApplySplitterSizes();
}

void RecordPage::SetGridHeight(int height) {
  wantedGridHeight_ = height;
  if (sizesApplied_) ApplySplitterSizes();
}

void RecordPage::ApplySplitterSizes() {
  const int width = split_->width();
  if (!sideColumn_->isHidden() && width > 0) {
    // By default the fields get two fifths of a page with a picture (at least
    // the width the page was designed with), and all but a list column without.
    int fields = wantedFieldsWidth_ > 0 ? wantedFieldsWidth_
                 : info_.hasImage       ? std::max(info_.gridWidth, width * 2 / 5)
                                        : width * 7 / 10;
    fields = std::clamp(fields, 80, std::max(80, width - 120));
    split_->setSizes({fields, width - fields - split_->handleWidth()});
  }
  QList<int> sizes = fields_->sizes();
  int height = 0;  // what the widgets share, without the handles
  for (int size : sizes) height += size;
  if (wantedGridHeight_ > 0 && sizes.size() > 1 && height > 0) {
    const int grid = std::clamp(wantedGridHeight_, kGridRowHeight * 3, std::max(kGridRowHeight * 3, height - 60));
    const int rest = height - sizes[0];
    const int others = std::max(height - grid, 0);
    int given = 0;
    for (int i = 1; i < sizes.size(); ++i) {
      sizes[i] = rest > 0 ? sizes[i] * others / rest : 0;
      given += sizes[i];
    }
    sizes[1] += others - given;  // what rounding left over
    sizes[0] = grid;
    fields_->setSizes(sizes);
    // A height the user chose stays when the window changes (the status bar
    // grows and shrinks during an open): the panes below take the change.
    fields_->setStretchFactor(0, 0);
  }
}

void RecordPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!sizesApplied_) {
    // Laid out at the page's real size first, so the stored widths mean pixels.
    if (layout()) layout()->activate();
    sizesApplied_ = true;
    ApplySplitterSizes();
  }
}

void RecordPage::DrawRecordBitmap(int index) {
  if (minutiaePanel_) return;  // the Type-9 viewer shows the minutiae's print
  const RecordTypeState* s = NistType(info_.type);
  if (!s || index < 0 || index >= static_cast<int>(s->list.size())) {
    shownRecord_ = -1;
    image_->Clear();
    image_->SetInfoText(QString());
    return;
  }
  const NistRecord& record = *s->list[static_cast<size_t>(index)];
  const QImage picture = RecordImage(record);
  shownRecord_ = index;
  image_->SetBitmap(picture);
  // Data blocks that are no picture (DNA, context data) get no picture facts.
  image_->SetInfoText(RecordHasPicture(record) ? InfoStripText(FactsOf(nist_current, record, picture)) : QString());
  if (minutiaeToggle_) ShowMinutiaeOf(index);
}

void RecordPage::SelectIdcEntry(int row) {
  filling_ = true;
  listBox_->setCurrentRow(row);
  filling_ = false;
}

int RecordPage::SelectedIdcRow() const { return listBox_->currentRow(); }

int RecordPage::SelectedIdc() const {
  const QListWidgetItem* item = listBox_->currentItem();
  if (!item) return 1;
  const QByteArray text = item->text().toLatin1();
  return NistTextToIntDef(std::string_view(text.constData(), static_cast<size_t>(text.size())), 1);
}

void RecordPage::SelectComboItem(int index) {
  if (!comboBox_) return;
  filling_ = true;
  comboBox_->setCurrentIndex(index);
  filling_ = false;
}

void RecordPage::ApplyViewType(int) {
  idcLabel_->setVisible(info_.hasIdcList);
  listBox_->setVisible(info_.hasIdcList);
  fields_->setVisible(true);
  image_->setVisible(info_.hasImage);
  SetRecordAreaVisible(true);
}

bool RecordPage::eventFilter(QObject* watched, QEvent* event) {
  // A description width the user did not drag follows the grid's width.
  if (watched == grid_->viewport() && event->type() == QEvent::Resize &&
      grid_->columnWidth(2) == autoDescriptionWidth_)
    FitDescriptionColumn();
  // Typing changes nothing in a grid (TypeNStringGridKeyDown): the keys that
  // move the selection move it, Enter opens the field, the rest is dropped.
  if ((watched == grid_ || watched == grid_->viewport()) &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_Left:
      case Qt::Key_Right:
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier)) break;
        return false;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        return false;  // focus moves on
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) HandOverRow(grid_->currentIndex().row());
        break;
      default:
        break;
    }
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
