/*
 * Runs a batch extraction. It gathers the inputs from a walk of the input folder or from a given
 * list, and refuses list entries that lie outside the input folder or inside the output folder.
 * With resume, it takes earlier results that still hold, then forks one worker process per
 * remaining file, largest first, keeping at most `workers` running at once. A single loop waits on
 * pidfds or short timeouts, reaps workers that ended, kills those past their deadline, and turns
 * each ending into a FileResult, mostly from the worker's result.json. Every finished file passes
 * through one `finish` step that counts it, fires the events and stores it. Results are then
 * sorted by path and written as report.json and report.csv into the output folder.
 */
#include "batch_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "batch_json.h"
#include "output_files.h"

namespace batch {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A result.json larger than this is treated as no result at all, both for resume and when a worker
// ends.
constexpr size_t kMaxResultBytes = 16u << 20;
// The error texts in ParseFileList spell out these two limits, so changing a constant means
// changing its text too.
constexpr size_t kMaxListBytes = 16u << 20;
constexpr size_t kMaxListLine = 4096;

// One file to extract: `rel` names its output folder under the output directory and orders the
// report, and `size` orders the work queue.
struct Input {
  std::string rel;   // relative to IN_DIR, '/'-separated
  std::string path;  // as opened
  uint64_t size = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Whether `inner` lies strictly inside `outer` (both canonical).
bool IsInside(const fs::path& inner, const fs::path& outer) {
  // Walks both component lists in step. Example: outer /a/b and inner /a/b/c leave `i` on "c", so
  // the result is true; inner /a/b leaves `i` at the end, so it is false, because equal paths do
  // not count as inside.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  // An inner path that only adds a trailing separator, such as /a/b/, ends on an empty component
  // and is not inside.
  return i != inner.end() && !i->empty();
}

// Only ASCII letters are lowered; other bytes, UTF-8 included, are compared as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// lstat refuses a symbolic link rather than following it. The size is checked again after reading
// because the file can grow between the stat and the read.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& bytes) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit)
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return bytes.size() <= limit;
}

bool StatInput(const std::string& path, uint64_t& size, int64_t& mtimeNs) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  // Nanoseconds since the epoch; a resumed result must match this value exactly.
  mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// A result from an earlier run that still holds: same request, same input,
// every output it lists present with its size.
bool CompleteEarlierResult(const Input& input, const std::string& dir, const Request& request, FileResult& r) {
  // Checks run in order: parse, same request, same input size and mtime, then each listed output.
  // The first failure means the file is extracted again.
  std::string text, error;
  if (!ReadSmallFile(dir + "/" + std::string(kResultFileName), kMaxResultBytes, text)) return false;
  if (!ResultFromJson(text, r, error) || !(r.request == request)) return false;
  uint64_t size = 0;
  int64_t mtime = 0;
  if (!StatInput(input.path, size, mtime) || size != r.inputSize || mtime != r.inputMtimeNs) return false;
  // Only type and size are compared, not contents; an output replaced by a link or changed in
  // length forces a rerun.
  for (const OutputFile& o : r.outputs) {
    struct stat st;
    if (lstat((dir + "/" + o.name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != o.size)
      return false;
  }
  return true;
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV, a memory fault";
    case SIGBUS: return "SIGBUS, a memory fault";
    case SIGABRT: return "SIGABRT, aborted";
    case SIGFPE: return "SIGFPE, an arithmetic fault";
    case SIGILL: return "SIGILL, an illegal instruction";
    case SIGKILL: return "SIGKILL, killed";
    case SIGTERM: return "SIGTERM, terminated";
    case SIGINT: return "SIGINT, interrupted";
    case SIGXCPU: return "SIGXCPU, out of processor time";
    default: return "a signal";
  }
}

// Types are passed only when some are chosen; an empty list means every type, as Request has it.
std::vector<std::string> WorkerArguments(const Options& o, const Input& input, const std::string& dir) {
  std::vector<std::string> args = {o.workerProgram, "extract", input.path, dir, "-j", "1"};
  if (o.request.native) args.push_back("--native");
  if (o.request.fields) args.push_back("--fields");
  if (!o.request.types.empty()) {
    args.push_back("--types");
    args.push_back(TypesText(o.request.types));
  }
  return args;
}

// Starts a worker in a process group of its own (a terminal's Ctrl-C reaches
// the runner only, which then stops the workers), with its standard streams on
// /dev/null, no core files, the memory limit, and SIGKILL when the runner's
// thread ends. Returns -1 when fork fails.
pid_t SpawnWorker(const std::vector<std::string>& args, uint64_t memoryLimitBytes, int devNull) {
  // The pointers point into `args`, which stays alive in the child until execv.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  sigset_t all, old;
  sigfillset(&all);
  // No signal handler of the parent may run in the child before exec.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  // Taken before fork: if the runner dies before PR_SET_PDEATHSIG takes effect, the child's parent
  // is no longer this pid, and the check below ends the child.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only system calls from here to exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (memoryLimitBytes > 0) {
      const rlimit as{memoryLimitBytes, memoryLimitBytes};
      // Caps the address space, so an allocation beyond the limit fails inside the worker.
      setrlimit(RLIMIT_AS, &as);
    }
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    // dup2 does not copy O_CLOEXEC, so descriptors 0 to 2 stay open across exec even though
    // devNull has the flag.
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    // exec resets handled signals but keeps ignored ones, so dispositions are set to default by
    // hand here, ignored signals included.
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The child inherited the fully blocked mask set before fork; it is cleared so the worker
    // receives signals.
    sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef SYS_close_range
    // Closes every descriptor from 3 up, such as other workers' pidfds. Without this call, only
    // descriptors marked close-on-exec are closed at exec.
    syscall(SYS_close_range, 3u, ~0u, 0u);
#endif
    execv(argv[0], argv.data());
    // Exit status 127 without a result.json is reported by `collect` as a worker that could not be
    // started.
    _exit(127);
  }
  // Runs whether or not fork succeeded, restoring the runner's own mask.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return pid;
}

// A pidfd becomes readable when the process ends, so poll wakes at once. On -1 the loop falls back
// to waking every 5 ms.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// One live worker. `input` indexes `inputs`, and `timedOut` is set when the deadline kill is sent,
// so `collect` reports the time limit rather than a crash.
struct Running {
  size_t input = 0;
  pid_t pid = -1;
  int pidfd = -1;
  Clock::time_point start;
  Clock::time_point deadline;
  bool timedOut = false;
  std::string dir;
};

void Count(Progress& p, const FileResult& r) {
  ++p.done;
  if (r.resumed) ++p.resumed;
  switch (r.status) {
    case Status::kOk: ++p.ok; break;
    case Status::kPartial: ++p.partial; break;
    case Status::kError: ++p.errors; break;
  }
  p.images += static_cast<uint64_t>(r.images);
}

// Fills only file, input and one message; records, images and outputs stay zero.
FileResult ErrorResult(const Input& input, std::string message) {
  FileResult r;
  r.file = input.rel;
  r.input = input.path;
  r.status = Status::kError;
  r.messages.push_back(std::move(message));
  return r;
}

// The CSV cell of a text that came from a file (a name or a message): quoted
// when it must be, and never read by a spreadsheet as a formula.
std::string CsvCell(std::string text) {
  // Line breaks become spaces, so each file stays one CSV line.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  // A cell starting with = + - @ or a tab gets a leading apostrophe, so a spreadsheet reads it as
  // text.
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t'))
    text.insert(text.begin(), '\'');
  // Quoting is needed for a comma, a quote, or a leading or trailing space. Example: a"b becomes
  // "a""b".
  if (text.find_first_of(",\"") == std::string::npos && (text.empty() || (text.front() != ' ' && text.back() != ' ')))
    return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int DefaultWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown.
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxWorkers));
}

uint64_t DefaultMemoryLimitMb(int workers) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  uint64_t share = 4096;
  if (pages > 0 && pageSize > 0 && workers > 0)
    share = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2 / static_cast<uint64_t>(workers) >> 20;
  // When sysconf fails, the 4096 start value stays.
  return std::clamp<uint64_t>(share, 1024, 4096);
}

bool ParseFileList(std::string_view text, std::vector<std::string>& paths, std::string& error) {
  paths.clear();
  if (text.size() > kMaxListBytes) {
    error = "the file list is larger than 16 MiB";
    return false;
  }
  size_t at = 0, line = 0;
  // Text ending in '\n' yields no extra empty entry, and a last line without '\n' is still read.
  while (at < text.size()) {
    ++line;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(at, end - at);
    at = end + 1;
    if (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
    if (entry.size() > kMaxListLine) {
      error = "line " + std::to_string(line) + " of the file list is longer than 4096 bytes";
      return false;
    }
    if (entry.find('\0') != std::string_view::npos) {
      error = "line " + std::to_string(line) + " of the file list holds a NUL byte";
      return false;
    }
    // Whitespace-only lines are skipped; other lines are kept with their spaces.
    if (entry.find_first_not_of(" \t") == std::string_view::npos) continue;
    paths.emplace_back(entry);
  }
  return true;
}

std::vector<std::string> ParseExtensions(std::string_view text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    // Comma, space, semicolon and tab separate items; runs of separators give empty items, which
    // are dropped. Example: "nist, .AN2" gives {"nist", "an2"}.
    const size_t end = std::min(text.find_first_of(", ;\t", at), text.size());
    std::string item(text.substr(at, end - at));
    at = end + 1;
    // A star anywhere in the list means every file, even after other items.
    if (item == "*" || item == "*.*") return {};
    while (!item.empty() && (item.front() == '.' || item.front() == '*')) item.erase(item.begin());
    if (!item.empty()) out.push_back(Lower(item));
  }
  return out;
}

std::string ReportJson(const Summary& s) {
  std::string out = "{\"files\": [";
  // Records are summed here because Progress does not count them.
  uint64_t records = 0;
  for (size_t i = 0; i < s.files.size(); ++i) {
    const FileResult& r = s.files[i];
    records += static_cast<uint64_t>(r.records);
    out += i ? ",\n  " : "\n  ";
    out += "{\"file\": " + JsonQuote(r.file) + ", \"status\": \"" + StatusName(r.status) +
           "\", \"records\": " + std::to_string(r.records) + ", \"images\": " + std::to_string(r.images) +
           ", \"messages\": [";
    for (size_t m = 0; m < r.messages.size(); ++m) {
      if (m) out += ", ";
      AppendJsonString(out, r.messages[m]);
    }
    out += "], \"seconds\": " + JsonSeconds(r.seconds) + ", \"resumed\": " + (r.resumed ? "true" : "false") + "}";
  }
  const Progress& p = s.progress;
  out += s.files.empty() ? "],\n" : "\n ],\n";
  // "files" is the number of results stored; inputs left by a cancel appear only as not_run.
  out += " \"totals\": {\"files\": " + std::to_string(s.files.size()) + ", \"ok\": " + std::to_string(p.ok) +
         ", \"partial\": " + std::to_string(p.partial) + ", \"error\": " + std::to_string(p.errors) +
         ", \"resumed\": " + std::to_string(p.resumed) + ", \"not_run\": " + std::to_string(s.notRun) +
         ", \"records\": " + std::to_string(records) + ", \"images\": " + std::to_string(p.images) +
         ", \"seconds\": " + JsonSeconds(p.elapsed) + ", \"cancelled\": " + (s.cancelled ? "true" : "false") + "}}\n";
  return out;
}

std::string ReportCsv(const std::vector<FileResult>& files) {
  std::string out = "file,status,records,images,seconds,resumed,messages\n";
  for (const FileResult& r : files) {
    std::string messages;
    // All messages of a file go into one cell, joined by " | ".
    for (size_t m = 0; m < r.messages.size(); ++m) messages += (m ? " | " : "") + r.messages[m];
    out += CsvCell(r.file) + "," + StatusName(r.status) + "," + std::to_string(r.records) + "," +
           std::to_string(r.images) + "," + JsonSeconds(r.seconds) + "," + (r.resumed ? "yes" : "no") + "," +
           CsvCell(messages) + "\n";
  }
  return out;
}

Summary RunBatch(const Options& o, const Events& events, const std::atomic<bool>& cancel) {
  Summary s;
  const Clock::time_point start = Clock::now();
  std::error_code ec;

  // ---- The folders and options
  const int workers = o.workers == 0 ? DefaultWorkers() : o.workers;
  if (workers < 1 || workers > kMaxWorkers) {
    s.error = "the number of workers must be 1 to " + std::to_string(kMaxWorkers);
    return s;
  }
  if (!(o.timeoutSeconds > 0) || o.timeoutSeconds > 7 * 24 * 3600) {
    s.error = "the time limit must be more than 0 and at most a week";
    return s;
  }
  if (o.workerProgram.empty() || access(o.workerProgram.c_str(), X_OK) != 0) {
    s.error = "the worker program cannot be run: " + (o.workerProgram.empty() ? "none given" : o.workerProgram);
    return s;
  }
  if (o.inDir.empty() || !fs::is_directory(o.inDir, ec)) {
    s.error = "the input directory is not a folder: " + o.inDir;
    return s;
  }
  // Links are resolved, so it is compared with the output folder as real paths.
  const fs::path in = fs::canonical(o.inDir, ec);
  if (ec) {
    s.error = "the input directory cannot be used: " + ec.message();
    return s;
  }
  if (o.outDir.empty()) {
    s.error = "no output directory";
    return s;
  }
  // A failure here is caught by the canonical and is_directory checks after it.
  fs::create_directories(o.outDir, ec);
  const fs::path out = fs::canonical(o.outDir, ec);
  if (ec || !fs::is_directory(out, ec)) {
    s.error = "the output directory cannot be made: " + o.outDir;
    return s;
  }
  // Only input inside output is refused. Output inside input is allowed: the walk skips it, and
  // list entries inside it are refused.
  if (out == in || IsInside(in, out)) {
    s.error = "the input directory lies inside the output directory; outputs could land among the inputs";
    return s;
  }
  uint64_t memoryMb = o.memoryLimitMb < 0 ? DefaultMemoryLimitMb(workers) : static_cast<uint64_t>(o.memoryLimitMb);
  // Values up to 2^40 MiB keep `memoryMb << 20` within 64 bits when the worker starts.
  if (memoryMb > (uint64_t{1} << 40)) memoryMb = 0;  // more than any machine: no limit
  const std::string outText = out.string();

  // ---- The inputs
  std::vector<Input> inputs;
  std::vector<FileResult> refused;  // list entries that cannot be extracted
  if (!o.useList) {
    fs::recursive_directory_iterator it(in, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      s.error = "the input directory cannot be read: " + ec.message();
      return s;
    }
    // An error in increment ends the loop with `ec` set, and that error is reported below.
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (cancel.load()) break;
      std::error_code e;
      const fs::directory_entry& entry = *it;
      // Links to folders are not followed (the iterator's default); the
      // output folder, when it lies inside, is not walked.
      if (entry.is_directory(e)) {
        // Skipped folders are not descended into: symbolic links, the output folder, and every
        // subfolder when the walk is not recursive.
        if (!o.recursive || entry.is_symlink(e) || fs::equivalent(entry.path(), out, e)) it.disable_recursion_pending();
        continue;
      }
      if (!entry.is_regular_file(e)) continue;
      if (!o.extensions.empty()) {
        std::string ext = entry.path().extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        // Compared with the lowered extension without its dot, so "a.NIST" matches "nist". A file
        // without an extension never matches, since ParseExtensions yields no empty item.
        if (std::find(o.extensions.begin(), o.extensions.end(), Lower(ext)) == o.extensions.end()) continue;
      }
      Input input;
      input.rel = entry.path().lexically_relative(in).generic_string();
      input.path = entry.path().string();
      input.size = entry.file_size(e);
      if (input.rel.empty() || input.rel.rfind("..", 0) == 0) continue;
      inputs.push_back(std::move(input));
    }
    if (ec) {
      s.error = "the input directory could not be walked: " + ec.message();
      return s;
    }
  } else {
    // The input folder as typed, made absolute without resolving links. Example: with `in`
    // /data/real and `given` /data/link, entry /data/link/x/a.an2 gives rel x/a.an2.
    const fs::path given = fs::absolute(o.inDir, ec).lexically_normal();
    for (const std::string& entry : o.list) {
      fs::path p(entry);
      fs::path rel;
      if (p.is_absolute()) {
        const fs::path n = p.lexically_normal();
        rel = IsInside(n, in) ? n.lexically_relative(in) : IsInside(n, given) ? n.lexically_relative(given) : fs::path();
      } else {
        // Relative entries are only normalized lexically: "a/../b" becomes "b", and "../x" starts
        // with ".." and is refused below.
        rel = p.lexically_normal();
      }
      Input input;
      input.rel = rel.generic_string();
      input.path = (in / rel).string();
      // `!has_filename` catches an entry ending in a separator, such as "dir/".
      const bool outside = rel.empty() || rel.is_absolute() || input.rel == "." || *rel.begin() == ".." ||
                           !rel.has_filename();
      if (outside) {
        // A refused entry is reported as written.
        input.rel = entry;
        input.path = entry;
        refused.push_back(ErrorResult(input, "not a file inside the input directory"));
        continue;
      }
      std::error_code e;
      // weakly_canonical resolves the links in the part that exists, so a link leading into the
      // output folder is caught.
      if (IsInside(fs::weakly_canonical(in / rel, e), out)) {
        refused.push_back(ErrorResult(input, "inside the output directory"));
        continue;
      }
      if (!fs::is_regular_file(input.path, e)) {
        refused.push_back(ErrorResult(input, "not found, or not a regular file"));
        continue;
      }
      input.size = fs::file_size(input.path, e);
      inputs.push_back(std::move(input));
    }
  }
  // Sorting by `rel` and then unique drops inputs listed twice, such as "a" and "./a". Refused
  // entries are not deduplicated.
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.rel < b.rel; });
  inputs.erase(std::unique(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.rel == b.rel; }),
               inputs.end());

  s.progress.total = inputs.size() + refused.size();
  if (events.started) events.started(s.progress.total);
  // The one place a result is counted, passed to fileDone and stored. `rate` counts only files
  // that were actually run.
  auto finish = [&](FileResult r) {
    Count(s.progress, r);
    s.progress.elapsed = Seconds(Clock::now() - start);
    const size_t ran = s.progress.done - s.progress.resumed;
    s.progress.rate = s.progress.elapsed > 0 ? static_cast<double>(ran) / s.progress.elapsed : 0;
    if (events.fileDone) events.fileDone(r, s.progress);
    s.files.push_back(std::move(r));
  };
  for (FileResult& r : refused) finish(std::move(r));

  // ---- What is left to do; --resume takes complete earlier results
  std::vector<size_t> queue;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    // A top-level input with such a name would have its output folder collide with the report
    // file.
    if (input.rel == "report.json" || input.rel == "report.csv") {
      finish(ErrorResult(input, "its output folder would take the name of the report"));
      continue;
    }
    FileResult earlier;
    // A file's output folder is outDir/rel.
    if (o.resume && CompleteEarlierResult(input, outText + "/" + input.rel, o.request, earlier)) {
      earlier.file = input.rel;
      earlier.input = input.path;
      earlier.resumed = true;
      finish(std::move(earlier));
      continue;
    }
    queue.push_back(i);
  }
  // The largest first: the last files to finish are then small ones.
  std::stable_sort(queue.begin(), queue.end(), [&](size_t a, size_t b) { return inputs[a].size > inputs[b].size; });

  // ---- The workers
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<Running> running;
  size_t next = 0;
  const auto timeout = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.timeoutSeconds));
  Clock::time_point lastTick = start;

  // A normal exit is judged by result.json alone, whatever the exit code. Otherwise the `timedOut`
  // flag decides, and failing that the signal. The cancel and ECHILD paths pass status 0, so their
  // result file decides.
  auto collect = [&](Running& run, int status) {
    const Input& input = inputs[run.input];
    const double seconds = Seconds(Clock::now() - run.start);
    if (run.pidfd >= 0) close(run.pidfd);
    FileResult r;
    if (WIFEXITED(status)) {
      std::string text, error;
      if (ReadSmallFile(run.dir + "/" + std::string(kResultFileName), kMaxResultBytes, text) &&
          ResultFromJson(text, r, error)) {
        r.file = input.rel;
        r.input = input.path;
      } else {
        r = ErrorResult(input, WEXITSTATUS(status) == 127
                                   ? "the worker could not be started"
                                   : "the worker ended without a result (exit status " +
                                         std::to_string(WEXITSTATUS(status)) + ")");
      }
    } else if (run.timedOut) {
      r = ErrorResult(input, "stopped after the time limit of " + JsonSeconds(o.timeoutSeconds) + " s");
    } else {
      const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      std::string why = "the worker crashed (signal " + std::to_string(sig) + ", " + SignalName(sig) + ")";
      // The runner sends SIGKILL only at a deadline or on cancel, so any other SIGKILL came from
      // outside.
      if (sig == SIGKILL) why += "; it may have run out of memory";
      r = ErrorResult(input, why);
    }
    // A worker that ended in any way but whole may have left a half-written file.
    RemoveTempFiles(run.dir);
    r.seconds = seconds;
    finish(std::move(r));
  };

  while (true) {
    if (cancel.load()) {
      for (Running& run : running) kill(run.pid, SIGKILL);
      size_t stopped = 0;
      for (Running& run : running) {
        int status = 0;
        // Blocks until each killed worker is gone, retrying when a signal interrupts the wait.
        while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A worker that wrote its result before it was stopped has done its
        // file: the report must say so, as the output folder does.
        std::string text, error;
        FileResult done;
        // `done` only tests that the result parses; `collect` reads the file again.
        if (ReadSmallFile(run.dir + "/" + std::string(kResultFileName), kMaxResultBytes, text) &&
            ResultFromJson(text, done, error)) {
          collect(run, 0);
          continue;
        }
        if (run.pidfd >= 0) close(run.pidfd);
        RemoveTempFiles(run.dir);
        ++stopped;
      }
      // Counts killed workers without a result plus queued files never started.
      s.notRun = stopped + (queue.size() - next);
      running.clear();
      s.cancelled = true;
      break;
    }
    while (static_cast<int>(running.size()) < workers && next < queue.size()) {
      Running run;
      run.input = queue[next++];
      const Input& input = inputs[run.input];
      run.dir = outText + "/" + input.rel;
      std::string error;
      // A folder that cannot be made fails only that file; the loop moves on to the next one.
      if (!MakeFolderInside(outText, input.rel, error)) {
        finish(ErrorResult(input, error));
        continue;
      }
      // A stale mark must not survive a worker that dies before writing its own.
      unlink((run.dir + "/" + std::string(kResultFileName)).c_str());
      // Clears leftovers from an earlier run before the worker starts.
      RemoveTempFiles(run.dir);
      run.start = Clock::now();
      run.deadline = run.start + timeout;
      // MiB to bytes; 0 means SpawnWorker sets no limit.
      run.pid = SpawnWorker(WorkerArguments(o, input, run.dir), memoryMb << 20, devNull);
      if (run.pid < 0) {
        finish(ErrorResult(input, std::string("the worker could not be started: ") + std::strerror(errno)));
        continue;
      }
      run.pidfd = OpenPidFd(run.pid);
      running.push_back(std::move(run));
    }
    // Reached only once the queue is exhausted and the last worker is collected.
    if (running.empty()) break;

    // Wait for a worker to end, a deadline or the next look at `cancel`.
    const Clock::time_point now = Clock::now();
    Clock::duration wait = std::chrono::milliseconds(100);
    bool allFds = true;
    std::vector<pollfd> fds;
    for (const Running& run : running) {
      // Wakes at the nearest deadline, but at most after 100 ms, so a cancel is seen quickly.
      // Workers already killed do not shorten the wait.
      if (!run.timedOut) wait = std::min(wait, std::max(Clock::duration::zero(), run.deadline - now));
      if (run.pidfd >= 0)
        fds.push_back({run.pidfd, POLLIN, 0});
      else
        allFds = false;
    }
    if (!allFds) wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(5));
    // Rounded up, so 0.3 ms waits 1 ms instead of spinning; a deadline already passed gives 0.
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    // The return value is not used: every worker is checked with waitpid below, whatever woke the
    // poll.
    poll(fds.data(), fds.size(), ms);

    for (size_t i = 0; i < running.size();) {
      int status = 0;
      pid_t done = waitpid(running[i].pid, &status, WNOHANG);
      // Someone else reaped it (a host that ignores SIGCHLD): it has ended,
      // and its result file says how.
      if (done < 0 && errno == ECHILD) {
        done = running[i].pid;
        status = 0;
      }
      if (done == running[i].pid) {
        // Moved out before erase; `i` is not advanced, because the next worker now sits at `i`.
        Running run = std::move(running[i]);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        collect(run, status);
        continue;
      }
      // The killed worker is reaped on a later pass; `timedOut` prevents a second kill.
      if (!running[i].timedOut && Clock::now() >= running[i].deadline) {
        kill(running[i].pid, SIGKILL);
        running[i].timedOut = true;
      }
      ++i;
    }
    if (events.tick && Clock::now() - lastTick >= std::chrono::milliseconds(250)) {
      lastTick = Clock::now();
      s.progress.elapsed = Seconds(lastTick - start);
      const size_t ran = s.progress.done - s.progress.resumed;
      s.progress.rate = s.progress.elapsed > 0 ? static_cast<double>(ran) / s.progress.elapsed : 0;
      events.tick(s.progress);
    }
  }
  if (devNull >= 0) close(devNull);
  if (cancel.load()) s.cancelled = true;  // the walk may have been cut short too

  s.progress.elapsed = Seconds(Clock::now() - start);
  // Sorted by path, so the report order does not depend on the order in which files finished.
  std::sort(s.files.begin(), s.files.end(), [](const FileResult& a, const FileResult& b) { return a.file < b.file; });
  std::string error;
  // Written after a cancel too. If report.json fails, report.csv is not attempted, and
  // `reportError` holds the first error.
  if (!WriteFileAtomically(outText, "report.json", ReportJson(s), error) ||
      !WriteFileAtomically(outText, "report.csv", ReportCsv(s.files), error))
    s.reportError = error;
  return s;
}

}  // namespace batch
