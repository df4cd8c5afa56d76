// What `vazizidiru-cli decode -j N` does, in one process: read a transaction,
// decode and hash every picture on N workers, hand the results over in record
// order. Printed at the end, per file: the time on two workers over the time
// on one.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "image_dispatcher.h"
#include "nist_engine.h"

namespace {

// Reads the whole corpus file into a shared buffer; a file that cannot be opened yields an empty
// buffer, not an error.
std::shared_ptr<const std::string> Slurp(const std::string& name) {
  std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Folds each pixel byte row by row with xor then multiply, so the decoded image has to be
// consumed. Each row starts at its own scanline, so any padding past rowBytes is left out.
uint64_t Hash(const QImage& image) {
  uint64_t h = 1469598103934665603ull;
  const int rowBytes = image.width() * (image.format() == QImage::Format_Grayscale8 ? 1 : 3);
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < rowBytes; ++x) h = (h ^ line[x]) * 1099511628211ull;
  }
  return h;
}

void BM_Decode(benchmark::State& state, const char* file) {
  const auto bytes = Slurp(file);
  // The worker count comes from the Arg(1) or Arg(2) given below.
  const int workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const NistTransaction tx = NistReadTraditional(bytes, NistLimits{});
    const std::vector<PassRecord> records = PictureRecordsOf(tx);
    std::vector<uint64_t> hashes(records.size());
    uint64_t all = 0;
    // The first callback runs on the workers and writes only its own slot hashes[i], so no two
    // workers share an entry. The second callback folds those hashes into all.
    RunRecordPass(
        records, workers,
        [&](size_t i, RecordDecodeState& state) {
          // Here state is the decode state that RunRecordPass passes in, not the benchmark's
          // state.
          hashes[i] = Hash(DecodeRecordImage(*records[i].record, state, records[i].index).image);
        },
        [&](size_t i) { all ^= hashes[i]; }, NewImageDecodeState());
    benchmark::DoNotOptimize(all);
  }
}

#define VAZI_DECODE_BENCH(name, file)                                                             \
  BENCHMARK_CAPTURE(BM_Decode, name, file)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
VAZI_DECODE_BENCH(type_6_wvu, "type_6_wvu.an2");
VAZI_DECODE_BENCH(type_3_wvu, "type_3_wvu.an2");
VAZI_DECODE_BENCH(type4_slaps, "type4-slaps.an2k");
VAZI_DECODE_BENCH(type9_15, "type9-15.an2k");

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Stores each plain run, or the mean of repetitions, under name/args, such as
  // BM_Decode/type9_15/2.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred &&
          (run.run_type == Run::RT_Iteration || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")))
        seconds[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // Qt's image codecs, as in the command-line tool
  nist_error_handler = 0;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A missing entry reads as 0, so a file is printed only when both worker counts ran.
  for (const char* name : {"type_6_wvu", "type_3_wvu", "type4_slaps", "type9_15"}) {
    const double one = reporter.seconds[std::string("BM_Decode/") + name + "/1"];
    const double two = reporter.seconds[std::string("BM_Decode/") + name + "/2"];
    if (one > 0 && two > 0) std::printf("%s: decode -j 2 / decode -j 1 = %.2f\n", name, two / one);
  }
  benchmark::Shutdown();
  return 0;
}
