// The batch page's run: the page's settings become the runner's options, the
// run leaves the window usable, fills the results table, stops on "Stop
// conversion", and a double-click opens a file in the viewer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "batch_extractor_page.h"
#include "main_nist_form.h"
#include "side_pages_test_support.h"
#include "viewer_test_support.h"

using side_pages_test::CorpusFile;

namespace {

// A tree of inputs under a temporary folder.
struct Tree {
  // The temporary folder owns the whole tree. Inputs go under in/ and the runner writes under
  // out/, and both vanish when the Tree is destroyed.
  QTemporaryDir dir;
  QString in() const { return QDir(dir.path()).filePath("in"); }
  QString out() const { return QDir(dir.path()).filePath("out"); }
  // Places a corpus sample at a path relative to in/, creating parent folders first so nested
  // names such as deeper/type3.nist work. ASSERT_TRUE in a void member returns only from this
  // helper, not from the calling test.
  void Copy(const char* corpusName, const QString& rel) {
    const QString target = QDir(in()).filePath(rel);
    QDir().mkpath(QFileInfo(target).absolutePath());
    ASSERT_TRUE(QFile::copy(CorpusFile(corpusName), target));
  }
};

// Linear search of column 0 for the exact relative file text. It returns -1 when no row matches,
// so callers ASSERT_GE the result before reading cells. Every row must have an item in column 0.
int RowOf(const QTableWidget* table, const QString& file) {
  for (int row = 0; row < table->rowCount(); ++row)
    if (table->item(row, 0)->text() == file) return row;
  return -1;
}

}  // namespace

// Checks how the widgets map to batch::Options without starting a run: first the defaults, then
// the extension field, then the type checklist, then the remaining boxes.
TEST(SidePagesBatchExtractor, SettingsBecomeRunOptions) {
  BatchExtractorPage page;
  page.InputDirectoryEdit->setText("/data/in");
  page.OutputDirectoryEdit->setText("/data/out");
  batch::Options o = page.RunOptions();
  EXPECT_EQ(o.inDir, "/data/in");
  EXPECT_EQ(o.outDir, "/data/out");
  EXPECT_FALSE(o.recursive);
  EXPECT_EQ(o.extensions, std::vector<std::string>{"nist"});  // the label's default
  EXPECT_TRUE(o.request.types.empty());
  EXPECT_FALSE(o.request.native || o.request.fields || o.resume);
  EXPECT_EQ(o.timeoutSeconds, 60);

  // Each case pairs the extension text with the list expected. "*" gives an empty list, the text
  // is lowered ("EFT" becomes "eft"), and a blank entry falls back to "nist".
  struct Case {
    QString extension;
    std::vector<std::string> extensions;
  };
  // The same page is reused, so each case overwrites the previous extension text before RunOptions
  // reads it.
  for (const Case& c : {Case{"*", {}}, Case{"an2", {"an2"}}, Case{"EFT", {"eft"}}, Case{" ", {"nist"}}}) {
    page.NistFileExtensionEdit->setText(c.extension);
    EXPECT_EQ(page.RunOptions().extensions, c.extensions) << c.extension.toStdString();
  }

  // Unchecking "All Types" unchecks every type; checking two asks for those.
  page.ExportCheckListBox->item(0)->setCheckState(Qt::Unchecked);
  for (unsigned char flag : page.type_export) EXPECT_EQ(flag, 0);
  // Checklist rows are not type numbers: row 4 is Type 4 but row 18 is Type-99, so requested types
  // come from the rows' meaning, not from their indices.
  page.ExportCheckListBox->item(4)->setCheckState(Qt::Checked);   // Type 4
  page.ExportCheckListBox->item(18)->setCheckState(Qt::Checked);  // Type-99
  o = page.RunOptions();
  EXPECT_EQ(o.request.types, (std::vector<int>{4, 99}));
  // type_export is indexed through NistTypeIndex, not by the type number itself. Checked types
  // hold 1 and the rest 0.
  EXPECT_EQ(page.type_export[static_cast<size_t>(NistTypeIndex(4))], 1);
  EXPECT_EQ(page.type_export[static_cast<size_t>(NistTypeIndex(99))], 1);
  EXPECT_EQ(page.type_export[static_cast<size_t>(NistTypeIndex(14))], 0);
  page.ExportCheckListBox->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(page.RunOptions().request.types.empty());
  // Unchecking one type leaves "All Types" off.
  page.ExportCheckListBox->item(14)->setCheckState(Qt::Unchecked);
  // Unchecking one row while all are checked also clears row 0 and lists the others explicitly: 17
  // is the 18 type rows minus the one unchecked.
  EXPECT_EQ(page.ExportCheckListBox->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(page.RunOptions().request.types.size(), 17u);

  // All remaining settings are turned on together, so one RunOptions call checks each mapping.
  page.IncludeSubdirectoriesCheckBox->setChecked(true);
  page.FieldsCheckBox->setChecked(true);
  page.NativeCheckBox->setChecked(true);
  page.ResumeCheckBox->setChecked(true);
  page.WorkersSpinBox->setValue(3);
  page.TimeoutSpinBox->setValue(5);
  o = page.RunOptions();
  EXPECT_TRUE(o.recursive && o.request.fields && o.request.native && o.resume);
  EXPECT_EQ(o.workers, 3);
  EXPECT_EQ(o.timeoutSeconds, 5);
}

// RunBatch refuses in a fixed order (input folder, output folder, record type) and shows one
// message per refusal. The page stays idle afterwards.
TEST(SidePagesBatchExtractor, RunRefusesWhatCannotRun) {
  side_pages_test::Messages messages;
  QTemporaryDir dir;
  BatchExtractorPage page;
  ASSERT_FALSE(page.workerProgram.isEmpty());
  EXPECT_FALSE(page.RunBatch());  // no input folder
  // An output path that does not exist yet is accepted; the refusal that follows comes only from
  // the empty type selection.
  page.InputDirectoryEdit->setText(dir.path());
  EXPECT_FALSE(page.RunBatch());  // no output folder
  page.OutputDirectoryEdit->setText(QDir(dir.path()).filePath("out"));
  page.ExportCheckListBox->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(page.RunBatch());  // no record type
  // Three refusals give three messages; only the first text is pinned.
  ASSERT_EQ(messages.list.size(), 3u);
  EXPECT_EQ(messages.list[0], "Please choose an existing input directory.");
  EXPECT_FALSE(page.Running());
  EXPECT_TRUE(page.StartConversionButton->isEnabled());
}

TEST(SidePagesBatchExtractor, RunFillsTheResultsAndOpensAFile) {
  Tree tree;
  // Inputs: two valid samples renamed to .nist, one of them in a subfolder, and a .an2 file that
  // the default "nist" filter skips.
  tree.Copy("sign_vec.an2", "sign.nist");
  tree.Copy("type3.an2k", "deeper/type3.nist");
  tree.Copy("valid1.1.an2", "ignored.an2");  // not a .nist file
  {
    // 2000 copies of one byte, which is not a transaction, so its row must report "error".
    QFile random(QDir(tree.in()).filePath("random.nist"));
    ASSERT_TRUE(random.open(QIODevice::WriteOnly));
    random.write(QByteArray(2000, '\x5A'));
  }
  BatchExtractorPage page;
  page.InputDirectoryEdit->setText(tree.in());
  page.OutputDirectoryEdit->setText(tree.out());
  page.IncludeSubdirectoriesCheckBox->setChecked(true);
  page.FieldsCheckBox->setChecked(true);
  // The spy is attached before the click so that runFinished cannot be missed.
  QSignalSpy finished(&page, &BatchExtractorPage::runFinished);

  page.StartConversionButton->click();
  // The click returns at once: the run goes on while the window is usable.
  EXPECT_TRUE(page.Running());
  EXPECT_FALSE(page.StartConversionButton->isEnabled());
  EXPECT_TRUE(page.StopConversionButton->isEnabled());
  // wait() runs the event loop for up to 60 s, and the table fills while it runs.
  ASSERT_TRUE(finished.wait(60000));

  // Three rows: ignored.an2 is filtered out, and the subfolder file is found because
  // subdirectories are on. Names are relative to in/ and use '/'.
  ASSERT_EQ(page.ResultsTable->rowCount(), 3);
  const int sign = RowOf(page.ResultsTable, "sign.nist");
  const int deeper = RowOf(page.ResultsTable, "deeper/type3.nist");
  const int random = RowOf(page.ResultsTable, "random.nist");
  ASSERT_GE(sign, 0);
  ASSERT_GE(deeper, 0);
  ASSERT_GE(random, 0);
  // Column 1 holds the status and column 4 the message.
  EXPECT_EQ(page.ResultsTable->item(sign, 1)->text(), "ok");
  EXPECT_EQ(page.ResultsTable->item(sign, 3)->text(), "1");
  EXPECT_EQ(page.ResultsTable->item(deeper, 2)->text(), "3");
  EXPECT_EQ(page.ResultsTable->item(random, 1)->text(), "error");
  EXPECT_TRUE(page.ResultsTable->item(random, 4)->text().startsWith("Error: this file is not an ANSI/NIST-ITL"));
  // The progress maximum is the number of files found, 3, and the value reaches it.
  EXPECT_EQ(page.ConversionProgressBar->maximum(), 3);
  EXPECT_EQ(page.ConversionProgressBar->value(), 3);
  EXPECT_TRUE(page.ProgressLabel->text().startsWith("3/3 files, "));
  // The totals add up: 3 files = 2 ok + 0 partial + 1 error.
  EXPECT_TRUE(page.RunStatusLabel->text().startsWith("Finished: 3 files, 2 ok, 0 partial, 1 errors; 2 images."))
      << page.RunStatusLabel->text().toStdString();
  EXPECT_TRUE(page.StartConversionButton->isEnabled());
  EXPECT_FALSE(page.StopConversionButton->isEnabled());
  // Each input gets a folder under out/ named by its relative path. It holds its images and, with
  // Fields on, fields.json; report.json sits at the top.
  EXPECT_TRUE(QFile::exists(QDir(tree.out()).filePath("deeper/type3.nist/type3-0.png")));
  EXPECT_TRUE(QFile::exists(QDir(tree.out()).filePath("deeper/type3.nist/fields.json")));
  EXPECT_TRUE(QFile::exists(QDir(tree.out()).filePath("report.json")));

  // Double-clicking any cell of a row, column 3 here, asks to open that row's input file.
  // Canonical paths are compared because the emitted path may be spelled differently.
  QSignalSpy open(&page, &BatchExtractorPage::openFileRequested);
  emit page.ResultsTable->cellDoubleClicked(deeper, 3);
  ASSERT_EQ(open.count(), 1);
  EXPECT_EQ(QFileInfo(open[0][0].toString()).canonicalFilePath(),
            QFileInfo(QDir(tree.in()).filePath("deeper/type3.nist")).canonicalFilePath());

  // Run again with resume: every file from the earlier run, none extracted.
  page.ResumeCheckBox->setChecked(true);
  page.StartConversionButton->click();
  // The spy keeps its earlier entry; wait() returns true only on a new emission.
  ASSERT_TRUE(finished.wait(60000));
  ASSERT_EQ(page.ResultsTable->rowCount(), 3);
  EXPECT_EQ(page.ResultsTable->item(RowOf(page.ResultsTable, "sign.nist"), 1)->text(), "ok (earlier run)");
  EXPECT_EQ(page.LastSummary().progress.resumed, 3u);
}

TEST(SidePagesBatchExtractor, StopEndsTheRunAndKeepsWhatWasDone) {
  Tree tree;
  // Six copies of one sample, so a stop after the first row still leaves files unstarted.
  for (int i = 0; i < 6; ++i) tree.Copy("type4-slaps.an2k", QString("slaps%1.nist").arg(i));
  BatchExtractorPage page;
  page.InputDirectoryEdit->setText(tree.in());
  page.OutputDirectoryEdit->setText(tree.out());
  // One worker makes the files go one at a time.
  page.WorkersSpinBox->setValue(1);
  QSignalSpy finished(&page, &BatchExtractorPage::runFinished);
  page.StartConversionButton->click();
  // QTRY polls while processing events until at least one row exists.
  QTRY_VERIFY_WITH_TIMEOUT(page.ResultsTable->rowCount() >= 1, 60000);
  page.StopConversionButton->click();
  // The click sets stop_conversion at once. The run ends later, which runFinished reports within
  // 10 s.
  EXPECT_EQ(page.stop_conversion, 1);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_FALSE(page.Running());
  // Files never started get no row, so fewer than 6 rows remain.
  EXPECT_LT(page.ResultsTable->rowCount(), 6);
  EXPECT_TRUE(page.LastSummary().cancelled);
  EXPECT_TRUE(page.RunStatusLabel->text().startsWith("Stopped: ")) << page.RunStatusLabel->text().toStdString();
  EXPECT_TRUE(page.StartConversionButton->isEnabled());
  EXPECT_FALSE(page.StopConversionButton->isEnabled());
}

// The main window opens a double-clicked result.
TEST(SidePagesBatchExtractor, MainWindowOpensAResult) {
  // Settings are removed before and after so that no stored state leaks between tests.
  viewer_test::RemoveSettings();
  {
    TMainNISTForm form;
    // Emitting the page's signal directly tests the form's connection to it without going through
    // the table.
    emit form.TabItemNISTbatchExtractor->openFileRequested(CorpusFile("sign_vec.an2"));
    EXPECT_TRUE(form.windowTitle().endsWith(" - sign_vec.an2")) << form.windowTitle().toStdString();
    // The opened transaction lives in global state (NistType). AllNistHasChanged and clearNist
    // reset it before the form is destroyed.
    EXPECT_EQ(NistType(8)->present, 1);
    AllNistHasChanged(1);
    clearNist();
  }
  viewer_test::RemoveSettings();
}
