/*
 * Shows the prints of a fingerprint or Type-14 record list in fifteen finger slots over two
 * painted hands. Each record is placed in a slot by its finger position. HandView owns the hand
 * pictures, one FingerSlot and one label per slot, and a line listing prints that have no slot.
 * DrawBitmapsOnForm clears everything, fills table_ from the record list (and, for Types 3 to 6,
 * the engine's shared table), then asks for the pictures. SetViewType and resizeEvent both end in
 * Relayout, which sizes everything through LayOutHandView, and pictures decoded later reach their
 * slot through PictureCache::pictureReady.
 */
#include "hand_view.h"

#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "fit_image_view.h"
#include "image_dispatcher.h"
#include "nist_engine.h"

namespace {

// Indexed by slot number, with entry 0 unused so that a finger position indexes it directly; each
// entry's label is what HandSlotLabel returns for that slot.
constexpr std::array<FingerSlotPlace, kFingerSlotCount + 1> kSlotPlaces{{
    {"", 0, 0},
    {"Right thumb", 384, 160},
    {"Right index finger", 408, 24},
    {"Right middle finger", 512, 6},
    {"Right ring finger", 616, 32},
    {"Right little finger", 664, 136},
    {"Left thumb", 280, 160},
    {"Left index finger", 256, 24},
    {"Left middle finger", 152, 6},
    {"Left ring finger", 48, 32},
    {"Left little finger", 0, 136},
    {"Plain right thumb", 384, 264},
    {"Plain left thumb", 280, 264},
    {"Plain right four fingers", 528, 232},
    {"Plain left four fingers", 136, 232},
}};

// A decimal number as a line length may be written: optional blanks, digits
// with at most one decimal point; no sign, exponent or other text.
bool ReadDecimal(std::string_view text, double& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  // Signs are refused before from_chars, and any text left after the number fails the end check.
  // So " 19.69" reads as 19.69, while "+2", "-1", "12mm" and "1 " all fail.
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// One finger of the hand picture in its own frame: the base at the origin,
// the tip straight up at distance `length`, slightly narrower than the base.
struct Finger {
  QPointF base, tip;
  double width;

  QTransform Frame() const {
    const double dx = tip.x() - base.x(), dy = tip.y() - base.y();
    QTransform t;
    t.translate(base.x(), base.y());
    // The angle atan2(dx, -dy) turns the frame's negative y axis from base towards tip. A tip
    // straight above the base (dx 0, dy below 0) gives angle 0, that is, no rotation.
    t.rotateRadians(std::atan2(dx, -dy));
    return t;
  }
  double Length() const { return QLineF(base, tip).length(); }

  QPainterPath Outline() const {
    // The sides narrow from half the width at the base to r, which is 0.42 of the width, and a
    // half-circle cap of radius r ends at the tip. The strip wb deep below the base overlaps the
    // palm, so the union leaves no gap.
    const double len = Length(), wb = width / 2, r = width * 0.42;
    QPainterPath p;
    p.moveTo(-wb, wb);
    p.lineTo(-wb, 0);
    p.lineTo(-r, -len + r);
    p.arcTo(QRectF(-r, -len, 2 * r, 2 * r), 180, -180);
    p.lineTo(wb, 0);
    p.lineTo(wb, wb);
    p.closeSubpath();
    return Frame().map(p);
  }

  // The two joint creases across the finger.
  QPainterPath Creases() const {
    const double len = Length();
    QPainterPath p;
    for (const double at : {0.30, 0.60}) {
      // The creases lie at 30% and 60% of the length from the base and narrow with height: for
      // width 40 their halves are 12.96 and 11.52. The control point 4 lower bows each crease
      // towards the base.
      const double y = -len * at, half = width * (0.36 - at * 0.12);
      p.moveTo(-half, y);
      p.quadTo(0, y + 4, half, y);
    }
    return Frame().map(p);
  }
};

// The right hand seen from above, thumb on the left; the fingertips lie under
// the finger slots of the right hand.
const std::array<Finger, 5> kRightHandFingers{{
    {{110, 292}, {36, 170}, 46},   // thumb
    {{112, 205}, {62, 30}, 40},    // index
    {{158, 195}, {154, 8}, 42},    // middle
    {{200, 200}, {244, 36}, 40},   // ring
    {{236, 228}, {287, 112}, 33},  // little
}};

QPainterPath RightPalm() {
  QPainterPath p;
  p.moveTo(104, 385);
  p.cubicTo(102, 345, 84, 305, 82, 255);
  p.lineTo(84, 205);
  p.cubicTo(115, 168, 218, 166, 252, 205);
  p.cubicTo(268, 245, 264, 300, 244, 338);
  p.cubicTo(234, 355, 230, 370, 230, 385);
  p.closeSubpath();
  return p;
}

void PaintRightHand(QPainter& painter) {
  QPainterPath hand = RightPalm();
  // The union merges palm and fingers into one outline, so the fill shows no seams and the final
  // stroke traces only the outer edge.
  for (const Finger& f : kRightHandFingers) hand = hand.united(f.Outline());

  QLinearGradient skin(0, 0, 0, kHandPictureHeight);
  skin.setColorAt(0.0, QColor(248, 230, 214));
  skin.setColorAt(1.0, QColor(234, 202, 176));
  painter.setPen(Qt::NoPen);
  painter.setBrush(skin);
  painter.drawPath(hand);

  QPen crease(QColor(196, 152, 122), 1.4, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(crease);
  painter.setBrush(Qt::NoBrush);
  for (const Finger& f : kRightHandFingers) painter.drawPath(f.Creases());
  // Palm lines.
  QPainterPath lines;
  lines.moveTo(96, 232);
  lines.cubicTo(140, 250, 200, 236, 246, 222);
  lines.moveTo(100, 262);
  lines.cubicTo(150, 270, 190, 262, 226, 250);
  lines.moveTo(118, 240);
  lines.cubicTo(124, 290, 150, 330, 172, 356);
  painter.drawPath(lines);

  // The outline is stroked last, so it lies over the ends of the creases.
  painter.setPen(QPen(QColor(150, 110, 84), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(hand);
}

}  // namespace

const std::array<FingerSlotPlace, kFingerSlotCount + 1>& FingerSlotPlaces() { return kSlotPlaces; }

double FingerprintAspectRatio(std::string_view hll, std::string_view vll) {
  double h = 0, v = 0;
  // The result is width over height of the print's line counts, and an unreadable or zero count
  // gives 1, a square. For example, HLL 800 with VLL 750 gives about 1.067.
  if (!ReadDecimal(vll, v) || v == 0) return 1;
  if (!ReadDecimal(hll, h) || h == 0) return 1;
  const double a = h / v;
  return std::isfinite(a) && a > 0 ? a : 1;
}

QSize FingerSlotSize(std::string_view hll, std::string_view vll, int side) {
  const double a = FingerprintAspectRatio(hll, vll);
  int w = side, h = side;
  // The longer side gets the full side and the other shrinks: side 100 with ratio 0.8 gives
  // 80x100, and with ratio 1.067 gives 100x93.
  if (a <= 1)
    w = static_cast<int>(side * a);
  else
    h = static_cast<int>(side / a);
  return {std::max(w, 1), std::max(h, 1)};
}

QSize FingerSlotSizeIn(std::string_view hll, std::string_view vll, QSize box) {
  const double a = FingerprintAspectRatio(hll, vll);
  // Fits the width first and falls back to the height when the result is too tall. A 100x150 box
  // with ratio 0.8 gives 100x125; with ratio 0.5 the height 200 exceeds 150, which gives 75x150.
  int w = box.width(), h = static_cast<int>(box.width() / a);
  if (h > box.height()) {
    h = box.height();
    w = static_cast<int>(box.height() * a);
  }
  // The clamp keeps each side between 1 and the box size, even for an empty box.
  return {std::clamp(w, 1, std::max(box.width(), 1)), std::clamp(h, 1, std::max(box.height(), 1))};
}

const char* HandSlotLabel(int slot) {
  if (slot >= 1 && slot <= kFingerSlotCount) return kSlotPlaces[static_cast<size_t>(slot)].label;
  // Slot 15, the two plain thumbs together, has no kSlotPlaces entry, so its label is given here;
  // any other slot out of range gets an empty label.
  return slot == 15 ? "Plain left and right thumbs" : "";
}

namespace {
// The first item of a field value (items are separated by RS).
std::string_view FirstItem(std::string_view value) { return value.substr(0, value.find('\x1E')); }

std::string_view ImpressionOf(const NistRecord& r) {
  // Types up to 6, or a record with a non-empty IMP, use IMP; any other record uses the first item
  // of field 3 in its grid.
  return !r.IMP.empty() || r.recordType <= 6 ? std::string_view(r.IMP) : FirstItem(r.fieldGrid.Value(3));
}
}  // namespace

int FingerPositionOfRecord(const NistRecord& r) {
  if (!r.FGP1.empty() || r.recordType <= 6) return NistTextToIntDef(r.FGP1, 0);
  // Otherwise the position is the first item of field 13, cut at the first US. Text that is not a
  // number gives 0, which matches no slot.
  std::string_view fgp = FirstItem(r.fieldGrid.Value(13));
  fgp = fgp.substr(0, fgp.find('\x1F'));
  return NistTextToIntDef(fgp, 0);
}

QString FingerSlotLabelText(const NistRecord& r) {
  const int position = FingerPositionOfRecord(r);
  // Builds three lines, which is the height Relayout gives a label. They are the position's name
  // (the engine's name, or else the slot label), the impression type, and HLLxVLL.
  std::string name = ConvertFingerPositionCodeIntoStr(std::to_string(position));
  if (name.empty()) name = HandSlotLabel(position);
  return QString::fromLatin1(name) + "\n" +
         QString::fromLatin1(ConvertFingerImpressionTypeCodeIntoStr(ImpressionOf(r))) + "\n" +
         QString::fromLatin1(r.HLL) + "x" + QString::fromLatin1(r.VLL);
}

HandViewGeometry LayOutHandView(QSize size, int labelHeight, int unslottedHeight) {
  HandViewGeometry g;
  constexpr int gap = kHandCellGap;
  const int labelH = std::max(labelHeight, 0);
  const int lineH = std::max(unslottedHeight, 0);
  // Ten columns need 13 gaps: one at each edge, nine between columns, and two more between the
  // hands.
  const int byWidth = (size.width() - 13 * gap) / 10;
  // Two rows of boxes with their labels need three gaps, plus the unslotted line and one more gap
  // when that line is shown.
  const int byHeight = (size.height() - 3 * gap - 2 * labelH - (lineH > 0 ? lineH + gap : 0)) / 2;
  // The side is the smaller of the two limits and never below 8, so a very small view keeps
  // drawable slots.
  g.side = std::max(std::min(byWidth, byHeight), 8);
  // Spare height makes the boxes taller, for upright prints.
  g.boxHeight = std::clamp(byHeight, g.side, g.side * 3 / 2);
  const int side = g.side, boxH = g.boxHeight;
  const int contentWidth = 10 * side + 13 * gap;
  const int left = std::max((size.width() - contentWidth) / 2, 0);
  auto columnX = [&](double column) {
    // Columns 5 and up belong to the right hand and shift two gaps right, so column 5 starts at
    // left + gap + 5*(side+gap) + 2*gap; the span from 4 to 5 crosses this wider gap.
    return left + gap + static_cast<int>(column * (side + gap)) + (column >= 4.5 ? 2 * gap : 0);
  };
  // What is left over in height goes above and below, in equal parts.
  const int contentHeight = 2 * (boxH + labelH) + 3 * gap + (lineH > 0 ? lineH + gap : 0);
  const int row1 = gap + std::max((size.height() - contentHeight) / 2, 0), row2 = row1 + boxH + labelH + gap;
  // Rolled: left little finger ... left thumb, right thumb ... right little finger.
  constexpr std::array<int, 10> kRolled{10, 9, 8, 7, 6, 1, 2, 3, 4, 5};
  // Slot numbers in column order: column 0 holds slot 10, column 4 slot 6, column 5 slot 1, and
  // column 9 slot 5.
  for (int c = 0; c < 10; ++c) g.box[static_cast<size_t>(kRolled[static_cast<size_t>(c)])] = QRect(columnX(c), row1, side, boxH);
  // Plain: left four, left thumb, both thumbs (across the middle), right thumb, right four.
  auto span = [&](int from, int to) { return QRect(columnX(from), row2, columnX(to) + side - columnX(from), boxH); };
  // The spans leave columns 2 and 7 empty in the plain row.
  g.box[14] = span(0, 1);
  g.box[12] = span(3, 3);
  g.box[15] = span(4, 5);
  g.box[11] = span(6, 6);
  g.box[13] = span(8, 9);
  for (int s = 1; s <= kHandSlotCount; ++s) {
    const QRect& b = g.box[static_cast<size_t>(s)];
    // Each label sits directly under its box and is gap/2 wider; with no label height its rect is
    // empty.
    g.label[static_cast<size_t>(s)] = labelH > 0 ? QRect(b.left(), b.bottom() + 1, b.width() + gap / 2, labelH) : QRect();
  }
  const int bottom = row2 + boxH + labelH;
  // Each hand picture covers its five columns, from one gap above the first row down to the second
  // row's labels.
  g.leftHand = QRect(columnX(0), row1 - gap, columnX(4) + side - columnX(0), bottom - row1 + gap);
  g.rightHand = QRect(columnX(5), row1 - gap, columnX(9) + side - columnX(5), bottom - row1 + gap);
  // The line spans the content width less one gap at each end.
  if (lineH > 0) g.unslotted = QRect(left + gap, bottom + gap, contentWidth - 2 * gap, lineH);
  return g;
}

const char* FingerprintListName(int recordType) {
  switch (recordType) {
    // These are the engine's list names, used in the over-count message of DrawBitmapsOnForm.
    case 3: return "list_type3_low_resolution_grayscale_fingerprint_image";
    case 4: return "list_type4_high_resolution_grayscale_fingerprint_image";
    case 5: return "list_type5_low_resolution_binary_fingerprint_image";
    case 6: return "list_type6_high_resolution_binary_fingerprint_image";
    default: return "";
  }
}

QImage MakeEmptyFingerBitmap() {
  // Makes a transparent square of side kFingerSlotSide with "Empty" centred in green; it is the
  // placeholder every slot starts with.
  QImage image(kFingerSlotSide, kFingerSlotSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QColor green(0, 128, 0, 255);
  painter.setPen(green);
  painter.setBrush(green);
  QFont font = painter.font();
  font.setPixelSize(15);
  painter.setFont(font);
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Empty"));
  return image;
}

QImage MakeHandPicture(bool leftHand) {
  QImage image(kHandPictureWidth, kHandPictureHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PaintRightHand(painter);
  // Painting must end before the image is returned or mirrored.
  painter.end();
  // The left hand is the right hand flipped horizontally.
  return leftHand ? image.mirrored(true, false) : image;
}

FingerprintViewVisibility VisibilityForViewType(int viewType) {
  switch (viewType) {
    // Views 1 and 2 have their own sets of flags; any other value gets view 0's.
    case 1: return {false, true, true, true};
    case 2: return {true, false, false, false};
    default: return {false, true, false, true};
  }
}

// ---------------------------------------------------------------------------
// HandPicture

HandPicture::HandPicture(const QImage& picture, QWidget* parent) : QWidget(parent), picture_(picture) {
  resize(picture_.size());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HandPicture::paintEvent(QPaintEvent*) {
  const QRect target = BestFitRect(picture_.size(), rect());
  if (target.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(0.55);  // behind the prints
  painter.drawImage(target, picture_);
}

// ---------------------------------------------------------------------------
// FingerSlot

FingerSlot::FingerSlot(int slot, QWidget* parent) : QWidget(parent), slot_(slot) {
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("Image%1").arg(slot));
}

void FingerSlot::SetBitmap(const QImage& bitmap) {
  bitmap_ = bitmap;
  scaled_ = QPixmap();
  update();
}

void FingerSlot::resizeEvent(QResizeEvent* event) {
  scaled_ = QPixmap();
  QWidget::resizeEvent(event);
}

void FingerSlot::paintEvent(QPaintEvent*) {
  if (bitmap_.isNull() || width() <= 0 || height() <= 0) return;
  // Scaling a full-size print on every paint is slow; keep the fitted copy.
  if (scaled_.isNull())
    scaled_ = QPixmap::fromImage(SmoothlyScaled(bitmap_, size(), Qt::KeepAspectRatio));
  QPainter painter(this);
  painter.drawPixmap((width() - scaled_.width()) / 2, (height() - scaled_.height()) / 2, scaled_);
}

void FingerSlot::mousePressEvent(QMouseEvent* event) {
  emit pressed(event->button());
  event->accept();
}

void FingerSlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  event->accept();
}

void FingerSlot::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuRequested(event->globalPos());
  event->accept();
}

// ---------------------------------------------------------------------------
// HandView

namespace {
// A slot label: its lines centred, each cut with an ellipsis where the cell
// is narrower than the line (the tooltip has them whole); text() stays whole.
class SlotLabelWidget : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 180));
    painter.setPen(Qt::black);
    const QFontMetrics fm(font());
    int y = 0;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
      if (y + fm.height() > height()) break;
      painter.drawText(QRect(0, y, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       fm.elidedText(line, Qt::ElideRight, width()));
      y += fm.lineSpacing();
    }
  }
};
}  // namespace

HandView::HandView(int recordType, QWidget* parent) : QWidget(parent), recordType_(recordType) {
  const QString prefix = QStringLiteral("Type%1").arg(recordType);
  setObjectName(prefix + "HandView");
  empty_finger_bitmap = MakeEmptyFingerBitmap();

  static const QImage left = MakeHandPicture(true);
  static const QImage right = MakeHandPicture(false);
  // The hand pictures are created before the slots, so as earlier siblings they are drawn beneath
  // them.
  leftHand_ = new HandPicture(left, this);
  leftHand_->setObjectName(prefix + "LeftHandImage");
  rightHand_ = new HandPicture(right, this);
  rightHand_->setObjectName(prefix + "RightHandImage");

  for (int s = 1; s <= kHandSlotCount; ++s) {
    auto* slot = new FingerSlot(s, this);
    slot->setObjectName(prefix + QStringLiteral("Image%1").arg(s));
    // The pressed slot and number_of_current_image are set before the signal is sent, so receivers
    // read current values.
    connect(slot, &FingerSlot::pressed, this, [this, s](Qt::MouseButton button) {
      OnSlotPressed(s);
      emit slotPressed(s, RecordIndexOfSlot(s), button);
    });
    connect(slot, &FingerSlot::clicked, this, [this, s] { OnSlotClicked(s); });
    // A context-menu request also counts as a press, for the same reason.
    connect(slot, &FingerSlot::contextMenuRequested, this, [this, s](const QPoint& globalPos) {
      OnSlotPressed(s);
      emit slotContextMenuRequested(s, RecordIndexOfSlot(s), globalPos);
    });
    slots_[static_cast<size_t>(s)] = slot;
  }
  for (int s = 1; s <= kHandSlotCount; ++s) {
    auto* label = new SlotLabelWidget(this);
    label->setObjectName(prefix + QStringLiteral("Label%1").arg(s));
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The tooltip needs the mouse; the label covers no slot, so that is safe.
    labels_[static_cast<size_t>(s)] = label;
  }
  unslottedLine_ = new QLabel(this);
  unslottedLine_->setObjectName(prefix + "UnslottedPrints");
  unslottedLine_->setWordWrap(false);
  unslottedLine_->hide();
  resize(kHandViewSize);
  ClearSlots();
  SetViewType(0);
  // A print decoded after the slots were drawn goes into its slot.
  connect(&PictureCache::Instance(), &PictureCache::pictureReady, this, [this](int type, int index) {
    const RecordTypeState* state = NistType(recordType_);
    // Ignores other record types and any index outside the current list.
    if (type != recordType_ || !state || index < 0 || static_cast<size_t>(index) >= state->list.size()) return;
    for (int s = 1; s <= kHandSlotCount; ++s)
      if (RecordIndexOfSlot(s) == index)
        slots_[static_cast<size_t>(s)]->SetBitmap(RecordImage(*state->list[static_cast<size_t>(index)]));
  });
}

std::array<int, 15>& HandView::SlotTable() {
  // Types 3 to 6 write through to the engine's shared row for their type (row type - 3), so that
  // row and table_ hold the same slots; every other type uses ownTable_.
  if (recordType_ >= 3 && recordType_ <= 6) return index_pointers_to_fingerprint_images[static_cast<size_t>(recordType_ - 3)];
  return ownTable_;
}

int HandView::RecordIndexOfSlot(int slot) const {
  if (slot < 1 || slot > kHandSlotCount) return -1;
  // Returns -1 for a slot out of range and for a slot with no record.
  return table_[static_cast<size_t>(slot)];
}

FingerSlot* HandView::Slot(int slot) const {
  return slot >= 1 && slot <= kHandSlotCount ? slots_[static_cast<size_t>(slot)] : nullptr;
}

QLabel* HandView::SlotLabel(int slot) const {
  return slot >= 1 && slot <= kHandSlotCount ? labels_[static_cast<size_t>(slot)] : nullptr;
}

void HandView::SetEmptyFingerBitmap(const QImage& bitmap) {
  empty_finger_bitmap = bitmap;
  for (int s = 1; s <= kHandSlotCount; ++s)
    if (RecordIndexOfSlot(s) == -1) slots_[static_cast<size_t>(s)]->SetBitmap(empty_finger_bitmap);
}

void HandView::SetSlotRecord(int slot, int index) {
  table_[static_cast<size_t>(slot)] = index;
  // The shared table holds 15 entries, so slots past kFingerSlotCount are kept in table_ only.
  if (slot <= kFingerSlotCount) SlotTable()[static_cast<size_t>(slot)] = index;
}

void HandView::ClearSlots() {
  SlotTable().fill(-1);
  table_.fill(-1);
  lines_.fill({});
  unslotted_.clear();
  unslottedLine_->clear();
  for (int s = 1; s <= kHandSlotCount; ++s) {
    slots_[static_cast<size_t>(s)]->SetBitmap(empty_finger_bitmap);
    labels_[static_cast<size_t>(s)]->setText(QString::fromLatin1(HandSlotLabel(s)));
  }
  // Re-applying the view hides the now empty unslotted line and lays the slots out again.
  SetViewType(viewType_);
}

void HandView::DrawBitmapsOnForm() {
  // Starting from cleared slots means a record that left the list leaves no print behind.
  ClearSlots();
  const RecordTypeState* state = NistType(recordType_);
  if (!state || !HasHandsView(recordType_)) return;
  const RecordList& list = state->list;
  // Types 3 to 6 with more records than finger slots are reported, but they are still drawn.
  if (recordType_ <= 6 && list.size() > static_cast<size_t>(kFingerSlotCount))
    NISTErrorHandler(std::string("Error: ") + FingerprintListName(recordType_) +
                     "->Count = " + std::to_string(list.size()));

  for (size_t i = 0; i < list.size(); ++i) {
    const NistRecord& record = *list[i];
    // A position outside 1 to kHandSlotCount has no slot, and that includes 0 for unreadable text.
    // When two records share a position, the later one takes the slot and the earlier one is
    // neither drawn nor listed.
    const int s = FingerPositionOfRecord(record);
    if (s < 1 || s > kHandSlotCount) {
      unslotted_.push_back(static_cast<int>(i));  // listed under the hands
      continue;
    }
    const size_t slot = static_cast<size_t>(s);
    lines_[slot] = {record.HLL, record.VLL};
    labels_[slot]->setText(FingerSlotLabelText(record));
    SetSlotRecord(s, static_cast<int>(i));
  }
  if (!unslotted_.empty()) {
    QStringList idcs;
    for (int i : unslotted_)
      idcs << QStringLiteral("IDC ") + QString::fromLatin1(list[static_cast<size_t>(i)]->IDC).trimmed();
    const int n = static_cast<int>(unslotted_.size());
    // The line reads, for example, "2 prints without a finger slot: IDC 3, IDC 7".
    unslottedLine_->setText(QStringLiteral("%1 %2 without a finger slot: %3")
                                .arg(n)
                                .arg(n == 1 ? QStringLiteral("print") : QStringLiteral("prints"))
                                .arg(idcs.join(QStringLiteral(", "))));
  }
  // Only the prints that end up in a slot are asked for.
  for (int s = 1; s <= kHandSlotCount; ++s)
    if (const int i = RecordIndexOfSlot(s); i >= 0)
      slots_[static_cast<size_t>(s)]->SetBitmap(RecordImage(*list[static_cast<size_t>(i)]));
  // Shows the unslotted line when needed and lays out the slots to fit their new shapes from
  // lines_.
  SetViewType(viewType_);
}

void HandView::SetViewType(int viewType) {
  viewType_ = viewType >= 0 && viewType <= 2 ? viewType : 0;
  const FingerprintViewVisibility v = VisibilityForViewType(viewType_);
  leftHand_->setVisible(v.handPictures);
  rightHand_->setVisible(v.handPictures);
  for (int s = 1; s <= kHandSlotCount; ++s) {
    slots_[static_cast<size_t>(s)]->setVisible(v.fingerSlots);
    labels_[static_cast<size_t>(s)]->setVisible(v.labels);
  }
  unslottedLine_->setVisible(v.fingerSlots && !unslotted_.empty());
  // When the slots are hidden, the whole view lets the mouse through to the widgets beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents, !v.fingerSlots);
  Relayout();
}

void HandView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void HandView::Relayout() {
  const QFontMetrics labelFont(labels_[1]->font());
  const bool labels = VisibilityForViewType(viewType_).labels;
  // Leaves room for the three lines of FingerSlotLabelText plus 4, and all labels share the font
  // of labels_[1].
  const int labelHeight = labels ? 3 * labelFont.lineSpacing() + 4 : 0;
  const int lineHeight = unslottedLine_->isHidden() ? 0 : unslottedLine_->fontMetrics().lineSpacing() + 4;
  geometry_ = LayOutHandView(size(), labelHeight, lineHeight);
  leftHand_->setGeometry(geometry_.leftHand);
  rightHand_->setGeometry(geometry_.rightHand);
  for (int s = 1; s <= kHandSlotCount; ++s) {
    const size_t i = static_cast<size_t>(s);
    const QRect& box = geometry_.box[i];
    // The placeholder takes the whole box, a print its own shape.
    const QSize fitted = table_[i] == -1 ? box.size() : FingerSlotSizeIn(lines_[i].first, lines_[i].second, box.size());
    slots_[i]->setGeometry(QRect(QPoint(box.x() + (box.width() - fitted.width()) / 2,
                                        box.y() + (box.height() - fitted.height()) / 2),
                                 fitted));
    // Lines too long for the cell are cut; the tooltip keeps them whole.
    QLabel* label = labels_[i];
    label->setGeometry(geometry_.label[i]);
    // The tooltip is refreshed on every layout, and a layout follows each text change through
    // SetViewType.
    label->setToolTip(label->text());
  }
  if (!unslottedLine_->isHidden()) {
    unslottedLine_->setGeometry(geometry_.unslotted);
    unslottedLine_->setToolTip(unslottedLine_->text());
  }
}

void HandView::OnSlotPressed(int slot) {
  pressedSlot_ = slot;
  number_of_current_image = RecordIndexOfSlot(slot);
}

void HandView::OnSlotClicked(int slot) {
  const int index = RecordIndexOfSlot(slot);
  // A click on an empty slot neither changes the current image nor emits a signal.
  if (index == -1) return;
  number_of_current_image = index;
  emit slotClicked(slot, index);
}

namespace {
void DrawIfOfType(HandView& view, int type) {
  // Each DrawTypeN function below therefore does nothing for a view of another type.
  if (view.RecordType() == type) view.DrawBitmapsOnForm();
}
}  // namespace

void DrawType3BitmapsOnForm(HandView& view) { DrawIfOfType(view, 3); }
void DrawType4BitmapsOnForm(HandView& view) { DrawIfOfType(view, 4); }
void DrawType5BitmapsOnForm(HandView& view) { DrawIfOfType(view, 5); }
void DrawType6BitmapsOnForm(HandView& view) { DrawIfOfType(view, 6); }
void DrawType14BitmapsOnForm(HandView& view) { DrawIfOfType(view, 14); }
