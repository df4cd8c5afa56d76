// The record page of a fingerprint type (Types 3 to 6) and of Type-14: the
// IDC view of the plain record page plus the hand view, switched by the view
// selector. On the Type-4 page the finger slots carry the pop-up menu of the
// Type-4 actions; on the others the menu of every image page.
#pragma once

#include <QImage>
#include <functional>

#include "hand_view.h"
#include "image_actions.h"
#include "record_image_actions.h"
#include "record_page.h"

class FingerprintPage : public RecordPage {
  Q_OBJECT
 public:
  // recordType: 3, 4, 5, 6 or 14.
  explicit FingerprintPage(int recordType, QWidget* parent = nullptr);

  HandView* Hands() const { return hands_; }
  // The Type-4 slot menu and its actions; nullptr on the other pages.
  Type4ImageActions* ImageActions() const { return actions_; }
  // The slot menu of the other pages (Zoom, Copy, Save picture..., Save
  // original data...); nullptr on the Type-4 page.
  RecordImageActions* SlotActions() const { return slotActions_; }

  // The page's placeholder (empty_finger_bitmap of the main window).
  void SetEmptyFingerBitmap(const QImage& bitmap);

  // What a click on a filled slot opens; by default the zoom window
  // (ShowInZoomWindow), owned by this page's window.
  using ZoomFunction = std::function<void(const QImage& bitmap, int recordType, int recordIndex)>;
  void SetZoomFunction(ZoomFunction zoom) { zoom_ = std::move(zoom); }

  // ---- RecordPage hooks
  void ClearPage() override;
  // DrawTypeNBitmapsOnForm for this page's type.
  void AfterImagesCreated() override;
  // The visibility table of the three view types.
  void ApplyViewType(int viewType) override;

 signals:
  // Edit or Insert on a Type-4 slot: show the fingerprint record page with
  // these values (ShowTabItemInsertType4RecordTabItem).
  void fingerprintHandOver(const FingerprintHandOver& values);

 private:
  void OnSlotClicked(int slot, int recordIndex);

  HandView* hands_ = nullptr;
  Type4ImageActions* actions_ = nullptr;
  RecordImageActions* slotActions_ = nullptr;
  ZoomFunction zoom_;
};
