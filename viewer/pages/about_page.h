// The About page: title, version, what the program reads, the maker's web
// address and the operating system.
#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The maker's web address.
extern const char* const kMakerWebAddress;

// Asks the desktop to open an address with its default handler.
bool OpenURL(const QString& url);

class AboutPage : public QWidget {
  Q_OBJECT

 public:
  explicit AboutPage(QWidget* parent = nullptr);

  // The menu item "About" (MenuAboutNISTClick): emits openRequested() (the
  // main window stores previous_tab and makes this page visible and active).
  void AboutButtonClick();
  // "OK": emits closeRequested().
  void OkAboutButtonClick();
  void LabelWebLinkClick();

  // Opens an address; replaced by tests.
  std::function<bool(const QUrl&)> openUrl;

  QPushButton* OkAboutButton;
  QLabel* TitleLabel;
  QLabel* LabelWebLink;
  QLabel* LogoImage;
  QPlainTextEdit* DescriptionMemo;
  QPlainTextEdit* SystemMemo;

 signals:
  void openRequested();
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
