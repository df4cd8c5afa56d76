// The transaction check in the main window: Tools > "Check transaction" and
// its toolbar button, the Problems page, the status bar's count after each
// open, and going from a finding to its record and field.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include "check/image_probe.h"
#include "image_dispatcher.h"
#include "field_grid_model.h"
#include "hand_view.h"
#include "main_nist_form.h"
#include "nist_engine.h"
#include "problems_page.h"
#include "record_page.h"

void TMainNISTForm::CreateCheckControls() {
  MenuCheckTransaction = MenuTools->addAction(QStringLiteral("Check transaction"));
  MenuCheckTransaction->setObjectName(QStringLiteral("MenuCheckTransaction"));
  MenuCheckTransaction->setToolTip(QStringLiteral("Check the transaction and list its problems"));
  connect(MenuCheckTransaction, &QAction::triggered, this, [this] { MenuCheckTransactionClick(); });
  MainToolBar = addToolBar(QStringLiteral("Tools"));
  MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
  MainToolBar->setMovable(false);
  MainToolBar->addAction(MenuCheckTransaction);

  TabItemProblems = new ProblemsPage(NISTEditorPageControl);
  AddSidePage(TabItemProblems, QStringLiteral("Problems"));
  connect(TabItemProblems, &ProblemsPage::closeRequested, this, [this] { CloseSidePage(TabItemProblems); });
  connect(TabItemProblems, &ProblemsPage::findingActivated, this,
          [this](int type, int index, int field) { GoToFinding(type, index, field); });

  // A widget of its own, so that the notices shown for a while keep their
  // place; a click opens the Problems page. Not a label: the window's font pass
  // would make it, and so the status bar, taller after the first layout.
  CheckStatusLabel = new QToolButton(this);
  CheckStatusLabel->setObjectName(QStringLiteral("CheckStatusLabel"));
  CheckStatusLabel->setAutoRaise(true);
  CheckStatusLabel->setToolButtonStyle(Qt::ToolButtonTextOnly);
  statusBar()->addPermanentWidget(CheckStatusLabel);
  connect(CheckStatusLabel, &QToolButton::clicked, this, [this] { MenuCheckTransactionClick(); });
}

void TMainNISTForm::RunTransactionCheck() {
  if (!check_name_.isEmpty()) {
    // Pictures are decoded when shown, the others by the background pass
    // after the open: the check takes what those decodes found and, until
    // the pass is through, leaves out the findings that need the pixels of
    // the rest. It runs again when the pass ends.
    PictureCache& pictures = PictureCache::Instance();
    const nist_check::ImageProbe probe =
        nist_check::OutcomeImageProbe([&pictures](const NistRecord& r) { return pictures.Outcome(r); });
    nist_check::CheckInput input;
    input.transaction = &nist_current;
    input.encoding = check_is_xml_ ? nist_check::Encoding::kXml : nist_check::Encoding::kTraditional;
    input.images = &probe;
    std::vector<nist_check::Finding> findings = nist_check::CheckTransaction(input);
    QString summary = CheckSummaryText(findings);
    // Only while the background pass can still change the count.
    if (background_image_check_ && !pictures.SurveyDone()) summary += QStringLiteral(" (checking images...)");
    CheckStatusLabel->setText(summary);
    TabItemProblems->SetFindings(check_name_, std::move(findings));
  } else {
    CheckStatusLabel->setText(QString());
    TabItemProblems->SetFindings(QString(), {});
  }
}

void TMainNISTForm::MenuCheckTransactionClick() {
  if (opening_) return;
  RunTransactionCheck();
  if (ActivePage() != TabItemProblems) ShowSidePage(TabItemProblems);
}

void TMainNISTForm::GoToFinding(int type, int index, int field) {
  RecordPage* page = RecordPageOf(type);
  if (!page || !IsPageVisible(page)) {
    statusBar()->showMessage(QStringLiteral("The transaction has no page for Type-%1 records").arg(type), 5000);
    return;
  }
  SetActivePage(page);
  if (type != 1) {
    const RecordTypeState* s = NistType(type);
    if (index < 0 || !s || index >= static_cast<int>(s->list.size())) {
      statusBar()->showMessage(QStringLiteral("The reader did not get as far as that record"), 5000);
      return;
    }
    if (page->SelectedIdcRow() != index) {
      page->SelectIdcEntry(index);
      TypeNListBoxClick(type);
    }
  }
  if (field <= 0) return;
  // The hands view has no grid: the IDC view shows the field.
  if (HasHandsView(type) && ScreenViewTypeOf(type) != 2) {
    page->SelectComboItem(2);
    TypeNComboBoxChange(type);
  }
  // A field that is not there has a row only while every field is listed.
  if (!page->SelectField(field) && only_fields_present) {
    SetOnlyFieldsPresent(false);
    if (!page->SelectField(field)) SetOnlyFieldsPresent(true);  // no row at all: as it was
  }
}
