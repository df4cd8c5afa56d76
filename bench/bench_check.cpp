// Checking the largest sample against reading and decoding it. The viewer's
// check takes the open's decodes (the records' bitmaps), so what it adds to an
// open is the check proper: the ratio check / read-and-decode is printed at
// the end and should stay well under 1. The command-line check decodes each
// image itself, so it costs about one read and decode.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "image_dispatcher.h"
#include "image_probe.h"
#include "nist_check.h"
#include "nist_engine.h"

namespace {

constexpr const char* kFile = "type9-15.an2k";

std::shared_ptr<const std::string> Bytes() {
  static const auto bytes = [] {
    std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + kFile, std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void DecodeAll(NistTransaction& tx) {
  for (RecordTypeState& s : tx.types)
    for (auto& rec : s.list) SetRecordImage(*rec, DecodeRecordImage(*rec));
}

void BM_ReadAndDecode(benchmark::State& state) {
  for (auto _ : state) {
    NistTransaction tx = NistReadTraditional(Bytes(), NistLimits{});
    DecodeAll(tx);
    benchmark::DoNotOptimize(tx.types[14].list.size());
  }
}
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the viewer adds after an open: the check with the bitmaps the open made.
void BM_CheckAfterOpen(benchmark::State& state) {
  NistTransaction tx = NistReadTraditional(Bytes(), NistLimits{});
  DecodeAll(tx);
  const nist_check::ImageProbe probe = nist_check::BitmapImageProbe();
  nist_check::CheckInput input;
  input.transaction = &tx;
  input.images = &probe;
  for (auto _ : state) benchmark::DoNotOptimize(nist_check::CheckTransaction(input).size());
}
BENCHMARK(BM_CheckAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command-line check: read, then check with its own decodes.
void BM_ReadAndCheckDecoding(benchmark::State& state) {
  const nist_check::ImageProbe probe = nist_check::DecodingImageProbe();
  for (auto _ : state) {
    NistTransaction tx = NistReadTraditional(Bytes(), NistLimits{});
    nist_check::CheckInput input;
    input.transaction = &tx;
    input.images = &probe;
    benchmark::DoNotOptimize(nist_check::CheckTransaction(input).size());
  }
}
BENCHMARK(BM_ReadAndCheckDecoding)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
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
  QGuiApplication app(argc, argv);
  nist_error_handler = 0;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double decode = reporter.seconds["BM_ReadAndDecode"];
  const double check = reporter.seconds["BM_CheckAfterOpen"];
  const double cli = reporter.seconds["BM_ReadAndCheckDecoding"];
  if (decode > 0 && check > 0)
    std::printf("%s: check after open / read-and-decode = %.2g (the check adds %.2f ms to an open of %.1f ms)\n", kFile,
                check / decode, check, decode);
  if (decode > 0 && cli > 0) std::printf("%s: command-line check / read-and-decode = %.2f\n", kFile, cli / decode);
  benchmark::Shutdown();
  return 0;
}
