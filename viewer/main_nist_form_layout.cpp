// Layout: the first layout, the re-layout of the active record page on a
// resize or page change, and the font pass.
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTabWidget>

#include "main_nist_form.h"
#include "nist_engine.h"
#include "record_page.h"

void TMainNISTForm::FirstLayout() {
  // The tab control is the central widget and fills the client area; each
  // grid follows its page's height (RecordPage::resizeEvent).
  for (RecordPage* page : record_pages_) page->Relayout(kDesignedClientWidth, kDesignedClientHeight, true);
}

void TMainNISTForm::FormResize() {
  auto* page = qobject_cast<RecordPage*>(ActivePage());
  if (!page || page->RecordType() == 1 || page->RecordType() == 2) return;
  // The viewer refits its bitmap itself whenever it is resized.
  page->Relayout(NISTEditorPageControl->width(), NISTEditorPageControl->height(), false);
}

void TMainNISTForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (resize_handler_attached_) FormResize();
}

void TMainNISTForm::NISTEditorPageControlChange() {
  if (!page_change_handler_attached_) return;
  FormResize();
  // A page gets its pictures when it is shown.
  DrawPageImages(ActivePageType());
}

namespace {
// Widgets placed by a layout keep the height it gives them.
bool PlacedByLayout(const QWidget* w) { return w->parentWidget() && w->parentWidget()->layout(); }

void SetFontSize(QWidget* w, double size) {
  QFont font = w->font();
  font.setPointSizeF(size);
  w->setFont(font);
}
}  // namespace

void TMainNISTForm::ResizeAllComponents() {
  for (QWidget* w : findChildren<QWidget*>()) {
    int height = 0;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().contains(QLatin1Char('%'))) continue;  // the progress figure keeps its style
      height = 20;
    } else if (qobject_cast<QPushButton*>(w)) {
      height = 40;
    } else if (qobject_cast<QRadioButton*>(w)) {
      height = 20;
    } else {
      continue;
    }
    SetFontSize(w, window_font_size);
    if (!PlacedByLayout(w)) w->resize(w->width(), height);
  }
  ResizeSomeComponents();
}

void TMainNISTForm::ResizeSomeComponents() {
  for (QListWidget* list : findChildren<QListWidget*>()) SetFontSize(list, window_font_size);
}
