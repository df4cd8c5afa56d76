// Filling the record pages from the engine; IDC lists, field grids, the
// Type-2 naming and the view selectors; handing a field to the side pages.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>

#include "field_grid_model.h"
#include "field_text.h"
#include "image_dispatcher.h"
#include "insert_record_page.h"
#include "text_field_page.h"
#include "hand_view.h"
#include "main_nist_form.h"
#include "nist_engine.h"
#include "record_page.h"

namespace {
// Type-9 is visited last.
constexpr std::array<int, 24> kFillOrder{1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13,
                                         14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99, 9};
}  // namespace

void TMainNISTForm::CopyNISTdecodedToMainNISTForm() {
  const bool pageChangeAttached = page_change_handler_attached_;
  page_change_handler_attached_ = false;
  // Every page gets its list and grid; only the page shown gets its
  // pictures, the others when they are shown (page_image_refresh).
  RecordPage* last = nullptr;
  for (int type : kFillOrder) {
    if (NistType(type)->present != 1) continue;
    FillRecordPage(type);
    RecordPage* page = RecordPageOf(type);
    SetPageVisible(page, true);
    last = page;
  }
  // The remembered page, or the page a visit in fill order ends on.
  if ((active_page >= 1 && active_page <= 17) || active_page == 99) {
    RecordPage* remembered = RecordPageOf(active_page);
    if (IsPageVisible(remembered)) last = remembered;
  }
  if (last) SetActivePage(last);
  page_text_refresh.fill(0);
  DrawPageImages(ActivePageType());
  page_change_handler_attached_ = pageChangeAttached;
}

void TMainNISTForm::FillRecordPage(int type) {
  const size_t i = static_cast<size_t>(NistTypeIndex(type));
  RecordPage* page = RecordPageOf(type);
  const RecordPageInfo& info = page->Info();
  int& text = page_text_refresh[i];

  if (type == 1) {
    if (text) {
      CopyStringGrid1();
      text = 0;
    }
    page->DateControl()->hide();
    return;
  }
  if (!text) return;

  if (HasHandsView(type) && page->ComboBox()->currentIndex() != ScreenViewTypeOf(type)) {
    page->SelectComboItem(ScreenViewTypeOf(type));
    TypeNComboBoxChange(type);
  }
  page->FillIdcList();
  item_selected = 0;
  page->ShowRecordFields(0);
  page->SelectIdcEntry(0);
  if (type == 2) page_image_refresh[i] = 0;
  text = 0;
}

void TMainNISTForm::DrawPageImages(int type) {
  const int i = NistTypeIndex(type);
  if (i < 0 || type == 1 || !page_image_refresh[static_cast<size_t>(i)]) return;
  RecordPage* page = RecordPageOf(type);
  const RecordTypeState* s = NistType(type);
  if (s->present != 1) return;
  page_image_refresh[static_cast<size_t>(i)] = 0;
  // The pictures come from the picture cache; those not held yet are
  // decoded on workers and drawn when they are there.
  page->AfterImagesCreated();
  if (page->Info().hasImage && !s->list.empty()) {
    const int row = page->SelectedIdcRow();
    page->DrawRecordBitmap(row >= 0 && row < static_cast<int>(s->list.size()) ? row : 0);
  }
}

void TMainNISTForm::CopyStringGrid1() {
  // Every refill starts here (after a read, after an edit): the character
  // sets the transaction names decide how its text is read.
  SetFieldTextUtf8(CharacterSetsNameUtf8(StringGridInternal1.Value(15)));
  RecordPageOf(1)->ShowType1Fields();
}

void TMainNISTForm::TypeNListBoxClick(int type) {
  RecordPage* page = RecordPageOf(type);
  if (!page) return;
  const int row = page->SelectedIdcRow();
  if (row < 0) return;  // no entry selected: there is no record to show
  QApplication::setOverrideCursor(Qt::WaitCursor);
  item_selected = row;
  if (page->Info().hasImage) page->DrawRecordBitmap(row);
  page->ShowRecordFields(row);
  QApplication::restoreOverrideCursor();
}

void TMainNISTForm::TypeNStringGridSelChanged(int type, int pageRow) {
  RecordPage* page = RecordPageOf(type);
  if (!page) return;
  selected_grid_row = pageRow;
  if (pageRow <= 0) return;
  // The record the page shows, by its place in the list (IDCs may repeat).
  const RecordRef record{type, type == 1 ? 0 : page->SelectedIdcRow()};
  if (type != 1 && record.index < 0) return;

  if (page->Info().fingerprint) {
    StoreFingerprintHandOver(ReadFingerprintHandOver(record, pageRow));
    ShowTabItemInsertType4RecordTabItem();
    return;
  }

  // The text page reads the field, lists the type's fields when another type
  // was listed, selects the field's entry and opens.
  TextFieldPage* text = TabItemInsertTextIntoINist;
  text->HandOverTextField(record, pageRow);
  edit_record = text->edit_record;
  edit_record_type = text->edit_record_type;
  edit_idc = text->edit_idc;
  edit_field_text = text->edit_field_text;
  field5_is_date = text->field5_is_date;
  text_field_list_type = text->text_field_list_type;
}

void TMainNISTForm::Type2ComboBoxChange() {
  RecordPage* page = RecordPageOf(2);
  const int index = page->ComboBox()->currentIndex();
  string_grid_internal2_template_number = index;
  Type2FieldNameReload(index);
  // The text page's field selector names the fields by the naming it was built with.
  if (text_field_list_type == 2) text_field_list_type = -1;
  TabItemInsertTextIntoINist->InvalidateFieldSelector();
  if (page->SelectedIdcRow() >= 0)
    TypeNListBoxClick(2);
  else
    page->GridModel()->LabelsChanged();
}

void TMainNISTForm::TypeNComboBoxChange(int type) {
  RecordPage* page = RecordPageOf(type);
  if (!page || !page->ComboBox() || !HasHandsView(type)) return;
  const int view = page->ComboBox()->currentIndex();
  ScreenViewTypeOf(type) = view;
  page->ApplyViewType(view);
}
