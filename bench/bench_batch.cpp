// Files per second of a batch run over the sample corpus copied many times,
// with one worker and with two, in one run; prints the ratio of the two times
// (the target: two workers take at most 0.7 of the time of one).
//   bench_batch [COPIES]   (default 4; each copy is every transaction of the corpus)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "batch_runner.h"

namespace fs = std::filesystem;

namespace {

double Run(const fs::path& in, const fs::path& out, int workers, size_t& files) {
  batch::Options o;
  o.inDir = in.string();
  o.outDir = out.string();
  o.workers = workers;
  o.workerProgram = VAZI_CLI;
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  const batch::Summary s = batch::RunBatch(o, {}, cancel);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!s.error.empty()) {
    std::fprintf(stderr, "bench_batch: %s\n", s.error.c_str());
    std::exit(1);
  }
  files = s.files.size();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const fs::path root = fs::temp_directory_path() / ("vazi_bench_batch_" + std::to_string(getpid()));
  const fs::path in = root / "in";
  size_t per = 0;
  for (int c = 0; c < copies; ++c) {
    const fs::path dir = in / ("copy" + std::to_string(c));
    fs::create_directories(dir);
    per = 0;
    for (const auto& e : fs::directory_iterator(VAZI_CORPUS_DIR)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".an2" && ext != ".an2k" && ext != ".xml") continue;
      fs::copy_file(e.path(), dir / e.path().filename());
      ++per;
    }
  }
  if (per == 0) {
    std::fprintf(stderr, "bench_batch: no transactions in %s\n", VAZI_CORPUS_DIR);
    return 1;
  }
  size_t files1 = 0, files2 = 0;
  const double one = Run(in, root / "out1", 1, files1);
  const double two = Run(in, root / "out2", 2, files2);
  fs::remove_all(root);
  std::printf("bench_batch: %zu files (%d copies of %zu transactions)\n", files1, copies, per);
  std::printf("  -j 1: %.2f s, %.1f files/s\n", one, files1 / one);
  std::printf("  -j 2: %.2f s, %.1f files/s\n", two, files2 / two);
  std::printf("  time with 2 workers / time with 1: %.2f (target at most 0.70: %s)\n", two / one,
              two / one <= 0.7 ? "met" : "NOT met");
  return 0;
}
