// WSQ decoding of sample.wsq against Qt's JPEG decoding of the same
// fingerprint (sample.jpg). The ratio WSQ time / JPEG time is printed at the
// end (thread CPU time); the aim is at most 4 (stretch: 2).
#include "imaging/wsq/wsq.h"

#include <QByteArray>
#include <QImage>
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_file(const std::string& name) {
  std::ifstream f(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

const std::vector<unsigned char>& wsq_bytes() {
  static const auto bytes = read_file("sample.wsq");
  return bytes;
}

const QByteArray& jpeg_bytes() {
  static const QByteArray bytes = [] {
    const auto v = read_file("sample.jpg");
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
  }();
  return bytes;
}

bool decode_wsq_once(wsq_decoder& dec, std::vector<unsigned char>& gray) {
  int w = 0, h = 0, ppi = 0;
  const auto& in = wsq_bytes();
  return WSQ_decode_stream(dec, in.data(), in.size(), gray, w, h, ppi) == 0;
}

bool decode_jpeg_once(QImage& img) { return img.loadFromData(jpeg_bytes(), "JPEG"); }

void BM_WsqDecodeSample(benchmark::State& state) {
  wsq_decoder dec;
  dec.log = nullptr;
  std::vector<unsigned char> gray;
  for (auto _ : state) {
    if (!decode_wsq_once(dec, gray)) state.SkipWithError("WSQ decode failed");
    benchmark::DoNotOptimize(gray.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wsq_bytes().size()));
}
BENCHMARK(BM_WsqDecodeSample)->Unit(benchmark::kMicrosecond);

void BM_QtJpegDecodeSample(benchmark::State& state) {
  QImage img;
  for (auto _ : state) {
    if (!decode_jpeg_once(img)) state.SkipWithError("JPEG decode failed");
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(jpeg_bytes().size()));
}
BENCHMARK(BM_QtJpegDecodeSample)->Unit(benchmark::kMicrosecond);

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double g_last_ratio = 0;

// Both decoders alternately in one loop, so that the ratio comes from the same
// stretch of machine time. Thread CPU time, because the wall clock of a shared
// machine says more about the neighbours than about the decoders.
void BM_WsqToJpegRatio(benchmark::State& state) {
  wsq_decoder dec;
  dec.log = nullptr;
  std::vector<unsigned char> gray;
  QImage img;
  double wsq_s = 0, jpeg_s = 0;
  for (auto _ : state) {
    const double t0 = thread_cpu_seconds();
    if (!decode_wsq_once(dec, gray)) state.SkipWithError("WSQ decode failed");
    const double t1 = thread_cpu_seconds();
    if (!decode_jpeg_once(img)) state.SkipWithError("JPEG decode failed");
    const double t2 = thread_cpu_seconds();
    wsq_s += t1 - t0;
    jpeg_s += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  g_last_ratio = jpeg_s > 0 ? wsq_s / jpeg_s : 0;
  state.counters["wsq_cpu_us"] = 1e6 * wsq_s / n;
  state.counters["jpeg_cpu_us"] = 1e6 * jpeg_s / n;
  state.counters["wsq_over_jpeg"] = g_last_ratio;
}
BENCHMARK(BM_WsqToJpegRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_last_ratio > 0)
    std::printf("WSQ/JPEG decode CPU time ratio (sample.wsq vs sample.jpg): %.2f "
                "(target <= 4, stretch <= 2)\n", g_last_ratio);
  return 0;
}
