#include "record_page.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>

#include "field_grid_model.h"
#include "fit_image_view.h"
#include "image_dispatcher.h"
#include "minutiae_views.h"
#include "nist_engine.h"

namespace {
constexpr int kGridRowHeight = 22;
constexpr int kExtraColumnWidth = 64;
}  // namespace

RecordPage::RecordPage(int recordType, QWidget* parent)
    : QWidget(parent), info_(*RecordPageInfoOf(recordType)) {
  const QString n = QString::number(info_.type);
  setObjectName(QStringLiteral("Type%1Page").arg(n));

  model_ = new FieldGridModel(info_.gridColumns, info_.gridHeaders, this);
  grid_ = new QTableView(this);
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
  grid_->setGeometry(0, 0, info_.gridWidth, kDesignedClientHeight);
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);
  connect(grid_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { emit gridRowSelected(info_.type, index.row()); });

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

  if (info_.type == 2 || info_.fingerprint) {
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
}

RecordPage::~RecordPage() = default;

void RecordPage::ClearPage() {
  filling_ = true;
  listBox_->clear();
  filling_ = false;
  model_->ShowNothing();
  image_->Clear();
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
}

void RecordPage::ShowRecordFields(int index) {
  model_->ShowRecord(info_.type, index);
  ApplyColumnWidths();
  if (minutiaePanel_) ShowMinutiaeOf(index);
}

void RecordPage::ApplyColumnWidths() {
  const auto widths = model_->ColumnWidths();
  for (int c = 0; c < 3; ++c) grid_->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}

void RecordPage::DrawRecordBitmap(int index) {
  if (minutiaePanel_) return;  // the Type-9 viewer shows the minutiae's print
  const RecordTypeState* s = NistType(info_.type);
  if (!s || index < 0 || index >= static_cast<int>(s->list.size())) {
    image_->Clear();
    return;
  }
  image_->SetBitmap(RecordImage(*s->list[static_cast<size_t>(index)]));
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
  grid_->setVisible(true);
  image_->setVisible(info_.hasImage);
}

void RecordPage::Relayout(int tabWidth, int tabHeight, bool startUp) {
  if (info_.layout == RecordPageLayoutGroup::kNone) return;
  const int G = grid_->width();
  const int Y = image_->y();
  const bool narrowMargin = info_.layout != RecordPageLayoutGroup::kTypes4To14;
  const int listWidth = tabWidth - G - 10;
  const int viewerWidth = tabWidth - G - (narrowMargin ? 3 : 10);
  const int viewerHeight = tabHeight - Y - (startUp || narrowMargin ? 10 : 30);
  listBox_->resize(std::max(listWidth, 0), listBox_->height());
  image_->resize(std::max(viewerWidth, 0), std::max(viewerHeight, 0));
}

void RecordPage::resizeEvent(QResizeEvent* event) {
  // The grid runs down the page's left side at full height; on the Type-9
  // page it shares that side with the minutiae below it.
  if (minutiaePanel_) {
    const int gridHeight = height() * 2 / 5;
    grid_->setGeometry(grid_->x(), 0, grid_->width(), gridHeight);
    minutiaePanel_->setGeometry(grid_->x(), gridHeight, grid_->width(), height() - gridHeight);
  } else {
    grid_->setGeometry(grid_->x(), 0, grid_->width(), height());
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
