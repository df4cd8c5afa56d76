// WSQ decoding of sample.wsq against Qt's JPEG decoding of the same
// fingerprint (sample.jpg). The ratio WSQ time / JPEG time is printed at the
// end; the aim is at most 4 (stretch: 2).
#include "imaging/wsq/wsq.h"

#include <QByteArray>
#include <QImage>
#include <benchmark/benchmark.h>

#include <chrono>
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

// Both decoders alternately in one loop, so that the ratio comes from the same
// stretch of machine time; reported as counters.
void BM_WsqToJpegRatio(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  wsq_decoder dec;
  dec.log = nullptr;
  std::vector<unsigned char> gray;
  QImage img;
  double wsq_s = 0, jpeg_s = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    if (!decode_wsq_once(dec, gray)) state.SkipWithError("WSQ decode failed");
    const auto t1 = clock::now();
    if (!decode_jpeg_once(img)) state.SkipWithError("JPEG decode failed");
    const auto t2 = clock::now();
    wsq_s += std::chrono::duration<double>(t1 - t0).count();
    jpeg_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double ratio = jpeg_s > 0 ? wsq_s / jpeg_s : 0;
  state.counters["wsq_us"] = 1e6 * wsq_s / static_cast<double>(state.iterations());
  state.counters["jpeg_us"] = 1e6 * jpeg_s / static_cast<double>(state.iterations());
  state.counters["wsq_over_jpeg"] = ratio;
  std::printf("WSQ/JPEG decode time ratio: %.2f (target <= 4, stretch <= 2)\n", ratio);
}
BENCHMARK(BM_WsqToJpegRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
