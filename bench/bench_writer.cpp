// Saving a 30 MB transaction after one field edit, against reading it: both
// from and to a file, as a user opens and saves. The edit is measured too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "nist_writer.h"

namespace {

// Reads a corpus file whole, in binary. A file that cannot be opened gives an empty string,
// because the failed stream yields no characters.
std::string Slurp(const std::string& name) {
  std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A transaction of about 30 MB: the Type-1 and Type-2 of valid1.8.an2 and its
// three Type-14 records repeated, with the CNT listing every copy.
struct Big {
  // Temporary file that holds the built transaction; the destructor removes it.
  std::filesystem::path path;
  // Bytes written to the file. Every benchmark multiplies it by its iteration count for the
  // bytes-processed figure, including the save and the edit.
  size_t size = 0;
  Big() {
    const NistTransaction sample =
        NistReadTraditional(std::make_shared<const std::string>(Slurp("valid1.8.an2")), NistLimits{});
    // The Type-2 record goes first. Its entry in the CNT list is the record separator, "2", the
    // unit separator and its IDC.
    std::string records(sample.Type(2)->list[0]->RecordBytes());
    std::string cnt = "\x1E" "2\x1F" + sample.Type(2)->list[0]->IDC;
    int count = 1;
    // Whole rounds of the sample's Type-14 records are added until the records reach 30 MiB
    // (31,457,280 bytes), so the last round can overshoot by up to one round. count starts at 1
    // for the Type-2 and grows by one for each Type-14 copy.
    while (records.size() < (30u << 20)) {
      for (const auto& rec : sample.Type(14)->list) {
        records += rec->RecordBytes();
        cnt += "\x1E" "14\x1F" + rec->IDC;
        ++count;
      }
    }
    // The first CNT subfield pairs type 1 with count, the number of records that follow. The
    // per-record entries come after it, and the file separator ends the Type-1.
    const std::string type1 =
        "\x1D" "1.002:0400\x1D" "1.003:1\x1F" + std::to_string(count) + cnt + "\x1D" "1.004:BENCH\x1C";
    // NistTaggedLength gets the 6 characters of the tag "1.001:" plus the rest of the record. Its
    // result is written as the LEN value.
    const std::string head =
        "1.001:" + std::to_string(NistTaggedLength(static_cast<int64_t>(6 + type1.size()))) + type1;
    // The process id in the name keeps runs started at the same time from sharing one file.
    path = std::filesystem::temp_directory_path() / ("vazi-bench-writer-" + std::to_string(::getpid()) + ".an2");
    std::ofstream(path, std::ios::binary) << head << records;
    size = head.size() + records.size();
  }
  // Removes both the input file and the ".out" file that SaveAfterEdit writes. The error_code
  // overloads keep a file that is already gone from throwing.
  ~Big() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path.string() + ".out", ec);
  }
};

// Function-local static: the 30 MB file is built by the first caller and removed at program exit.
// This happens after main's summary, which also calls TheBig for the size.
Big& TheBig() {
  static Big big;
  return big;
}

// Each iteration loads the file and parses it. The file was just written, so it is normally served
// from the memory cache. The load error text is ignored; DoNotOptimize on tx.partial keeps the
// parse from being dropped.
void Read(benchmark::State& state) {
  Big& big = TheBig();
  for (auto _ : state) {
    std::string bytes, error;
    NistLoadFile(big.path.string(), bytes, error);
    NistTransaction tx = NistReadTraditional(std::make_shared<const std::string>(std::move(bytes)), NistLimits{});
    benchmark::DoNotOptimize(tx.partial);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big.size));
}

// The same read with the file's pages dropped from the memory cache first, so
// that it comes from the disk, as the flushed save goes to it.
void ReadFromDisk(benchmark::State& state) {
  Big& big = TheBig();
  for (auto _ : state) {
    state.PauseTiming();
    // Dropping the file's pages is untimed. fdatasync first writes out any dirty pages, which the
    // DONTNEED advice would leave in memory.
    const int fd = ::open(big.path.c_str(), O_RDONLY);
    if (fd < 0 || ::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
      state.SkipWithError("cannot drop the file from the memory cache");
    if (fd >= 0) ::close(fd);
    state.ResumeTiming();
    std::string bytes, error;
    NistLoadFile(big.path.string(), bytes, error);
    NistTransaction tx = NistReadTraditional(std::make_shared<const std::string>(std::move(bytes)), NistLimits{});
    benchmark::DoNotOptimize(tx.partial);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big.size));
}

// Untimed setup for the save and edit benchmarks: the same load and parse as Read.
NistTransaction ReadBig() {
  std::string bytes, error;
  NistLoadFile(TheBig().path.string(), bytes, error);
  return NistReadTraditional(std::make_shared<const std::string>(std::move(bytes)), NistLimits{});
}

// The save of a transaction that had one edit (a Type-2 field): the bytes to
// save and their atomic write, flushed to the disk.
void SaveAfterEdit(benchmark::State& state, bool flush) {
  const NistTransaction tx = ReadBig();
  // The edit sets field 18 of the first Type-2 record. It is done once, outside the loop, so the
  // loop times only the save.
  NistEditResult edited = NistSetField(tx, {2, 0}, 18, "DOE,JANE", NistLimits{});
  if (!edited.ok) state.SkipWithError(edited.reason.c_str());
  const std::string out = TheBig().path.string() + ".out";
  for (auto _ : state) {
    std::string reason;
    // Timed per iteration: building the bytes to save, then the atomic write to the ".out" file,
    // flushed or not as the capture says.
    const auto save = NistBytesToSave(edited.tx, NistLimits{}, reason);
    if (!save || !NistWriteFileAtomically(out, *save, reason, flush)) state.SkipWithError(reason.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TheBig().size));
}

// The edit itself: new bytes, read back and checked.
void Edit(benchmark::State& state) {
  // Each iteration edits the same unedited transaction. The value cycles through ten texts,
  // "DOE,JANE0" to "DOE,JANE9", so consecutive edits differ.
  const NistTransaction tx = ReadBig();
  int n = 0;
  for (auto _ : state) {
    NistEditResult r = NistSetField(tx, {2, 0}, 18, "DOE,JANE" + std::to_string(n++ % 10), NistLimits{});
    if (!r.ok) state.SkipWithError(r.reason.c_str());
    benchmark::DoNotOptimize(r.tx.partial);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TheBig().size));
}

}  // namespace

// Five repetitions, reporting only aggregates. The reporter in main reads the "mean" aggregate of
// each benchmark.
BENCHMARK(Read)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReadFromDisk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(SaveAfterEdit, flushed, true)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(SaveAfterEdit, unflushed, false)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(Edit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Wraps the console reporter to keep the mean adjusted real time of each benchmark for the
  // ratios printed after the run.
  struct Ratio : benchmark::ConsoleReporter {
    double read = 0, readDisk = 0, save = 0, unflushed = 0, edit = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        if (r.aggregate_name != "mean") continue;
        // Names are matched as prefixes. The slash after "Read" keeps it from also matching
        // "ReadFromDisk" runs, and "Edit/" cannot match "SaveAfterEdit" because the match starts
        // at position 0.
        if (r.benchmark_name().rfind("Read/", 0) == 0) read = r.GetAdjustedRealTime();
        if (r.benchmark_name().rfind("ReadFromDisk/", 0) == 0) readDisk = r.GetAdjustedRealTime();
        if (r.benchmark_name().rfind("SaveAfterEdit/flushed", 0) == 0) save = r.GetAdjustedRealTime();
        if (r.benchmark_name().rfind("SaveAfterEdit/unflushed", 0) == 0) unflushed = r.GetAdjustedRealTime();
        if (r.benchmark_name().rfind("Edit/", 0) == 0) edit = r.GetAdjustedRealTime();
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Gives 0 when the disk read did not run or reported no time, instead of dividing by zero.
  auto readDiskOr = [](const Ratio& r) { return r.readDisk > 0 ? r.save / r.readDisk : 0.0; };
  // Ratios are printed only when Read produced a mean, for example not when a filter excluded it.
  // Sizes are in MiB.
  if (reporter.read > 0) {
    const double mb = static_cast<double>(TheBig().size) / (1 << 20);
    std::printf("save after one edit / read of a %.1f MB transaction (target < 2):\n"
                "  both with the memory cache (save not flushed): %.2f\n"
                "  both with the disk (save flushed, read with the file dropped from the cache): %.2f\n"
                "  save flushed / read from the cache: %.2f\n",
                mb, reporter.unflushed / reporter.read, readDiskOr(reporter), reporter.save / reporter.read);
    std::printf("the edit itself (new bytes read back and checked) / read: %.2f\n", reporter.edit / reporter.read);
  }
  benchmark::Shutdown();
  return 0;
}
