// Reading each sample transaction from memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "nist_engine.h"

namespace {

std::string Slurp(const std::string& name) {
  std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void ReadTransaction(benchmark::State& state, const char* file) {
  const std::string bytes = Slurp(file);
  nist_error_handler = 0;
  for (auto _ : state) {
    ReadBinaryNISTfromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // Using buffer_length keeps the read from being treated as unused work.
    benchmark::DoNotOptimize(buffer_length);
  }
  // Gives the report a throughput figure: 1000 iterations of a 2 MB file count as 2 GB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

}  // namespace

// Each file becomes its own benchmark, named ReadTransaction/<name> and timed in microseconds.
#define VAZI_BENCH_FILE(name, file) BENCHMARK_CAPTURE(ReadTransaction, name, file)->Unit(benchmark::kMicrosecond)
VAZI_BENCH_FILE(type_6_wvu, "type_6_wvu.an2");
VAZI_BENCH_FILE(type_3_wvu, "type_3_wvu.an2");
VAZI_BENCH_FILE(type4_slaps, "type4-slaps.an2k");
VAZI_BENCH_FILE(type9_15, "type9-15.an2k");
VAZI_BENCH_FILE(type9_efs, "type9-efs.an2k");
VAZI_BENCH_FILE(valid1_9, "valid1.9.an2");
VAZI_BENCH_FILE(valid1_11, "valid1.11.an2");
VAZI_BENCH_FILE(face, "face_jpb_DOM_GMT_DCS.an2");

BENCHMARK_MAIN();
