// The viewer as a user starts it, whole processes in offscreen screenshot
// mode (`vazizidiru --screenshot OUT.png [--page N] [FILE]`), timed from the
// outside with each child's peak memory from wait4:
//  (a) open and paint the 14-print card / start with no file (target <= 1.9);
//  (b) 64 such cards in one transaction, built here in a temporary folder:
//      peak memory (target <= 700 MB) and time / one card (target <= 3);
//  (c) peak memory of opening the 2750 x 2750 palm transaction, and of the
//      same with a viewer given in VAZI_BASELINE_VIEWER (an older build).
// Runs of what is compared alternate; the figures are medians of the
// repetitions, and the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = VAZI_CORPUS_DIR;
const std::string kCard = kCorpus + "/type_6_wvu.an2";  // 1, 2, fourteen Type-6 prints (Group 4)
constexpr int kCardPage = 6;
const std::string kPalm = kCorpus + "/type9-15.an2k";   // with a 2750 x 2750 palm

struct Outcome {
  double seconds = 0;
  double peakMb = 0;
  bool ok = false;
};

// The temporary folder of this run: the settings folder of the children, the
// screenshots and the built transaction.
const fs::path& Scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "vazi-bench-open-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    return fs::path(pattern);
  }();
  return dir;
}

// One viewer process; its wall time and peak resident memory.
Outcome RunViewer(const std::string& viewer, const std::string& file, int page) {
  std::vector<std::string> args{viewer, "--screenshot", (Scratch() / "shot.png").string()};
  if (page > 0) args.insert(args.end(), {"--page", std::to_string(page)});
  if (!file.empty()) args.push_back(file);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The children read no settings of the user's and need no display.
  std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + Scratch().string(),
                               "XDG_RUNTIME_DIR=" + Scratch().string()};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("QT_QPA_PLATFORM=", 0) && entry.rfind("XDG_CONFIG_HOME=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0))
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  Outcome out;
  const auto start = std::chrono::steady_clock::now();
  // fork, not posix_spawn: a child sharing this process's memory until exec
  // would inherit its peak, and its figure would be this program's.
  const pid_t pid = fork();
  if (pid < 0) return out;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execve(viewer.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

// The card's records `copies` times over, behind a Type-1 whose CNT lists
// them all (the IDCs repeat, as the reader allows).
std::string Cards(const std::string& cardPath, int copies) {
  std::ifstream in(cardPath, std::ios::binary);
  const std::string card((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char GS = 0x1d, RS = 0x1e, US = 0x1f;
  if (card.rfind("1.001:", 0) != 0) throw std::runtime_error("not a traditional transaction: " + cardPath);
  const size_t len = std::stoul(card.substr(6, card.find(GS) - 6));
  const std::string type1 = card.substr(0, len), rest = card.substr(len);
  const size_t cntAt = type1.find("1.003:");
  if (cntAt == std::string::npos) throw std::runtime_error("no CNT in " + cardPath);
  size_t cntEnd = cntAt;
  while (cntEnd < type1.size() && type1[cntEnd] != GS && type1[cntEnd] != 0x1c) ++cntEnd;
  const std::string cnt = type1.substr(cntAt + 6, cntEnd - cntAt - 6);
  const size_t firstEnd = cnt.find(RS);
  const std::string entries = cnt.substr(firstEnd + 1);
  const size_t perCard = static_cast<size_t>(std::count(entries.begin(), entries.end(), RS)) + 1;
  std::string newCnt = cnt.substr(0, cnt.find(US)) + US + std::to_string(perCard * copies);
  for (int c = 0; c < copies; ++c) newCnt += RS + entries;
  const std::string body = type1.substr(0, cntAt + 6) + newCnt + type1.substr(cntEnd);
  const std::string tail = body.substr(body.find(GS));
  size_t total = tail.size() + 6;
  std::string record;
  for (;;) {  // LEN counts its own digits
    record = "1.001:" + std::to_string(total) + tail;
    if (record.size() == total) break;
    total = record.size();
  }
  std::string out = record;
  out.reserve(record.size() + rest.size() * copies);
  for (int c = 0; c < copies; ++c) out += rest;
  return out;
}

const std::string& SixtyFourCards() {
  static const std::string path = [] {
    const fs::path p = Scratch() / "64-cards.an2";
    std::ofstream(p, std::ios::binary) << Cards(kCard, 64);
    return p.string();
  }();
  return path;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::map<std::string, double> figures;  // printed at the end

// (a) The card on its print page against the window with no file, alternating.
void BM_CardAgainstNoFile(benchmark::State& state) {
  std::vector<double> card, empty;
  for (auto _ : state) {
    const Outcome c = RunViewer(VAZI_VIEWER, kCard, kCardPage);
    const Outcome e = RunViewer(VAZI_VIEWER, "", 0);
    if (!c.ok || !e.ok) state.SkipWithError("the viewer failed");
    card.push_back(c.seconds);
    empty.push_back(e.seconds);
  }
  figures["card_s"] = Median(card);
  figures["empty_s"] = Median(empty);
  state.counters["card_ms"] = Median(card) * 1e3;
  state.counters["no_file_ms"] = Median(empty) * 1e3;
  state.counters["ratio"] = Median(card) / Median(empty);
}
BENCHMARK(BM_CardAgainstNoFile)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// (b) 64 cards against one, on the print page, alternating.
void BM_SixtyFourCards(benchmark::State& state) {
  const std::string& big = SixtyFourCards();
  std::vector<double> one, many, peak;
  for (auto _ : state) {
    const Outcome o = RunViewer(VAZI_VIEWER, kCard, kCardPage);
    const Outcome m = RunViewer(VAZI_VIEWER, big, kCardPage);
    if (!o.ok || !m.ok) state.SkipWithError("the viewer failed");
    one.push_back(o.seconds);
    many.push_back(m.seconds);
    peak.push_back(m.peakMb);
  }
  figures["one_card_s"] = Median(one);
  figures["64_cards_s"] = Median(many);
  figures["64_cards_peak_mb"] = *std::max_element(peak.begin(), peak.end());
  figures["64_cards_file_mb"] = static_cast<double>(fs::file_size(big)) / (1 << 20);
  state.counters["one_card_ms"] = Median(one) * 1e3;
  state.counters["64_cards_ms"] = Median(many) * 1e3;
  state.counters["peak_MB"] = figures["64_cards_peak_mb"];
}
BENCHMARK(BM_SixtyFourCards)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// (c) Peak memory of the palm transaction as it opens and on its palm page;
// with VAZI_BASELINE_VIEWER, the other build in alternation.
void BM_PalmPeakMemory(benchmark::State& state) {
  const char* baseline = std::getenv("VAZI_BASELINE_VIEWER");
  std::vector<double> opened, palmPage, baseOpened, basePalmPage;
  for (auto _ : state) {
    const Outcome o = RunViewer(VAZI_VIEWER, kPalm, 0);
    const Outcome p = RunViewer(VAZI_VIEWER, kPalm, 15);
    if (!o.ok || !p.ok) state.SkipWithError("the viewer failed");
    opened.push_back(o.peakMb);
    palmPage.push_back(p.peakMb);
    if (baseline && *baseline) {
      baseOpened.push_back(RunViewer(baseline, kPalm, 0).peakMb);
      basePalmPage.push_back(RunViewer(baseline, kPalm, 15).peakMb);
    }
  }
  figures["palm_open_mb"] = Median(opened);
  figures["palm_page_mb"] = Median(palmPage);
  state.counters["open_MB"] = Median(opened);
  state.counters["palm_page_MB"] = Median(palmPage);
  if (!baseOpened.empty()) {
    figures["base_palm_open_mb"] = Median(baseOpened);
    figures["base_palm_page_mb"] = Median(basePalmPage);
    state.counters["baseline_open_MB"] = Median(baseOpened);
    state.counters["baseline_palm_page_MB"] = Median(basePalmPage);
  }
}
BENCHMARK(BM_PalmPeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto f = [](const char* key) { return figures.count(key) ? figures[key] : 0.0; };
  if (f("empty_s") > 0)
    std::printf("(a) 14-print card open+paint / no file = %.2f (%.0f ms / %.0f ms; target <= 1.9)\n",
                f("card_s") / f("empty_s"), f("card_s") * 1e3, f("empty_s") * 1e3);
  if (f("one_card_s") > 0)
    std::printf("(b) 64 cards (%.0f MB): peak %.0f MB (target <= 700), time / one card = %.2f (%.0f ms / %.0f ms; "
                "target <= 3)\n",
                f("64_cards_file_mb"), f("64_cards_peak_mb"), f("64_cards_s") / f("one_card_s"), f("64_cards_s") * 1e3,
                f("one_card_s") * 1e3);
  if (f("palm_open_mb") > 0) {
    std::printf("(c) palm transaction peak: %.0f MB opened, %.0f MB on its palm page", f("palm_open_mb"),
                f("palm_page_mb"));
    if (f("base_palm_open_mb") > 0)
      std::printf("; baseline %.0f MB opened, %.0f MB on its palm page", f("base_palm_open_mb"),
                  f("base_palm_page_mb"));
    std::printf("\n");
  }
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Scratch(), ignored);
  return 0;
}
