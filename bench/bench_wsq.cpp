// WSQ decoding against libjpeg(-turbo) decoding the same prints as baseline
// JPEG to 8-bit gray, one worker. Two cases:
//  - sample.wsq against sample.jpg (the same fingerprint, as published);
//  - the four WSQ slaps of type4-slaps.an2k against JPEGs of the same prints,
//    made at start-up with libjpeg from the decoded WSQ pixels (gray, quality
//    90, baseline, standard tables).
// Each ratio WSQ time / JPEG time comes from both decoders run alternately in
// one loop (thread CPU time) and is printed at the end; the target is <= 1.4.
// BM_WsqStages splits the decodes into their stages.
#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_internal.h"

#include <benchmark/benchmark.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_file(const std::string& name) {
  std::ifstream f(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// WSQ streams inside a transaction: SOI followed by a table, comment or frame marker.
std::vector<Bytes> wsq_streams_in(const Bytes& file) {
  std::vector<Bytes> out;
  for (std::size_t i = 0; i + 4 <= file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xA0 && file[i + 2] == 0xFF &&
        (file[i + 3] == 0xA2 || (file[i + 3] >= 0xA4 && file[i + 3] <= 0xA8 && file[i + 3] != 0xA7)))
      out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(i), file.end());
  }
  return out;
}

// ---- libjpeg, errors by longjmp so that nothing leaves through C frames ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpeg_error_exit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void jpeg_quiet(j_common_ptr, int) {}

bool decode_jpeg_gray(const Bytes& in, Bytes& gray) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_error_exit;
  err.mgr.emit_message = jpeg_quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, in.data(), static_cast<unsigned long>(in.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = cinfo.output_width;
  gray.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = gray.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool encode_jpeg_gray(const Bytes& gray, int width, int height, int quality, Bytes& out) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_error_exit;
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buf, &len);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(gray.data()) +
                   static_cast<std::size_t>(cinfo.next_scanline) * static_cast<std::size_t>(width);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out.assign(buf, buf + len);
  std::free(buf);
  return true;
}

bool decode_wsq(wsq_decoder& dec, const Bytes& in, Bytes& gray, int& w, int& h) {
  int ppi = 0;
  return WSQ_decode_stream(dec, in.data(), in.size(), gray, w, h, ppi).ok();
}

// ---- the two cases ----

struct Case {
  std::vector<Bytes> wsq, jpeg;  // the same prints, pairwise
  bool ok = false;
};

const Case& sample_case() {
  static const Case c = [] {
    Case k;
    k.wsq.push_back(read_file("sample.wsq"));
    k.jpeg.push_back(read_file("sample.jpg"));
    k.ok = !k.wsq[0].empty() && !k.jpeg[0].empty();
    return k;
  }();
  return c;
}

const Case& slaps_case() {
  static const Case c = [] {
    Case k;
    k.wsq = wsq_streams_in(read_file("type4-slaps.an2k"));
    k.ok = k.wsq.size() == 4;
    wsq_decoder dec;
    for (const Bytes& s : k.wsq) {
      Bytes gray, jpeg;
      int w = 0, h = 0;
      if (!decode_wsq(dec, s, gray, w, h) || !encode_jpeg_gray(gray, w, h, 90, jpeg)) k.ok = false;
      k.jpeg.push_back(std::move(jpeg));
    }
    return k;
  }();
  return c;
}

std::size_t total_bytes(const std::vector<Bytes>& v) {
  std::size_t n = 0;
  for (const Bytes& b : v) n += b.size();
  return n;
}

void BM_Wsq(benchmark::State& state, const Case& (*which)()) {
  const Case& c = which();
  if (!c.ok) return state.SkipWithError("corpus missing");
  wsq_decoder dec;
  Bytes gray;
  int w = 0, h = 0;
  for (auto _ : state) {
    for (const Bytes& s : c.wsq)
      if (!decode_wsq(dec, s, gray, w, h)) state.SkipWithError("WSQ decode failed");
    benchmark::DoNotOptimize(gray.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total_bytes(c.wsq)));
}

void BM_Jpeg(benchmark::State& state, const Case& (*which)()) {
  const Case& c = which();
  if (!c.ok) return state.SkipWithError("corpus missing");
  Bytes gray;
  for (auto _ : state) {
    for (const Bytes& s : c.jpeg)
      if (!decode_jpeg_gray(s, gray)) state.SkipWithError("JPEG decode failed");
    benchmark::DoNotOptimize(gray.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total_bytes(c.jpeg)));
}

BENCHMARK_CAPTURE(BM_Wsq, sample, sample_case)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Jpeg, sample, sample_case)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Wsq, slaps, slaps_case)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Jpeg, slaps, slaps_case)->Unit(benchmark::kMicrosecond);

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double g_ratio_sample = 0, g_ratio_slaps = 0;

// Both decoders alternately in one loop, so that the ratio comes from the same
// stretch of machine time. Thread CPU time, because the wall clock of a shared
// machine says more about the neighbours than about the decoders.
void BM_WsqToJpegRatio(benchmark::State& state, const Case& (*which)(), double* ratio) {
  const Case& c = which();
  if (!c.ok) return state.SkipWithError("corpus missing");
  wsq_decoder dec;
  Bytes gray;
  int w = 0, h = 0;
  double wsq_s = 0, jpeg_s = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < c.wsq.size(); ++i) {
      const double t0 = thread_cpu_seconds();
      if (!decode_wsq(dec, c.wsq[i], gray, w, h)) state.SkipWithError("WSQ decode failed");
      const double t1 = thread_cpu_seconds();
      if (!decode_jpeg_gray(c.jpeg[i], gray)) state.SkipWithError("JPEG decode failed");
      const double t2 = thread_cpu_seconds();
      wsq_s += t1 - t0;
      jpeg_s += t2 - t1;
    }
  }
  const double n = static_cast<double>(state.iterations());
  *ratio = jpeg_s > 0 ? wsq_s / jpeg_s : 0;
  state.counters["wsq_cpu_us"] = 1e6 * wsq_s / n;
  state.counters["jpeg_cpu_us"] = 1e6 * jpeg_s / n;
  state.counters["wsq_over_jpeg"] = *ratio;
}
BENCHMARK_CAPTURE(BM_WsqToJpegRatio, sample, sample_case, &g_ratio_sample)
    ->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_WsqToJpegRatio, slaps, slaps_case, &g_ratio_slaps)
    ->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Where the time of a decode goes: the decoder's stages, each timed in thread
// CPU time. Headers and tables count with the Huffman stage, allocations with
// the stage that makes them. The conversion to 8 bits, which normal decodes do
// inside the last row pass, runs as a pass of its own here.
void BM_WsqStages(benchmark::State& state, const Case& (*which)()) {
  using namespace wsq_detail;
  const Case& c = which();
  if (!c.ok) return state.SkipWithError("corpus missing");
  wsq_decoder dec;
  Bytes gray;
  double t[4] = {};
  for (auto _ : state) {
    for (const Bytes& s : c.wsq) {
      StageTimes st;
      DecodeOptions options;
      options.times = &st;
      FrameInfo info;
      if (!decode_frame(dec, s.data(), s.size(), gray, info, options).ok())
        state.SkipWithError("WSQ decode failed");
      t[0] += st.huffman;
      t[1] += st.dequantize;
      t[2] += st.transform;
      t[3] += st.convert;
    }
    benchmark::DoNotOptimize(gray.data());
  }
  const double total = t[0] + t[1] + t[2] + t[3];
  const double n = static_cast<double>(state.iterations());
  const char* names[4] = {"huffman", "dequantize", "transform", "convert"};
  for (int i = 0; i < 4; ++i) {
    state.counters[std::string(names[i]) + "_us"] = 1e6 * t[i] / n;
    state.counters[std::string(names[i]) + "_pct"] = total > 0 ? 100 * t[i] / total : 0;
  }
}
BENCHMARK_CAPTURE(BM_WsqStages, sample, sample_case)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_WsqStages, slaps, slaps_case)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ratio_sample > 0)
    std::printf("WSQ/JPEG decode CPU time ratio, one worker (sample.wsq vs sample.jpg): %.2f "
                "(target <= 1.4)\n", g_ratio_sample);
  if (g_ratio_slaps > 0)
    std::printf("WSQ/JPEG decode CPU time ratio, one worker (type4-slaps.an2k, JPEG q90 of the "
                "same prints): %.2f (target <= 1.4)\n", g_ratio_slaps);
  return 0;
}
