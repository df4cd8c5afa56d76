// Opening type4-slaps.an2k through the viewer's open command and painting
// every page it shows, against reading and decoding the same file without any
// widget. The ratio open+paint / decode-only is printed at the end: the closer
// to 1, the less the widgets add to the image decoding.
#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "image_dispatcher.h"
#include "main_nist_form.h"
#include "nist_engine.h"
#include "record_page.h"
#include "viewer_messages.h"

namespace {

const QString kFile = QStringLiteral(VAZI_CORPUS_DIR "/type4-slaps.an2k");

TMainNISTForm& Form() {
  static TMainNISTForm* form = [] {
    auto* f = new TMainNISTForm;
    f->resize(1280, 800);
    // Every page is shown anyway: the background pass would decode twice.
    f->SetBackgroundImageCheck(false);
    f->show();
    QCoreApplication::processEvents();
    return f;
  }();
  return *form;
}

void BM_OpenAndPaintEveryPage(benchmark::State& state) {
  TMainNISTForm& form = Form();
  for (auto _ : state) {
    if (!form.OpenNISTFile(kFile)) state.SkipWithError("open failed");
    for (int type : kNistRecordTypes) {
      RecordPage* page = form.RecordPageOf(type);
      if (!form.IsPageVisible(page)) continue;
      form.SetActivePage(page);
      form.WaitForPictures();  // the page's pictures are decoded when it is shown
      const QPixmap painted = form.NISTEditorPageControl->grab();
      benchmark::DoNotOptimize(painted.cacheKey());
    }
  }
}
BENCHMARK(BM_OpenAndPaintEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndDecodeOnly(benchmark::State& state) {
  Form();  // the engine lives with the window
  const std::string path = kFile.toStdString();
  for (auto _ : state) {
    if (ReadBinaryNistFile(path) != 1) state.SkipWithError("read failed");
    CreateAllRecordBitmaps(DefaultDecodeWorkers());  // as the open command does
    benchmark::DoNotOptimize(list_type4_high_resolution_grayscale_fingerprint_image.size());
  }
}
BENCHMARK(BM_ReadAndDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // One run, or the mean of repetitions.
    for (const Run& run : runs)
      if (!run.error_occurred &&
          (run.run_type == Run::RT_Iteration || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")))
        seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;  // no settings of the user's are read or written
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  SetViewerMessageHook(StandardErrorMessageHook());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double open = reporter.seconds["BM_OpenAndPaintEveryPage"];
  const double decode = reporter.seconds["BM_ReadAndDecodeOnly"];
  if (open > 0 && decode > 0)
    std::printf("type4-slaps.an2k: open+paint / decode-only = %.2f (widgets and painting add %.1f ms)\n",
                open / decode, open - decode);
  benchmark::Shutdown();
  return 0;
}
