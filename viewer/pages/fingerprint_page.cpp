/*
 * Builds the record page of the fingerprint types and Type-14. A HandView goes below the page's
 * selector and is wired to a click-to-zoom function and to one of two slot menus, chosen by record
 * type. AfterImagesCreated fills the slots through the type's DrawTypeN function, and ClearPage
 * empties them along with the page. ApplyViewType uses one visibility table to switch between the
 * record controls and the hand view.
 */
#include "fingerprint_page.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTableView>

#include "fit_image_view.h"
#include "image_dispatcher.h"
#include "zoom_window.h"

FingerprintPage::FingerprintPage(int recordType, QWidget* parent) : RecordPage(recordType, parent) {
  hands_ = new HandView(recordType, this);
  // Below the selector, in the place of the fields and the picture.
  PageLayout()->addWidget(hands_, 1);

  // This is the default zoom, which SetZoomFunction can replace; the zoom window is parented to
  // the page's top-level window.
  zoom_ = [this](const QImage& bitmap, int type, int index) { ShowInZoomWindow(bitmap, type, index, "", window()); };
  connect(hands_, &HandView::slotClicked, this, &FingerprintPage::OnSlotClicked);

  if (recordType == 4) {
    actions_ = new Type4ImageActions(this);
    actions_->SetEmptyFingerBitmap(hands_->EmptyFingerBitmap());
    // The pressed slot is stored before Type4ImageActions acts, so its menu and edits work on the
    // slot the user last pressed.
    connect(hands_, &HandView::slotPressed, actions_, [this](int slot, int, Qt::MouseButton) {
      actions_->SetPressedSlot(slot);
    });
    connect(hands_, &HandView::slotContextMenuRequested, actions_,
            [this](int slot, int, const QPoint& globalPos) {
              actions_->SetPressedSlot(slot);
              actions_->ShowPopupMenu(globalPos);
            });
    connect(actions_, &Type4ImageActions::handOverToRecordPage, this, &FingerprintPage::fingerprintHandOver);
  } else {
    slotActions_ = new RecordImageActions(this);
    connect(hands_, &HandView::slotContextMenuRequested, slotActions_,
            [this](int, int recordIndex, const QPoint& globalPos) {
              if (recordIndex < 0) return;  // an empty slot offers nothing
              // One menu object serves every slot, so its record is set again on each request.
              slotActions_->SetRecord(RecordType(), recordIndex);
              slotActions_->ShowMenu(globalPos);
            });
  }
  // Sets the first visibility; until this call every widget keeps its default.
  ApplyViewType(0);
}

void FingerprintPage::SetEmptyFingerBitmap(const QImage& bitmap) {
  hands_->SetEmptyFingerBitmap(bitmap);
  if (actions_) actions_->SetEmptyFingerBitmap(bitmap);
}

void FingerprintPage::ClearPage() {
  RecordPage::ClearPage();
  hands_->ClearSlots();
}

void FingerprintPage::AfterImagesCreated() {
  switch (RecordType()) {
    case 3: DrawType3BitmapsOnForm(*hands_); break;
    case 4: DrawType4BitmapsOnForm(*hands_); break;
    case 5: DrawType5BitmapsOnForm(*hands_); break;
    case 6: DrawType6BitmapsOnForm(*hands_); break;
    case 14: DrawType14BitmapsOnForm(*hands_); break;
    default: break;
  }
}

void FingerprintPage::ApplyViewType(int viewType) {
  // Any value outside 0 to 2 falls back to view 0, as HandView::SetViewType also does.
  const int view = viewType >= 0 && viewType <= 2 ? viewType : 0;
  const FingerprintViewVisibility v = VisibilityForViewType(view);
  IDCLabel()->setVisible(v.recordControls);
  ListBox()->setVisible(v.recordControls);
  SetFieldsVisible(v.recordControls);
  Image()->setVisible(v.recordControls);
  SetRecordAreaVisible(v.recordControls);
  hands_->SetViewType(view);
  // Hidden in the IDC view, so that nothing of it lies over the list or grid.
  hands_->setVisible(v.handPictures);
}

void FingerprintPage::OnSlotClicked(int, int recordIndex) {
  const RecordTypeState* state = NistType(RecordType());
  // An empty slot passes -1, and an index past the end of the current list is ignored as well.
  if (!state || recordIndex < 0 || static_cast<size_t>(recordIndex) >= state->list.size()) return;
  // Asks for the picture with kDecodeNow; a null bitmap, or no zoom function set, opens nothing.
  const QImage bitmap =
      RecordImage(*state->list[static_cast<size_t>(recordIndex)], PictureCache::Request::kDecodeNow);
  if (zoom_ && !bitmap.isNull()) zoom_(bitmap, RecordType(), recordIndex);
}
