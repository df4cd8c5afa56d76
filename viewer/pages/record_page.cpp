#include "record_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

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
constexpr int kExtraColumnWidth = 64;
}  // namespace

RecordPage::RecordPage(int recordType, QWidget* parent)
    : QWidget(parent), info_(*RecordPageInfoOf(recordType)) {
  const QString n = QString::number(info_.type);
  setObjectName(QStringLiteral("Type%1Page").arg(n));

  model_ = new FieldGridModel(info_.gridColumns, info_.gridHeaders, this);
  fields_ = new QSplitter(Qt::Vertical, this);
  fields_->setObjectName(QStringLiteral("Type%1Fields").arg(n));
  fields_->setChildrenCollapsible(false);
  grid_ = new QTableView(fields_);
  grid_->setObjectName(QStringLiteral("Type%1StringGrid").arg(n));
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setWordWrap(false);
  grid_->verticalHeader()->hide();
  // Fixed row heights keep a 16383-row grid as cheap as an 18-row one.
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  grid_->horizontalHeader()->setDefaultSectionSize(kExtraColumnWidth);
  grid_->horizontalHeader()->setHighlightSections(false);
  fields_->addWidget(grid_);
  fields_->setGeometry(0, 0, info_.gridWidth, kDesignedClientHeight);
  grid_->resize(fields_->size());
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);
  // A click hands the row over once it is clear that it was not the first of
  // a double-click, which edits the value in place instead.
  handOverTimer_ = new QTimer(this);
  handOverTimer_->setSingleShot(true);
  handOverTimer_->setInterval(QApplication::doubleClickInterval());
  connect(handOverTimer_, &QTimer::timeout, this, [this] { emit gridRowSelected(info_.type, pendingRow_); });
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    pendingRow_ = index.row();
    handOverTimer_->start();
  });
  connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    handOverTimer_->stop();
    const QModelIndex value = model_->index(index.row(), 1);
    if (!(model_->flags(value) & Qt::ItemIsEditable)) return;
    // Subfields and items are edited on the text field page.
    const QString text = model_->Cell(index.row(), 1);
    if (text.contains(QChar(0x1E)) || text.contains(QChar(0x1F))) {
      emit gridRowSelected(info_.type, index.row());
      return;
    }
    grid_->edit(value);
  });
  // After the editor has closed: the edit refills this grid.
  connect(model_, &FieldGridModel::valueEdited, this,
          [this](int type, int index, int field, const QString& value) { emit fieldEdited(type, index, field, value); },
          Qt::QueuedConnection);

  xmlTree_ = new QTreeWidget(fields_);
  xmlTree_->setObjectName(QStringLiteral("Type%1XmlTree").arg(n));
  xmlTree_->setHeaderLabels({QStringLiteral("XML element"), QStringLiteral("Text")});
  xmlTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  xmlTree_->setUniformRowHeights(true);
  xmlTree_->hide();
  fields_->addWidget(xmlTree_);
  fields_->setStretchFactor(0, 3);
  fields_->setStretchFactor(1, 2);

  idcLabel_ = new QLabel(QStringLiteral("Image designation character"), this);
  idcLabel_->setObjectName(QStringLiteral("Type%1IDCLabel").arg(n));
  idcLabel_->setGeometry(info_.listX, 0, 300, 20);

  listBox_ = new QListWidget(this);
  listBox_->setObjectName(QStringLiteral("Type%1ListBox").arg(n));
  listBox_->setGeometry(info_.listX, kIdcListY, kImageViewerWidth, kIdcListHeight);
  connect(listBox_, &QListWidget::currentRowChanged, this, [this](int) {
    if (!filling_) emit idcListClicked(info_.type);
  });

  image_ = new FitImageView(this);
  image_->setObjectName(QStringLiteral("Type%1Image").arg(n));
  image_->setGeometry(kImageViewerX, kImageViewerY, kImageViewerWidth, kImageViewerHeight);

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

  if (info_.type == 2 || info_.fingerprint || info_.type == 14) {
    comboBox_ = new QComboBox(this);
    comboBox_->setObjectName(QStringLiteral("Type%1ComboBox").arg(n));
    comboBox_->setGeometry(kSelectorX, kSelectorY, kSelectorWidth, kSelectorHeight);
    const auto& items = info_.type == 2 ? kType2Namings : kFingerprintViewTypes;
    for (const char* item : items) comboBox_->addItem(QString::fromLatin1(item));
    comboBox_->raise();
    connect(comboBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (!filling_) emit comboBoxChanged(info_.type, index);
    });
  }

  dateControl_ = new QDateEdit(this);
  dateControl_->setObjectName(QStringLiteral("Type%1DateEdit").arg(n));
  dateControl_->hide();

  if (info_.type == 9) {
    minutiaGrid_ = new QTableWidget(this);
    minutiaGrid_->setObjectName(QStringLiteral("Type9MinutiaStringGrid"));
    minutiaGrid_->hide();
    minutiaePanel_ = new MinutiaePanel(this);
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
  model_->ShowType1();
  ApplyColumnWidths();
  ShowXmlTree(&nist_current.type1XmlTree);
}

void RecordPage::ShowRecordFields(int index) {
  model_->ShowRecord(info_.type, index);
  ApplyColumnWidths();
  const RecordTypeState* s = NistType(info_.type);
  const bool valid = s && info_.type != 1 && index >= 0 && index < static_cast<int>(s->list.size());
  ShowXmlTree(valid ? &s->list[static_cast<size_t>(index)]->xmlTree : nullptr);
  if (minutiaePanel_) ShowMinutiaeOf(index);
}

void RecordPage::ShowXmlTree(const std::vector<XmlTreeRow>* rows) {
  xmlTree_->clear();
  if (!rows || rows->empty()) {
    xmlTree_->hide();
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
    const int h = fields_->height();
    fields_->setSizes({h - h / 2, h / 2});
  }
  // The names take what they need, but leave the texts in sight.
  xmlTree_->resizeColumnToContents(0);
  const int namesAtMost = fields_->width() * 3 / 5;
  if (xmlTree_->columnWidth(0) > namesAtMost) xmlTree_->setColumnWidth(0, namesAtMost);
}

void RecordPage::SetFieldsVisible(bool visible) { fields_->setVisible(visible); }

void RecordPage::ApplyColumnWidths() {
  const auto widths = model_->ColumnWidths();
  for (int c = 0; c < 3; ++c) grid_->setColumnWidth(c, widths[static_cast<size_t>(c)]);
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
}

void RecordPage::Relayout(int tabWidth, int tabHeight, bool startUp) {
  if (info_.layout == RecordPageLayoutGroup::kNone) return;
  const int G = fields_->width();
  const int Y = image_->y();
  const bool narrowMargin = info_.layout != RecordPageLayoutGroup::kTypes4To14;
  const int listWidth = tabWidth - G - 10;
  const int viewerWidth = tabWidth - G - (narrowMargin ? 3 : 10);
  const int viewerHeight = tabHeight - Y - (startUp || narrowMargin ? 10 : 30);
  listBox_->resize(std::max(listWidth, 0), listBox_->height());
  image_->resize(std::max(viewerWidth, 0), std::max(viewerHeight, 0));
}

void RecordPage::resizeEvent(QResizeEvent* event) {
  // The grid (and the XML view below it) runs down the page's left side at
  // full height; on the Type-9 page it shares that side with the minutiae
  // below it.
  if (minutiaePanel_) {
    const int fieldsHeight = height() * 2 / 5;
    fields_->setGeometry(fields_->x(), 0, fields_->width(), fieldsHeight);
    minutiaePanel_->setGeometry(fields_->x(), fieldsHeight, fields_->width(), height() - fieldsHeight);
  } else {
    fields_->setGeometry(fields_->x(), 0, fields_->width(), height());
  }
  QWidget::resizeEvent(event);
}

bool RecordPage::eventFilter(QObject* watched, QEvent* event) {
  // The grids take no keyboard input (TypeNStringGridKeyDown).
  if ((watched == grid_ || watched == grid_->viewport()) &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
