// batch: every file of a folder tree through the runner, each in a worker
// process that is this program's `extract`, with a progress line on a terminal.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "batch_runner.h"
#include "cli_commands.h"

namespace cli {
namespace {

// Set from the signal handler and handed by reference to RunBatch, which reports through
// Summary::cancelled whether the run was cut short.
std::atomic<bool> interrupted{false};

// The handler does nothing but store the flag; C linkage matches the function pointer type
// sigaction expects.
extern "C" void OnInterrupt(int) { interrupted.store(true); }

// Digits only, so no sign is accepted; twelve digits at most always fit in a long long, and
// from_chars must consume the whole text. "0" passes, which is why -j checks n < 1 on its own
// while --memory-limit takes 0 as no limit; "65" fails for -j with max 64.
bool ParseCount(const std::string& text, long long max, long long& value) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

// Digits and dots only; "1.2.3" is rejected because from_chars stops before the end. The value
// must be above 0 and at most seven days, 604800 seconds.
bool ParseSeconds(const std::string& text, double& value) {
  if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value > 0 && value <= 7 * 24 * 3600;
}

int BadArguments(const std::string& why) {
  std::cerr << "Error: " << why << "\n";
  return 2;
}

// "412/1000 files, 3810 images, 2 errors, 23.5 files/s", kept on one line.
void ProgressLine(const batch::Progress& p) {
  // \r returns to the start of the line and ESC [K clears what a longer earlier line left after
  // it; snprintf truncates at 160 bytes. The error count shown includes the partial files.
  char line[160];
  std::snprintf(line, sizeof line, "\r%zu/%zu files, %llu images, %zu errors, %.1f files/s\x1b[K", p.done, p.total,
                static_cast<unsigned long long>(p.images), p.errors + p.partial, p.rate);
  std::fputs(line, stderr);
  std::fflush(stderr);
}

}  // namespace

int Batch(const std::vector<std::string>& args, const std::string& self) {
  batch::Options o;
  o.workerProgram = self;
  std::vector<std::string> positional;
  std::string listFile;
  // value() advances i past the option's argument, so options that take a value consume two
  // entries of args.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (a == "--native") {
      o.request.native = true;
    } else if (a == "--fields") {
      o.request.fields = true;
    } else if (a == "--resume") {
      o.resume = true;
    } else if (a.rfind("-j", 0) == 0) {
      v = a.substr(2);
      if (v.empty() && !value(v)) return BadArguments("-j needs a number");
      if (!ParseCount(v, batch::kMaxWorkers, n) || n < 1) return BadArguments("-j takes 1 to 64");
      o.workers = static_cast<int>(n);
    } else if (a == "--timeout") {
      if (!value(v) || !ParseSeconds(v, o.timeoutSeconds)) return BadArguments("--timeout takes seconds (more than 0)");
    } else if (a == "--memory-limit") {
      if (!value(v) || !ParseCount(v, 1 << 30, n)) return BadArguments("--memory-limit takes MiB (0: none)");
      o.memoryLimitMb = n;
    } else if (a == "--ext") {
      if (!value(v)) return BadArguments("--ext needs a list of extensions");
      o.extensions = batch::ParseExtensions(v);
    } else if (a == "--types") {
      if (!value(v) || !batch::ParseTypes(v, o.request.types))
        return BadArguments("--types takes \"all\" or record types such as 4,14");
    } else if (a == "--files") {
      if (!value(listFile)) return BadArguments("--files needs a file (or - for standard input)");
    } else if (a.size() > 1 && a[0] == '-') {
      return BadArguments("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  // -1 rather than an error message, so that main prints the usage text.
  if (positional.size() != 2) return -1;
  o.inDir = positional[0];
  o.outDir = positional[1];
  if (!listFile.empty()) {
    std::string text, error;
    if (listFile == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
      std::ifstream in(listFile, std::ios::binary);
      if (!in) return BadArguments("cannot read the file list " + listFile);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (!batch::ParseFileList(text, o.list, error)) return BadArguments(error);
    o.useList = true;
  }

  // Installed before the run so that Ctrl-C or a termination request only sets the flag instead of
  // ending the process; sa_flags stays zero.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const bool terminal = isatty(STDERR_FILENO) != 0;
  // Starting one second back lets the very first update print at once.
  auto lastLine = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  auto line = [&](const batch::Progress& p) {
    const auto now = std::chrono::steady_clock::now();
    // Nothing is drawn when standard error is not a terminal, and at most one line per 100 ms,
    // except that the update with every file done is always drawn.
    if (!terminal || (now - lastLine < std::chrono::milliseconds(100) && p.done != p.total)) return;
    lastLine = now;
    ProgressLine(p);
  };
  batch::Events events;
  events.fileDone = [&](const batch::FileResult&, const batch::Progress& p) { line(p); };
  events.tick = line;
  const batch::Summary s = batch::RunBatch(o, events, interrupted);
  // The final counts are drawn once more, and the newline ends the line that \r kept rewriting.
  if (terminal && s.error.empty()) {
    ProgressLine(s.progress);
    std::fputs("\n", stderr);
  }
  if (!s.error.empty()) return BadArguments(s.error);

  const batch::Progress& p = s.progress;
  std::printf("%zu files: %zu ok, %zu partial, %zu errors", s.files.size(), p.ok, p.partial, p.errors);
  if (p.resumed) std::printf(" (%zu done before)", p.resumed);
  std::printf("; %llu images in %.1f s\n", static_cast<unsigned long long>(p.images), p.elapsed);
  if (s.cancelled) std::printf("cancelled: %zu files not done\n", s.notRun);
  if (!s.reportError.empty()) {
    std::cerr << "Error: the report could not be written: " << s.reportError << "\n";
    return 1;
  }
  std::printf("report: %s/report.json\n", o.outDir.c_str());
  // Exit status 1 when the run was cancelled or any file ended partial or in error.
  return s.cancelled || p.ok != s.files.size() ? 1 : 0;
}

}  // namespace cli
