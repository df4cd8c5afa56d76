// The runner with a stand-in worker whose input files say what it does: a
// crash, a hang or a missing result costs that file only; cancel, resume and
// the folders' safety rules.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "batch_json.h"
#include "batch_runner.h"

namespace fs = std::filesystem;
using batch::Status;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class BatchRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("batch_runner_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    in = root / "in";
    out = root / "out";
    fs::create_directories(in);
    log = (root / "starts.log").string();
    setenv("FAKE_WORKER_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FAKE_WORKER_LOG");
    fs::remove_all(root);
  }

  batch::Options Options() const {
    batch::Options o;
    o.inDir = in.string();
    o.outDir = out.string();
    o.workers = 2;
    o.workerProgram = VAZI_FAKE_WORKER;
    // The sanitizer builds' workers reserve far more address space than any limit.
    o.memoryLimitMb = 0;
    return o;
  }

  batch::Summary Run(const batch::Options& o) {
    std::atomic<bool> cancel{false};
    return batch::RunBatch(o, {}, cancel);
  }

  size_t Starts() const {
    std::ifstream f(log);
    size_t n = 0;
    for (std::string line; std::getline(f, line);) ++n;
    return n;
  }

  std::map<std::string, batch::FileResult> ByFile(const batch::Summary& s) {
    std::map<std::string, batch::FileResult> m;
    for (const batch::FileResult& r : s.files) m[r.file] = r;
    return m;
  }

  fs::path root, in, out;
  std::string log;
};

}  // namespace

// Each kind of worker end gives its status and message; the others are
// complete; the report says the same as the summary.
TEST_F(BatchRunner, EveryFileCostsOnlyItself) {
  struct Case {
    const char* file;
    const char* content;
    Status status;
    const char* message;  // part of the first message; "" for none
  };
  const Case cases[] = {
      {"a/good1.an2", "ok", Status::kOk, ""},
      {"a/b/good2.nist", "ok", Status::kOk, ""},
      {"partial.an2", "partial", Status::kPartial, "could not be decoded"},
      {"crash.an2", "crash", Status::kError, "the worker crashed (signal 11, SIGSEGV"},
      {"hang.an2", "hang", Status::kError, "stopped after the time limit of 1.000 s"},
      {"noresult.an2", "noresult", Status::kError, "the worker ended without a result (exit status 0)"},
      {"z/failwrite.an2", "fail-write", Status::kError, "the worker ended without a result (exit status 1)"},
  };
  for (const Case& c : cases) Write(in / c.file, c.content);
  batch::Options o = Options();
  o.timeoutSeconds = 1;
  std::vector<std::string> seen;
  batch::Events events;
  size_t total = 0;
  events.started = [&](size_t n) { total = n; };
  events.fileDone = [&](const batch::FileResult& r, const batch::Progress& p) {
    seen.push_back(r.file);
    EXPECT_EQ(p.done, seen.size());
  };
  std::atomic<bool> cancel{false};
  const auto t0 = std::chrono::steady_clock::now();
  const batch::Summary s = batch::RunBatch(o, events, cancel);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.reportError, "");
  EXPECT_EQ(total, std::size(cases));
  EXPECT_EQ(seen.size(), std::size(cases));
  auto results = ByFile(s);
  ASSERT_EQ(results.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const batch::FileResult& r = results[c.file];
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.input, (fs::canonical(in) / c.file).string());
    if (*c.message) {
      ASSERT_FALSE(r.messages.empty());
      EXPECT_NE(r.messages[0].find(c.message), std::string::npos) << r.messages[0];
    }
    if (c.status != Status::kError) {
      EXPECT_EQ(r.images, 1);
      EXPECT_EQ(Read(out / c.file / "type4-0.png"), "PNG of " + fs::path(c.file).filename().string());
    }
    // A killed worker's temporary files are gone.
    for (const auto& e : fs::directory_iterator(out / c.file))
      EXPECT_NE(e.path().filename().string().rfind(".vazi-tmp-", 0), 0u) << e.path();
  }
  EXPECT_EQ(s.progress.ok, 2u);
  EXPECT_EQ(s.progress.partial, 1u);
  EXPECT_EQ(s.progress.errors, 4u);
  EXPECT_FALSE(s.cancelled);

  // report.json: the files by path with the same statuses, and the totals.
  batch::JsonValue report;
  std::string error;
  ASSERT_TRUE(batch::ParseJson(Read(out / "report.json"), report, error)) << error;
  const batch::JsonValue* files = report.Find("files");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->items.size(), std::size(cases));
  std::string previous;
  for (const batch::JsonValue& f : files->items) {
    const std::string name = f.Find("file")->text;
    EXPECT_LT(previous, name);
    previous = name;
    EXPECT_EQ(f.Find("status")->text, batch::StatusName(results[name].status));
    double seconds = -1;
    EXPECT_TRUE(f.Find("seconds")->AsDouble(seconds));
    EXPECT_GE(seconds, 0);
  }
  const batch::JsonValue* totals = report.Find("totals");
  ASSERT_TRUE(totals);
  int64_t n = 0;
  EXPECT_TRUE(totals->Find("error")->AsInt64(n));
  EXPECT_EQ(n, 4);
  EXPECT_TRUE(totals->Find("images")->AsInt64(n));
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(totals->Find("cancelled")->boolean);

  // report.csv: a header and one line per file.
  const std::string csv = Read(out / "report.csv");
  EXPECT_EQ(csv.rfind("file,status,records,images,seconds,resumed,messages\n", 0), 0u);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(std::size(cases)) + 1);
  EXPECT_NE(csv.find("\ncrash.an2,error,0,0,"), std::string::npos);
}

// The arguments, the limits and the streams a worker gets.
TEST_F(BatchRunner, WorkerArgumentsAndLimits) {
  Write(in / "x.an2", "limits");
  batch::Options o = Options();
  o.request.native = true;
  o.request.types = {4, 14};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  o.memoryLimitMb = 1500;
#endif
  const batch::Summary s = Run(o);
  ASSERT_EQ(s.files.size(), 1u);
  const batch::FileResult& r = s.files[0];
  ASSERT_EQ(r.messages.size(), 2u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_EQ(r.messages[0], "as=1500 core=0 stdout=other");
#endif
  EXPECT_EQ(r.messages[1], "extract " + (fs::canonical(in) / "x.an2").string() + " " +
                               (fs::canonical(out) / "x.an2").string() + " -j 1 --native --types 4,14 ");
}

TEST_F(BatchRunner, CancelStopsPromptlyAndReportsWhatWasDone) {
  for (int i = 0; i < 12; ++i) Write(in / ("f" + std::to_string(100 + i) + ".an2"), "slow 400");
  batch::Options o = Options();
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point cancelledAt;
  batch::Events events;
  events.fileDone = [&](const batch::FileResult&, const batch::Progress& p) {
    if (p.done == 2) {
      cancel = true;
      cancelledAt = std::chrono::steady_clock::now();
    }
  };
  batch::Summary s;
  // From another thread, as the viewer runs it.
  std::thread runner([&] { s = batch::RunBatch(o, events, cancel); });
  runner.join();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::milliseconds(300));
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(s.files.size(), 2u);
  EXPECT_EQ(s.notRun, 10u);
  EXPECT_EQ(s.progress.total, 12u);
  batch::JsonValue report;
  std::string error;
  ASSERT_TRUE(batch::ParseJson(Read(out / "report.json"), report, error)) << error;
  EXPECT_EQ(report.Find("files")->items.size(), 2u);
  EXPECT_TRUE(report.Find("totals")->Find("cancelled")->boolean);
  int64_t notRun = 0;
  EXPECT_TRUE(report.Find("totals")->Find("not_run")->AsInt64(notRun));
  EXPECT_EQ(notRun, 10);
  // The killed workers' folders hold no result and no temporary file.
  size_t marks = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    marks += e.path().filename() == "result.json";
    EXPECT_NE(e.path().filename().string().rfind(".vazi-tmp-", 0), 0u);
  }
  EXPECT_EQ(marks, 2u);
}

// A worker stopped after it wrote its result has done its file: the report
// lists it, as its output folder shows it done.
TEST_F(BatchRunner, CancelKeepsAResultWrittenBeforeTheStop) {
  Write(in / "a.an2", "linger");
  Write(in / "b.an2", "hang");
  std::atomic<bool> cancel{false};
  batch::Summary s;
  std::thread runner([&] { s = batch::RunBatch(Options(), {}, cancel); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(out / "a.an2" / "result.json") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  cancel = true;
  runner.join();
  EXPECT_TRUE(s.cancelled);
  ASSERT_EQ(s.files.size(), 1u);
  EXPECT_EQ(s.files[0].file, "a.an2");
  EXPECT_EQ(s.files[0].status, Status::kOk);
  EXPECT_EQ(s.notRun, 1u);
  EXPECT_FALSE(fs::exists(out / "b.an2" / "result.json"));
}

// --resume takes what is complete and redoes what is not: a file whose
// worker crashed, a changed input, a missing output, another request.
TEST_F(BatchRunner, ResumeSkipsCompleteOutputsOnly) {
  Write(in / "a.an2", "ok");
  Write(in / "b.an2", "ok");
  Write(in / "c.an2", "ok");
  Write(in / "d.an2", "crash");
  Write(in / "e.an2", "partial");
  batch::Options o = Options();
  batch::Summary first = Run(o);
  ASSERT_EQ(first.files.size(), 5u);
  EXPECT_EQ(Starts(), 5u);

  o.resume = true;
  batch::Summary again = Run(o);
  EXPECT_EQ(Starts(), 6u);  // only the crashed one again
  EXPECT_EQ(again.progress.resumed, 4u);
  auto results = ByFile(again);
  EXPECT_TRUE(results["a.an2"].resumed);
  EXPECT_EQ(results["e.an2"].status, Status::kPartial);
  EXPECT_EQ(results["e.an2"].messages, ByFile(first)["e.an2"].messages);
  EXPECT_FALSE(results["d.an2"].resumed);
  EXPECT_NE(Read(out / "report.json").find("\"resumed\": true"), std::string::npos);

  // Changed input, missing output, a truncated mark.
  Write(in / "a.an2", "ok  ");
  fs::remove(out / "b.an2" / "type4-0.png");
  const std::string mark = Read(out / "c.an2" / "result.json");
  Write(out / "c.an2" / "result.json", mark.substr(0, mark.size() / 2));
  again = Run(o);
  EXPECT_EQ(Starts(), 6u + 4u);  // a, b, c and the crash again
  EXPECT_EQ(again.progress.resumed, 1u);
  EXPECT_EQ(Read(out / "b.an2" / "type4-0.png"), "PNG of b.an2");

  // Another request redoes every file.
  o.request.fields = true;
  again = Run(o);
  EXPECT_EQ(Starts(), 10u + 5u);
  EXPECT_EQ(again.progress.resumed, 0u);
}

// Nothing outside OUT_DIR: the output folder inside the input one is not
// walked, the input inside the output one is refused, a link planted in the
// output tree is not followed, list entries outside IN_DIR are refused.
TEST_F(BatchRunner, FolderSafety) {
  Write(in / "one.an2", "ok");
  Write(in / "sub" / "two.an2", "ok");
  Write(in / "report.json", "ok");
  batch::Options o = Options();

  // OUT_DIR inside IN_DIR: its files are not inputs, whatever runs first.
  o.outDir = (in / "out").string();
  batch::Summary s = Run(o);
  ASSERT_EQ(s.error, "");
  s = Run(o);
  auto results = ByFile(s);
  EXPECT_EQ(results.size(), 3u);
  EXPECT_EQ(results["report.json"].status, Status::kError);
  EXPECT_NE(results["report.json"].messages[0].find("name of the report"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(in / "out" / "report.json"));

  // IN_DIR inside (or equal to) OUT_DIR is refused before anything runs.
  for (const fs::path& bad : {root, in}) {
    o.outDir = bad.string();
    s = Run(o);
    EXPECT_NE(s.error.find("inside the output directory"), std::string::npos) << bad;
  }

  // A link in the output tree that leads elsewhere is not followed.
  const fs::path elsewhere = root / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(out);
  fs::create_directory_symlink(elsewhere, out / "sub");
  o.outDir = out.string();
  s = Run(o);
  results = ByFile(s);
  EXPECT_EQ(results["sub/two.an2"].status, Status::kError);
  EXPECT_NE(results["sub/two.an2"].messages[0].find("not a plain folder"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(results["one.an2"].status, Status::kOk);

  // A list: entries relative to IN_DIR or inside it; others refused.
  fs::remove(out / "sub");
  o.useList = true;
  o.list = {"sub/two.an2", "./one.an2", "../in/one.an2", (in / "sub" / "two.an2").string(), "/etc/passwd",
            "missing.an2", "sub"};
  s = Run(o);
  results = ByFile(s);
  EXPECT_EQ(results["sub/two.an2"].status, Status::kOk);
  EXPECT_EQ(results["one.an2"].status, Status::kOk);
  EXPECT_EQ(results["../in/one.an2"].messages, std::vector<std::string>{"not a file inside the input directory"});
  EXPECT_EQ(results["/etc/passwd"].messages, std::vector<std::string>{"not a file inside the input directory"});
  EXPECT_EQ(results["missing.an2"].messages, std::vector<std::string>{"not found, or not a regular file"});
  EXPECT_EQ(results["sub"].status, Status::kError);
  EXPECT_EQ(s.files.size(), 6u);
  EXPECT_FALSE(fs::exists(out / "etc"));
}

// The walk: extensions, subfolders or not; bad options stop before anything.
TEST_F(BatchRunner, WalkFiltersAndBadOptions) {
  Write(in / "a.NIST", "ok");
  Write(in / "b.an2", "ok");
  Write(in / "c.txt", "ok");
  Write(in / "deep" / "d.nist", "ok");
  batch::Options o = Options();
  o.extensions = batch::ParseExtensions("nist");
  batch::Summary s = Run(o);
  EXPECT_EQ(ByFile(s).size(), 2u);
  EXPECT_TRUE(ByFile(s).count("deep/d.nist"));
  o.recursive = false;
  s = Run(o);
  ASSERT_EQ(s.files.size(), 1u);
  EXPECT_EQ(s.files[0].file, "a.NIST");
  o.extensions = batch::ParseExtensions("*");
  o.recursive = true;
  EXPECT_EQ(Run(o).files.size(), 4u);

  struct Bad {
    const char* what;
    std::function<void(batch::Options&)> change;
  };
  const Bad bad[] = {
      {"input", [&](batch::Options& b) { b.inDir = (root / "missing").string(); }},
      {"workers", [](batch::Options& b) { b.workers = 65; }},
      {"time limit", [](batch::Options& b) { b.timeoutSeconds = 0; }},
      {"worker program", [](batch::Options& b) { b.workerProgram = "/nonexistent/worker"; }},
  };
  for (const Bad& b : bad) {
    batch::Options changed = Options();
    b.change(changed);
    fs::remove_all(out);
    EXPECT_NE(Run(changed).error, "") << b.what;
    EXPECT_FALSE(fs::exists(out / "report.json")) << b.what;
  }
}

// A host that ignores SIGCHLD has its children reaped for it: the runner
// still sees each worker end and takes its result.
TEST_F(BatchRunner, HostIgnoringChildSignals) {
  Write(in / "a.an2", "ok");
  Write(in / "b.an2", "noresult");
  struct sigaction ignore {}, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &old);
  const batch::Summary s = Run(Options());
  sigaction(SIGCHLD, &old, nullptr);
  auto results = ByFile(s);
  EXPECT_EQ(results["a.an2"].status, Status::kOk);
  EXPECT_EQ(results["b.an2"].status, Status::kError);
}
