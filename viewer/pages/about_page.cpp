/*
 * Builds the About page: a painted logo beside the title and a clickable address, an editable
 * description memo, a read-only line naming the operating system, and an OK button. Clicks on the
 * address label are caught by the page's event filter and passed to the replaceable openUrl
 * function. OK and the About menu item only emit signals, and the showing and hiding of the page
 * is left to whoever listens.
 */
#include "about_page.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "vazi_version.h"

const char* const kMakerWebAddress = "https://tarvelix.example/vazizidiru";

bool OpenURL(const QString& url) {
  // The desktop service, never a shell command built from the address.
  return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

namespace {

// Paints the logo at run time at 200 by 69 pixels, the fixed size of LogoImage; the rounded frame
// is inset by 2 pixels so its 3-pixel pen stays inside the pixmap.
QPixmap MakerLogo() {
  QPixmap logo(200, 69);
  logo.fill(Qt::white);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 128, 0), 3));
  painter.drawRoundedRect(QRectF(2, 2, 196, 65), 10, 10);
  QFont font = painter.font();
  font.setPointSize(20);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0, 128, 0));
  painter.drawText(logo.rect(), Qt::AlignCenter, "Tarvelix");
  return logo;
}

}  // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
  setObjectName("AboutTabItem");
  // Defaults to the desktop service; LabelWebLinkClick calls through this member, so replacing it
  // changes what a click on the address does.
  openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout();
  LogoImage = new QLabel(this);
  LogoImage->setFixedSize(200, 69);
  LogoImage->setPixmap(MakerLogo());
  top->addWidget(LogoImage);
  auto* titles = new QVBoxLayout();
  TitleLabel = new QLabel("VAZI zidiru v. " VAZI_VERSION, this);
  QFont titleFont = TitleLabel->font();
  titleFont.setPointSize(20);
  titleFont.setBold(true);
  TitleLabel->setFont(titleFont);
  titles->addWidget(TitleLabel);
  LabelWebLink = new QLabel(kMakerWebAddress, this);
  QFont linkFont = LabelWebLink->font();
  linkFont.setBold(true);
  linkFont.setUnderline(true);
  LabelWebLink->setFont(linkFont);
  QPalette linkPalette = LabelWebLink->palette();
  linkPalette.setColor(QPalette::WindowText, Qt::blue);
  LabelWebLink->setPalette(linkPalette);
  LabelWebLink->setCursor(Qt::PointingHandCursor);
  // QLabel has no click signal, so the page filters the label's events instead (see eventFilter).
  LabelWebLink->installEventFilter(this);
  titles->addWidget(LabelWebLink);
  top->addLayout(titles, 1);
  layout->addLayout(top);

  DescriptionMemo = new QPlainTextEdit(this);
  DescriptionMemo->setPlainText(QStringList{"",
                                            "ANSI/NIST-ITL 1-2000",
                                            "American National Standard for Information Systems",
                                            "Data Format for the Interchange of Fingerprint, Facial, & Scar Mark & "
                                            "Tattoo (SMT) Information",
                                            "Reads and exports ANSI/NIST-ITL 1-2000 file format.",
                                            "",
                                            "For latest version and more information please visit:",
                                            kMakerWebAddress}
                                    .join('\n'));
  layout->addWidget(DescriptionMemo, 1);

  SystemMemo = new QPlainTextEdit(this);
  // Unlike DescriptionMemo, this memo cannot be edited.
  SystemMemo->setReadOnly(true);
  SystemMemo->setPlainText("Operating System: " + QSysInfo::prettyProductName());
  SystemMemo->setMaximumHeight(60);
  layout->addWidget(SystemMemo);

  OkAboutButton = new QPushButton("OK", this);
  layout->addWidget(OkAboutButton, 0, Qt::AlignRight);
  connect(OkAboutButton, &QPushButton::clicked, this, [this] { OkAboutButtonClick(); });
}

// Only a left-button release on the address label is taken, and returning true consumes it; every
// other event goes on to the base filter.
bool AboutPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelWebLink && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    LabelWebLinkClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void AboutPage::AboutButtonClick() { emit openRequested(); }

void AboutPage::OkAboutButtonClick() { emit closeRequested(); }

// StrictMode makes QUrl reject a malformed address, so openUrl gets an invalid URL rather than a
// repaired one.
void AboutPage::LabelWebLinkClick() { openUrl(QUrl(kMakerWebAddress, QUrl::StrictMode)); }
