// The hand view of one fingerprint page (Types 3 to 6): two hand pictures and
// fourteen finger slots, one per finger position code, each showing the print
// of the record with that code.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nist_model.h"

// Index, within the record list of the page clicked last, of the record under
// the slot last clicked or pressed; -1 for an empty slot. Shared by the four
// fingerprint pages and read by the image actions.
inline int number_of_current_image = -1;

inline constexpr int kFingerSlotCount = 14;
// Slot 15 holds the two plain thumbs taken together (finger position 15).
inline constexpr int kHandSlotCount = 15;
inline constexpr int kHandPictureWidth = 305;
inline constexpr int kHandPictureHeight = 385;
inline constexpr int kFingerSlotSide = 100;

struct FingerSlotPlace {
  const char* label;  // default label text
  int x, y;           // top-left corner of the slot as first designed
};
// Slots 1 to 14 (entry 0 unused), by ANSI/NIST finger position code.
const std::array<FingerSlotPlace, kFingerSlotCount + 1>& FingerSlotPlaces();
// The default label of slots 1 to 15; "" for other numbers.
const char* HandSlotLabel(int slot);

// The hands view is laid out in cells: the ten rolled fingers in one row
// (left little finger to left thumb, then right thumb to right little
// finger), the plain impressions below them (left four, left thumb, both
// thumbs, right thumb, right four; the four-finger and two-thumb boxes two
// columns wide). Each cell is a print box with the slot's label below it, so
// no label lies on a print or on another label.
// Everything follows the view's size; a line below the cells lists the
// prints that have no slot.
inline constexpr int kHandCellGap = 8;
// The view's size where the one-finger print boxes are 100 x 100 (hands
// view, no line of unslotted prints).
inline constexpr QSize kHandViewSize{10 * kFingerSlotSide + 13 * kHandCellGap, 2 * kFingerSlotSide + 3 * kHandCellGap};
struct HandViewGeometry {
  int side = 0;                                    // width of a one-finger print box
  int boxHeight = 0;                               // of every print box (up to 1.5 x side)
  std::array<QRect, kHandSlotCount + 1> box{};     // print boxes, slots 1 to 15
  std::array<QRect, kHandSlotCount + 1> label{};   // below each box (empty without labels)
  QRect leftHand, rightHand;                       // the hand pictures behind the boxes
  QRect unslotted;                                 // the line of prints without a slot
};
// The cells for a view of `size`; `labelHeight` 0 when labels are hidden,
// `unslottedHeight` 0 when every print has a slot.
HandViewGeometry LayOutHandView(QSize size, int labelHeight, int unslottedHeight);

// HLL / VLL of a record: 1 when VLL is 0 or either text is not a positive
// decimal number (XML records may carry anything there).
double FingerprintAspectRatio(std::string_view hll, std::string_view vll);
// The slot size: the record's aspect ratio fitted into side x side (100 by
// default), fractions dropped (800 x 750 gives 100 x 93), never below one pixel.
QSize FingerSlotSize(std::string_view hll, std::string_view vll, int side = kFingerSlotSide);
// The same fitted into a box of any shape.
QSize FingerSlotSizeIn(std::string_view hll, std::string_view vll, QSize box);
// The finger position that places a record: FGP1 of Types 3 to 6 (and of
// records read from XML), else the first finger position of field 13 (Types
// 13 to 15); 0 when it is not a number.
int FingerPositionOfRecord(const NistRecord& record);
// Finger position, impression type and size on three lines.
QString FingerSlotLabelText(const NistRecord& record);

// Whether a record type has a hands view: Types 3 to 6 and Type-14.
inline bool HasHandsView(int recordType) { return (recordType >= 3 && recordType <= 6) || recordType == 14; }
inline constexpr std::array<int, 5> kHandsViewTypes{3, 4, 5, 6, 14};

// The engine's record list name of a fingerprint type, as the count message
// names it ("list_type4_high_resolution_grayscale_fingerprint_image").
const char* FingerprintListName(int recordType);

// The 100 x 100 placeholder: transparent, "Empty" in opaque green.
QImage MakeEmptyFingerBitmap();
// An open hand, 305 x 385, fingertips toward the top, transparent around it.
// The right hand has its thumb on the left, the left hand is its mirror image.
QImage MakeHandPicture(bool leftHand);

// What each view type shows (view 0 "Hands view", 1 "Hands view with
// fingerprint information", 2 "IDC (Image Designation Character) view").
struct FingerprintViewVisibility {
  bool recordControls;  // IDC label, image viewer, IDC list, field grid
  bool handPictures;
  bool labels;
  bool fingerSlots;
};
FingerprintViewVisibility VisibilityForViewType(int viewType);

// A hand picture, fitted into its bounds.
class HandPicture : public QWidget {
  Q_OBJECT
 public:
  HandPicture(const QImage& picture, QWidget* parent);
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

// One finger slot: shows its bitmap fitted into its bounds, hand cursor.
class FingerSlot : public QWidget {
  Q_OBJECT
 public:
  explicit FingerSlot(int slot, QWidget* parent = nullptr);
  int SlotNumber() const { return slot_; }
  // DrawResizedBitmapOnForm: the slot keeps its own copy of the bitmap.
  void SetBitmap(const QImage& bitmap);
  const QImage& Bitmap() const { return bitmap_; }

 signals:
  void pressed(Qt::MouseButton button);
  void clicked();
  void contextMenuRequested(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int slot_;
  QImage bitmap_;
  QPixmap scaled_;  // bitmap_ fitted to the current size, made when needed
};

class HandView : public QWidget {
  Q_OBJECT
 public:
  // recordType: 3, 4, 5, 6 or 14.
  explicit HandView(int recordType, QWidget* parent = nullptr);

  int RecordType() const { return recordType_; }

  // Fills the fourteen slots from the type's record list. Run after the
  // type's bitmaps were made (CreateHBITMAPsForTypeN).
  void DrawBitmapsOnForm();
  // The cleared state of an empty window: every slot empty at 100 x 100.
  void ClearSlots();

  // Applies the visibility of a view type (0 to 2) to the pictures, labels
  // and slots; other values count as 0.
  void SetViewType(int viewType);
  int ViewType() const { return viewType_; }

  // The page's slot table: index_pointers_to_fingerprint_images[type - 3]
  // (a table of the view's own for Type-14), slots 1 to 14.
  std::array<int, 15>& SlotTable();
  // The record index shown in a slot (1 to 15); -1 for empty or bad slots.
  int RecordIndexOfSlot(int slot) const;
  // The records drawn in no slot (finger position 0 or one without a slot),
  // in list order, and the line that names them under the hands:
  // "2 prints without a finger slot: IDC 3, IDC 7".
  const std::vector<int>& UnslottedRecords() const { return unslotted_; }
  QLabel* UnslottedLine() const { return unslottedLine_; }
  const HandViewGeometry& Geometry() const { return geometry_; }
  // The slot last pressed with the mouse (1 to 14), 0 before any press.
  int PressedSlot() const { return pressedSlot_; }

  const QImage& EmptyFingerBitmap() const { return empty_finger_bitmap; }
  void SetEmptyFingerBitmap(const QImage& bitmap);

  FingerSlot* Slot(int slot) const;      // 1 to 15
  QLabel* SlotLabel(int slot) const;     // 1 to 15
  HandPicture* LeftHandImage() const { return leftHand_; }
  HandPicture* RightHandImage() const { return rightHand_; }

  QSize sizeHint() const override { return kHandViewSize; }
  QSize minimumSizeHint() const override { return {200, 120}; }

 signals:
  // A filled slot was clicked (number_of_current_image is set already).
  void slotClicked(int slot, int recordIndex);
  // A mouse button went down on a slot (recordIndex -1 for an empty slot).
  void slotPressed(int slot, int recordIndex, Qt::MouseButton button);
  // The context menu was asked for on a slot; slotPressed came first.
  void slotContextMenuRequested(int slot, int recordIndex, const QPoint& globalPos);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnSlotPressed(int slot);
  void OnSlotClicked(int slot);
  void Relayout();
  void SetSlotRecord(int slot, int index);

  const int recordType_;
  std::array<int, kHandSlotCount + 1> table_{};
  std::array<int, 15> ownTable_{};  // SlotTable() of Type-14
  // HLL and VLL of the record in each slot; empty for the placeholder.
  std::array<std::pair<std::string, std::string>, kHandSlotCount + 1> lines_{};
  std::vector<int> unslotted_;
  QLabel* unslottedLine_ = nullptr;
  HandViewGeometry geometry_;
  int viewType_ = 0;
  int pressedSlot_ = 0;
  QImage empty_finger_bitmap;
  HandPicture* leftHand_ = nullptr;
  HandPicture* rightHand_ = nullptr;
  std::array<FingerSlot*, kHandSlotCount + 1> slots_{};
  std::array<QLabel*, kHandSlotCount + 1> labels_{};
};

// The per-type drawing entries; each draws the given view, which must be of
// its type (a view of another type is left alone).
void DrawType3BitmapsOnForm(HandView& view);
void DrawType4BitmapsOnForm(HandView& view);
void DrawType5BitmapsOnForm(HandView& view);
void DrawType6BitmapsOnForm(HandView& view);
void DrawType14BitmapsOnForm(HandView& view);
