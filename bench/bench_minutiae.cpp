// Reading and placing the minutiae of one Type-9 record: 10,000 standard
// minutiae with ridge counts, placed on a 500 ppi image (target: under 5 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "minutiae.h"
#include "nist_engine.h"

namespace {

NistRecord& SyntheticRecord() {
  static NistRecord rec(9);
  // The lambda runs only on the first call, so the 10,000 items are built outside the timed loop
  // and shared by all iterations.
  static bool once = [] {
    rec.IDC = "1";
    rec.FMT = "S";
    rec.fieldGrid = FieldGrid(999, NistGridLabels(9));
    std::string mrc;
    char item[64];
    for (int i = 1; i <= 10000; ++i) {
      // Subfields are separated by US and items by RS. For example, i = 1 gives 1, 000100070001,
      // then 1, B, 2,1 and 3,1.
      std::snprintf(item, sizeof item, "%d\x1f%04d%04d%03d\x1f%d\x1f%c\x1f%d,%d\x1f%d,%d", i, i % 2000, (i * 7) % 2000,
                    i % 360, i % 64, "ABCD"[i % 4], (i + 1) % 10000, i % 20, (i + 2) % 10000, i % 15);
      if (i > 1) mrc += '\x1e';
      mrc += item;
    }
    rec.fieldGrid.SetValue(12, mrc);
    rec.fieldGrid.SetValue(8, "10001000");
    return true;
  }();
  (void)once;
  return rec;
}

void ReadAndPlace10000(benchmark::State& state) {
  const NistRecord& rec = SyntheticRecord();
  minutiae::AssociatedImage image;
  image.type = 14;
  image.width = image.height = 2000;
  image.ppmmX = image.ppmmY = 500 / 25.4;
  for (auto _ : state) {
    minutiae::RecordMinutiae m = minutiae::ReadMinutiae(rec, &image);
    // A parse that dropped items would time less work, so the count is checked on every iteration.
    if (m.Chosen()->points.size() != 10000) state.SkipWithError("not every minutia was read");
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}

}  // namespace

BENCHMARK(ReadAndPlace10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
