// Layout: the pages lay themselves out with Qt layouts and follow the window;
// what is left here is the caption on a page change and the font pass.
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTabWidget>

#include "insert_record_page.h"
#include "main_nist_form.h"
#include "nist_engine.h"
#include "record_page.h"

void TMainNISTForm::FirstLayout() {
  // The tab control is the central widget; each page's layout does the rest.
}

void TMainNISTForm::FormResize() {
  // The active page's layout follows the tab control; the viewer refits its
  // bitmap itself whenever it is resized.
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
  UpdateCaptionForActivePage();
}

void TMainNISTForm::UpdateCaptionForActivePage() {
  // A side page left by its tab rather than its Close button still hands the
  // caption back to the file.
  if (ActivePage() == TabItemInsertType4Record && !TabItemInsertType4Record->Caption().isEmpty())
    setWindowTitle(TabItemInsertType4Record->Caption());
  else
    UpdateVAZIzidiruCaption();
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
