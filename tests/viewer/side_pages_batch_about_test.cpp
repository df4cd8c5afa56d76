// The batch extractor page and the About page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "about_page.h"
#include "batch_extractor_page.h"
#include "side_pages_test_support.h"
#include "viewer_settings.h"

using namespace side_pages_test;

// A new batch page offers 19 export entries, "All Types" first, with every type_export flag set to
// 1 and no extension typed yet.
TEST(SidePagesBatchExtractor, StartContents) {
  BatchExtractorPage page;
  ASSERT_EQ(page.ExportCheckListBox->count(), 19);
  EXPECT_EQ(page.ExportCheckListBox->item(0)->text(), "All Types (1-99)");
  EXPECT_EQ(page.ExportCheckListBox->item(10)->text(), "Type 10 - Facial & SMT Image Data");
  EXPECT_EQ(page.ExportCheckListBox->item(18)->text(), "Type-99 - CBEFF Biometric Data (ANSI/NIST-ITL 1-2007)");
  EXPECT_FALSE(page.IncludeSubdirectoriesCheckBox->isChecked());
  EXPECT_EQ(page.IncludeSubdirectoriesCheckBox->text(), "Include subdirectories");
  EXPECT_TRUE(page.SelectInputDirectoryButton->text().isEmpty());
  EXPECT_EQ(page.ProgressLabel->text(), "100%");
  // Before any text is typed, the default mask is "\\*.nist" even though the extension box is
  // empty.
  EXPECT_EQ(page.nist_file_extension, "\\*.nist");
  EXPECT_TRUE(page.NistFileExtensionEdit->text().isEmpty());
  for (unsigned char flag : page.type_export) EXPECT_EQ(flag, 1);

  // Clicks on the list change no export flag.
  page.ExportCheckListBox->setCurrentRow(3);
  // Clicking an entry of the list leaves every type_export flag as it was.
  page.ExportCheckListBoxClick();
  for (unsigned char flag : page.type_export) EXPECT_EQ(flag, 1);
  QSignalSpy opened(&page, &BatchExtractorPage::openRequested);
  // BatchExtractorButtonClick only emits openRequested once; the form decides what opening the
  // page means.
  page.BatchExtractorButtonClick();
  EXPECT_EQ(opened.count(), 1);
}

// The mask is rebuilt from the box's text on each change: "an2" gives "\\*.an2", "*" gives
// "\\*.*", and an empty box gives "\\*." with nothing after the dot.
TEST(SidePagesBatchExtractor, ExtensionMask) {
  BatchExtractorPage page;
  QTest::keyClicks(page.NistFileExtensionEdit, "an2");
  EXPECT_EQ(page.nist_file_extension, "\\*.an2");
  page.NistFileExtensionEdit->setText("*");
  EXPECT_EQ(page.nist_file_extension, "\\*.*");
  page.NistFileExtensionEdit->clear();
  EXPECT_EQ(page.nist_file_extension, "\\*.");
}

TEST(SidePagesBatchExtractor, FolderButtons) {
  QTemporaryDir existing;
  BatchExtractorPage page;
  QString caption, start;
  QString answer;
  // The folder dialog is replaced by a lambda that records the caption and start folder it is
  // given and returns answer, where an empty answer stands for a cancelled dialog.
  page.folderDialog = [&](QWidget*, const QString& c, const QString& s) {
    caption = c;
    start = s;
    return answer;
  };

  page.InputDirectoryEdit->setText("/nonexistent/folder");
  // A start folder that does not exist is passed on as an empty start, and cancelling leaves both
  // the edit and input_directory unchanged.
  page.SelectInputDirectoryButtonClick();  // cancelled
  EXPECT_EQ(caption, "Select a folder:");
  EXPECT_TRUE(start.isEmpty());
  EXPECT_EQ(page.InputDirectoryEdit->text(), "/nonexistent/folder");
  EXPECT_TRUE(page.input_directory.isEmpty());

  page.InputDirectoryEdit->setText(existing.path());
  answer = "/chosen/in";
  // An existing folder in the edit becomes the dialog's start folder, and the chosen folder is
  // written to both the edit and input_directory.
  page.SelectInputDirectoryButtonClick();
  EXPECT_EQ(start, existing.path());
  EXPECT_EQ(page.InputDirectoryEdit->text(), "/chosen/in");
  EXPECT_EQ(page.input_directory, "/chosen/in");

  page.OutputDirectoryEdit->setText(existing.path());
  answer = "";
  // After a cancelled output choice, output_directory holds the existing folder already in the
  // edit, unlike the input case above, where a folder that does not exist left input_directory
  // empty.
  page.SelectOutputDirectoryButtonClick();
  EXPECT_EQ(start, existing.path());
  EXPECT_EQ(page.output_directory, existing.path());
  EXPECT_EQ(page.OutputDirectoryEdit->text(), existing.path());
  answer = "/chosen/out";
  page.SelectOutputDirectoryButtonClick();
  EXPECT_EQ(page.OutputDirectoryEdit->text(), "/chosen/out");
  // Choosing the output folder leaves the input edit untouched.
  EXPECT_EQ(page.InputDirectoryEdit->text(), "/chosen/in");
}

TEST(SidePagesBatchExtractor, StopConversion) {
  BatchExtractorPage page;
  int runs = 0;
  // The start hook only counts calls, so a click can be checked without running a real conversion.
  page.operations.startBatchConversion = [&] { ++runs; };
  page.StartConversionButtonClick();
  EXPECT_EQ(runs, 1);
  page.StartConversionButton->setEnabled(false);
  page.BottomCloseButton->setEnabled(false);
  // Stop sets stop_conversion to 1 and puts the buttons back in their idle state: Start and Close
  // enabled, Stop disabled, whatever their state was before.
  page.StopConversionButtonClick();
  EXPECT_EQ(page.stop_conversion, 1);
  EXPECT_TRUE(page.StartConversionButton->isEnabled());
  EXPECT_TRUE(page.BottomCloseButton->isEnabled());
  EXPECT_FALSE(page.StopConversionButton->isEnabled());
}

TEST(SidePagesBatchExtractor, ClosingWritesTheDirectories) {
  // The test writes to the real settings file, so it needs a file name to write to.
  const QString file = ViewerSettingsFileName();
  ASSERT_FALSE(file.isEmpty());

  BatchExtractorPage page;
  QSignalSpy closed(&page, &BatchExtractorPage::closeRequested);
  // Closing with all three boxes empty still writes the three keys, each with an empty value, and
  // emits closeRequested.
  page.CloseNISTbatchExtractorButtonClick();  // empty fields: empty values
  EXPECT_EQ(closed.count(), 1);
  {
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup("Directories");
    // Exactly three keys exist under Directories, so closing writes no extra entries into that
    // group.
    EXPECT_EQ(ini.childKeys().size(), 3);
    for (const char* key : {"input_directory", "output_directory", "nist_file_extension"}) {
      EXPECT_TRUE(ini.contains(key)) << key;
      EXPECT_EQ(ini.value(key).toString(), "") << key;
    }
  }
  // The raw file text is checked for the group header, to be sure the settings are written as an
  // INI group.
  EXPECT_TRUE(ReadFile(file).contains("[Directories]"));

  page.InputDirectoryEdit->setText("/data/in");
  page.OutputDirectoryEdit->setText("/data/out dir");
  page.NistFileExtensionEdit->setText("an2");
  // The bottom close button goes through the same close path, so the spy now counts two.
  page.BottomCloseButton->click();
  EXPECT_EQ(closed.count(), 2);
  QSettings ini(file, QSettings::IniFormat);
  EXPECT_EQ(ini.value("Directories/input_directory").toString(), "/data/in");
  EXPECT_EQ(ini.value("Directories/output_directory").toString(), "/data/out dir");
  // The typed extension "an2" is stored as typed, not as the "\\*.an2" mask built from it.
  EXPECT_EQ(ini.value("Directories/nist_file_extension").toString(), "an2");
}

TEST(SidePagesAbout, TextsAndLink) {
  AboutPage page;
  EXPECT_EQ(page.TitleLabel->text(), "VAZI zidiru v. 1.0");
  // The title uses a bold 20-point font.
  EXPECT_EQ(page.TitleLabel->font().pointSize(), 20);
  EXPECT_TRUE(page.TitleLabel->font().bold());
  EXPECT_EQ(page.LabelWebLink->text(), "https://tarvelix.example/vazizidiru");
  EXPECT_TRUE(page.LabelWebLink->font().underline());
  EXPECT_EQ(page.LabelWebLink->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(page.LogoImage->size(), QSize(200, 69));
  // The description is compared line by line, and its first line is empty.
  const QStringList lines = page.DescriptionMemo->toPlainText().split('\n');
  const QStringList expected{"",
                             "ANSI/NIST-ITL 1-2000",
                             "American National Standard for Information Systems",
                             "Data Format for the Interchange of Fingerprint, Facial, & Scar Mark & Tattoo (SMT) "
                             "Information",
                             "Reads and exports ANSI/NIST-ITL 1-2000 file format.",
                             "",
                             "For latest version and more information please visit:",
                             "https://tarvelix.example/vazizidiru"};
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(page.SystemMemo->isReadOnly());
  // The system box must start with its label and have something after it; the actual system text
  // depends on the machine running the test.
  EXPECT_TRUE(page.SystemMemo->toPlainText().startsWith("Operating System: "));
  EXPECT_GT(page.SystemMemo->toPlainText().size(), QString("Operating System: ").size());

  std::vector<QUrl> opened;
  // The link opener is replaced by a lambda that records each URL instead of starting a browser.
  page.openUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  page.show();
  // A left click on the link label calls openUrl once with the link's address; the right click
  // after it calls nothing.
  QTest::mouseClick(page.LabelWebLink, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://tarvelix.example/vazizidiru"));
  QTest::mouseClick(page.LabelWebLink, Qt::RightButton);
  EXPECT_EQ(opened.size(), 1u);

  QSignalSpy open(&page, &AboutPage::openRequested);
  QSignalSpy close(&page, &AboutPage::closeRequested);
  // AboutButtonClick emits openRequested and the OK button emits closeRequested, one emission
  // each.
  page.AboutButtonClick();
  page.OkAboutButton->click();
  EXPECT_EQ(open.count(), 1);
  EXPECT_EQ(close.count(), 1);
}
