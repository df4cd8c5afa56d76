// batch and extract as a user runs them, against independent answers: every
// PNG byte for byte what `export` writes for the file, fields.json what
// `dump --json` prints, the report what the output tree holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "batch_json.h"
#include "nist_engine.h"
#include "transaction_builder.h"

// Declared here so that posix_spawn can hand the test's own environment to the tool.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// VAZI_CORPUS_DIR is a macro set at build time; the result is a plain path join, and the file's
// existence is not checked.
std::string Corpus(const char* name) { return std::string(VAZI_CORPUS_DIR) + "/" + name; }

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string rather
// than an error.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// status stays -1 when the spawn fails or the child ends by a signal instead of exiting.
struct CliRun {
  int status = -1;
  std::string out;
};

// The tool with an argument vector; standard output kept, standard error dropped.
CliRun Cli(std::vector<std::string> args, const fs::path& stdinFile = {}) {
  // The tool path becomes argv[0], which posix_spawn (not posix_spawnp) also uses as the
  // executable path, so VAZI_CLI must be a real path.
  args.insert(args.begin(), VAZI_CLI);
  // The capture file is named only by process id, so calls must not overlap; they never do,
  // because each call waits for its child.
  const fs::path outFile = fs::path(::testing::TempDir()) / ("cli_batch_out_" + std::to_string(getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from the given file or /dev/null, so the tool can never block waiting on
  // the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers point into the by-value copy args, which outlives the spawn and the wait.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CliRun r;
  pid_t pid = -1;
  // If the spawn fails, no child runs, but the capture file is still read and removed below.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read only after waitpid, so the child has closed its output and the capture is complete.
  r.out = Read(outFile);
  fs::remove(outFile);
  return r;
}

// Lists one directory level, not recursively; std::filesystem throws if dir is missing, so callers
// rely on the folder existing. A set makes the comparison independent of directory order.
std::set<std::string> Names(const fs::path& dir, const std::string& suffix) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    // The size test keeps the offset from underflowing for names shorter than the suffix.
    if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) names.insert(n);
  }
  return names;
}

// pHYs of a PNG: pixels per metre, 0 when it has none.
std::pair<uint32_t, uint32_t> Phys(const std::string& png) {
  // Skips the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC.
  size_t at = 8;
  while (at + 12 <= png.size()) {
    auto be = [&](size_t i) {
      const auto* p = reinterpret_cast<const unsigned char*>(png.data() + i);
      return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    const uint32_t length = be(at);
    // pHYs data starts 8 bytes into the chunk with the X then Y pixels-per-unit values; the unit
    // byte is not checked.
    if (png.compare(at + 4, 4, "pHYs") == 0) return {be(at + 8), be(at + 12)};
    // Jumps over the whole chunk: an IHDR at offset 8 with length 13 puts the next chunk at 8 + 12
    // + 13 = 33.
    at += 12 + length;
  }
  return {0, 0};
}

class CliBatch : public ::testing::Test {
 protected:
  // The root is unique per process and per test name, so tests never share folders; remove_all
  // clears leftovers from an earlier crashed run.
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("cli_batch_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    in = root / "in";
    out = root / "out";
    // Only in and in/sub are made; out is left for batch to create.
    fs::create_directories(in / "sub");
  }
  void TearDown() override { fs::remove_all(root); }

  // What `export` writes for the file, and `dump --json` prints.
  void ExpectSameAsExport(const std::string& rel) {
    // Runs `export` into its own folder and checks that the batch folder out/rel has the same PNG
    // names with identical bytes.
    SCOPED_TRACE(rel);
    const fs::path ex = root / "export" / rel;
    ASSERT_EQ(Cli({"export", (in / rel).string(), ex.string()}).status, 0);
    const std::set<std::string> pngs = Names(ex, ".png");
    // Guards against a vacuous pass in which both sides hold no PNG.
    EXPECT_FALSE(pngs.empty());
    EXPECT_EQ(Names(out / rel, ".png"), pngs);
    // EXPECT_TRUE on == keeps gtest from printing large binary strings on a mismatch.
    for (const std::string& png : pngs) EXPECT_TRUE(Read(ex / png) == Read(out / rel / png)) << png;
    EXPECT_EQ(Read(out / rel / "fields.json"), Cli({"dump", "--json", (in / rel).string()}).out);
  }

  // out is where ExpectSameAsExport looks, so each test's main batch run must write there.
  fs::path root, in, out;
};

}  // namespace

TEST_F(CliBatch, OutputsEqualExportAndTheReportIsRight) {
  // Five corpus copies plus random.an2 and wsq-broken.an2 make the seven files counted in the
  // summary line.
  fs::copy_file(Corpus("valid1.1.an2"), in / "valid1.1.an2");
  fs::copy_file(Corpus("type3.an2k"), in / "type3.an2k");
  fs::copy_file(Corpus("sign_vec.an2"), in / "sign_vec.an2");
  fs::copy_file(Corpus("valid1.3.an2"), in / "sub" / "face.an2");
  fs::copy_file(Corpus("All-Supported-Records-test-comp.xml"), in / "sub" / "package.xml");
  std::string random(3000, '\0');
  // Deterministic bytes, so the file is the same on every run: i=0 gives 13>>3 = 1, and i=1 gives
  // 7932>>3 = 991, stored as char 223.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919u + 13u) >> 3);
  std::ofstream(in / "random.an2", std::ios::binary) << random;
  // A WSQ header followed by nothing a decoder can use.
  using namespace tb;
  // The tb helpers build a Type-1 record with an NSR of 19.69 and one Type-4 record whose image
  // data is these 8 bytes plus 200 filler bytes.
  std::ofstream(in / "sub" / "wsq-broken.an2", std::ios::binary)
      << Type1({{4, "1"}}, {{11, "19.69"}}) + Fingerprint(4, 1, std::string("\xFF\xA0\xFF\xA8\x00\x04xx", 8) +
                                                                    std::string(200, '\x55'),
                                                                64, 64, 1);

  // --fields and --native produce the fields.json and stored-data files that the checks below
  // read.
  const CliRun r = Cli({"batch", in.string(), out.string(), "-j", "2", "--fields", "--native"});
  EXPECT_EQ(r.status, 1);  // not every file is ok
  // 4 + 2 + 1 = 7 files, matching the statuses expected in report.json below.
  EXPECT_NE(r.out.find("7 files: 4 ok, 2 partial, 1 errors"), std::string::npos) << r.out;

  for (const char* rel : {"valid1.1.an2", "type3.an2k", "sign_vec.an2", "sub/face.an2"}) ExpectSameAsExport(rel);

  // The data as stored, named by its content.
  const NistTransaction wsq =
      NistReadTraditional(std::make_shared<const std::string>(Read(in / "valid1.1.an2")), NistLimits{});
  EXPECT_EQ(Read(out / "valid1.1.an2" / "type4-0.wsq"), std::string(wsq.Type(4)->list.at(0)->ImageBytes()));
  EXPECT_EQ(Names(out / "sub" / "face.an2", ".jpg"), std::set<std::string>{"type10-0.jpg"});

  // The resolution: the Type-1 NSR for Type-3 (19.69 pixels per mm), the
  // record's scale for Type-10, 500 ppi for the drawn signature.
  EXPECT_EQ(Phys(Read(out / "type3.an2k" / "type3-0.png")), std::make_pair(19690u, 19690u));
  // 500 ppi / 0.0254 m = 19685.04, rounded to 19685.
  EXPECT_EQ(Phys(Read(out / "sign_vec.an2" / "type8-0.png")), std::make_pair(19685u, 19685u));
  batch::JsonValue face;
  std::string error;
  ASSERT_TRUE(batch::ParseJson(Read(out / "sub" / "face.an2" / "fields.json"), face, error)) << error;
  // The type is asserted as "10" before fields 8 and 9 of this entry are used.
  const batch::JsonValue& t10 = face.Find("records")->items.at(1);
  ASSERT_EQ(t10.Find("type")->text, "10");
  const int slc = std::stoi(t10.Find("fields")->Find("8")->text);
  const double hps = std::stod(t10.Find("fields")->Find("9")->text);
  const auto face_phys = Phys(Read(out / "sub" / "face.an2" / "type10-0.png"));
  // SLC 1 means pixels per inch, so 300 gives lround(300 / 0.0254) = 11811; SLC 2 means pixels per
  // centimetre, so ×100; any other value expects no pHYs (0).
  const uint32_t facePpm = slc == 1   ? static_cast<uint32_t>(std::lround(hps / 0.0254))
                           : slc == 2 ? static_cast<uint32_t>(std::lround(hps * 100))
                                      : 0u;
  // Only the X value is compared.
  EXPECT_EQ(face_phys.first, facePpm);

  // The report against the tree: statuses, the PNGs each folder holds, the
  // records fields.json lists (and Type-1).
  batch::JsonValue report;
  ASSERT_TRUE(batch::ParseJson(Read(out / "report.json"), report, error)) << error;
  std::map<std::string, const batch::JsonValue*> files;
  // Keyed by relative path; duplicate entries would collapse, and the size check below catches
  // that.
  for (const batch::JsonValue& f : report.Find("files")->items) files[f.Find("file")->text] = &f;
  const std::map<std::string, std::string> expected = {
      {"valid1.1.an2", "ok"},       {"type3.an2k", "ok"},          {"sign_vec.an2", "ok"},
      {"sub/face.an2", "ok"},       {"sub/package.xml", "partial"}, {"random.an2", "error"},
      {"sub/wsq-broken.an2", "partial"},
  };
  ASSERT_EQ(files.size(), expected.size());
  for (const auto& [rel, status] : expected) {
    SCOPED_TRACE(rel);
    ASSERT_TRUE(files.count(rel));
    const batch::JsonValue& f = *files[rel];
    EXPECT_EQ(f.Find("status")->text, status);
    int64_t images = -1, records = -1;
    ASSERT_TRUE(f.Find("images")->AsInt64(images));
    ASSERT_TRUE(f.Find("records")->AsInt64(records));
    // Only PNGs are counted, so stored .wsq or .jpg files are not images here; the output folder
    // must exist even for the error file.
    EXPECT_EQ(images, static_cast<int64_t>(Names(out / rel, ".png").size()));
    // Error files have no fields.json; the report's record count is the listed records plus the
    // Type-1.
    if (status != "error") {
      batch::JsonValue fields;
      ASSERT_TRUE(batch::ParseJson(Read(out / rel / "fields.json"), fields, error));
      EXPECT_EQ(records, static_cast<int64_t>(fields.Find("records")->items.size()) + 1);
    }
  }
  // at(0) throws if an entry has no messages, which fails the test.
  auto firstMessage = [&](const std::string& rel) { return files[rel]->Find("messages")->items.at(0).text; };
  // rfind at position 0 is a prefix test.
  EXPECT_EQ(firstMessage("random.an2").rfind("Error: this file is not an ANSI/NIST-ITL transaction", 0), 0u);
  EXPECT_NE(firstMessage("sub/wsq-broken.an2").find("could not be decoded"), std::string::npos);
  EXPECT_TRUE(fs::exists(out / "sub" / "wsq-broken.an2" / "type4-0.wsq"));  // kept even when undecodable
  // The totals must equal the sum of the per-file image counts.
  int64_t total = 0;
  ASSERT_TRUE(report.Find("totals")->Find("images")->AsInt64(total));
  int64_t sum = 0;
  for (const auto& [rel, f] : files) {
    int64_t n = 0;
    f->Find("images")->AsInt64(n);
    sum += n;
  }
  EXPECT_EQ(total, sum);
  const std::string csv = Read(out / "report.csv");
  // 8 line ends are one header line plus one row for each of the seven files.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 8);
  // The leading newline anchors the match to the start of a row; the row must carry 2 then 0 right
  // after the status.
  EXPECT_NE(csv.find("\nsub/wsq-broken.an2,partial,2,0,"), std::string::npos) << csv;

  // --types: only those records' files.
  const fs::path typed = root / "typed";
  // --ext an2 leaves out the .an2k and .xml inputs entirely; the exit status is still 1 because
  // not every selected file is ok.
  EXPECT_EQ(Cli({"batch", in.string(), typed.string(), "--types", "10", "--ext", "an2"}).status, 1);
  EXPECT_EQ(Names(typed / "sub" / "face.an2", ".png"), std::set<std::string>{"type10-0.png"});
  // The folder is still made but holds no PNG, since only Type-10 images are written.
  EXPECT_TRUE(Names(typed / "valid1.1.an2", ".png").empty());
  EXPECT_FALSE(fs::exists(typed / "type3.an2k"));  // not an .an2
  EXPECT_FALSE(fs::exists(typed / "sub" / "package.xml"));
}

TEST_F(CliBatch, ArgumentsAndExitStatuses) {
  fs::copy_file(Corpus("sign_vec.an2"), in / "a.an2");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::string i = in.string(), o = out.string();
  // Each case expects exit status 0 for a valid run and 2 for a rejected argument: -j must lie in
  // 1..64, the timeout must be a positive number, the output may not contain the input, and
  // extract needs an output folder.
  const Case cases[] = {
      {{"batch", i, o}, 0},
      {{"batch", i, o, "--resume", "-j1", "--timeout", "5", "--memory-limit", "2048"}, 0},
      {{"batch", i}, 2},
      {{"batch", i, o, "-j", "0"}, 2},
      {{"batch", i, o, "-j", "65"}, 2},
      {{"batch", i, o, "--types", "23"}, 2},
      {{"batch", i, o, "--timeout", "0"}, 2},
      {{"batch", i, o, "--timeout", "x"}, 2},
      {{"batch", i, o, "--frobnicate"}, 2},
      {{"batch", (root / "missing").string(), o}, 2},
      {{"batch", i, root.string()}, 2},  // the input inside the output
      {{"batch", i, o, "--files", (root / "no-list").string()}, 2},
      {{"extract", (in / "a.an2").string()}, 2},
      {{"extract", (in / "a.an2").string(), (root / "x").string(), "--types", "0"}, 2},
  };
  for (const Case& c : cases) {
    std::string line;
    // Joins the arguments so that a failure names the case.
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(Cli(c.args).status, c.status) << line;
  }
  // A list on standard input.
  std::ofstream(root / "list.txt") << "a.an2\n";
  // "--files -" reads relative names from standard input, here redirected from list.txt.
  const CliRun r = Cli({"batch", i, (root / "listed").string(), "--files", "-"}, root / "list.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(root / "listed" / "a.an2" / "type8-0.png"));
}

// Ctrl-C stops the run and leaves a report of what was done; --resume then
// does the rest only, and the whole is what export writes.
TEST_F(CliBatch, InterruptThenResume) {
  // Five copies of one file allow every output to be checked against a single export.
  for (int i = 0; i < 5; ++i) fs::copy_file(Corpus("type4-slaps.an2k"), in / ("slaps" + std::to_string(i) + ".an2"));
  // -j 1 processes files one at a time, so a stop after the first leaves work undone.
  std::vector<std::string> args = {VAZI_CLI, "batch", in.string(), out.string(), "-j", "1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is silenced; standard error is inherited.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Once the first file is done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Counts result.json files anywhere under out, one per finished file.
  auto marks = [&] {
    size_t n = 0;
    if (fs::exists(out))
      for (const auto& e : fs::recursive_directory_iterator(out)) n += e.path().filename() == "result.json";
    return n;
  };
  // Polls every 20 ms for up to 60 s; on timeout the signal is still sent, and the checks below
  // then fail.
  while (marks() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // SIGINT is what Ctrl-C sends.
  kill(pid, SIGINT);
  const auto interrupted = std::chrono::steady_clock::now();
  int raw = 0;
  waitpid(pid, &raw, 0);
  // The tool must stop within 2 s of the signal, not finish the remaining files.
  EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(2));
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);

  batch::JsonValue report;
  std::string error;
  ASSERT_TRUE(batch::ParseJson(Read(out / "report.json"), report, error)) << error;
  EXPECT_TRUE(report.Find("totals")->Find("cancelled")->boolean);
  const size_t done = report.Find("files")->items.size();
  EXPECT_GE(done, 1u);
  EXPECT_LT(done, 5u);
  // The report lists exactly the files that left a result.json.
  EXPECT_EQ(marks(), done);
  // No entry whose name starts with ".vazi-tmp-" may survive the interrupt.
  for (const auto& e : fs::recursive_directory_iterator(out))
    EXPECT_NE(e.path().filename().string().rfind(".vazi-tmp-", 0), 0u) << e.path();

  // Two workers finish the remaining files alongside the already finished ones.
  const CliRun again = Cli({"batch", in.string(), out.string(), "--resume", "-j", "2"});
  EXPECT_EQ(again.status, 0) << again.out;
  ASSERT_TRUE(batch::ParseJson(Read(out / "report.json"), report, error)) << error;
  ASSERT_EQ(report.Find("files")->items.size(), 5u);
  size_t resumed = 0;
  for (const batch::JsonValue& f : report.Find("files")->items) {
    resumed += f.Find("resumed")->boolean;
    EXPECT_EQ(f.Find("status")->text, "ok");
  }
  // The resumed flags match exactly the files finished before the interrupt.
  EXPECT_EQ(resumed, done);
  const fs::path ex = root / "export";
  ASSERT_EQ(Cli({"export", Corpus("type4-slaps.an2k"), ex.string()}).status, 0);
  // Each copy's PNGs must be byte-identical to the single export.
  for (int i = 0; i < 5; ++i)
    for (const std::string& png : Names(ex, ".png"))
      EXPECT_TRUE(Read(ex / png) == Read(out / ("slaps" + std::to_string(i) + ".an2") / png)) << i << png;
}

// The README's GNU parallel example, where parallel is installed.
TEST_F(CliBatch, GnuParallelOverAFileList) {
  // std::system returns non-zero when `command -v` finds no parallel.
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  fs::copy_file(Corpus("sign_vec.an2"), in / "a.an2");
  fs::copy_file(Corpus("type3.an2k"), in / "sub" / "b.an2");
  const std::string cli = VAZI_CLI;
  // Writes input-relative names to files.txt; parallel feeds one line to each of its 2 batch
  // processes sharing out; the final --resume run writes the combined report.
  const std::string script = "cd '" + root.string() + "' && (cd in && find . -type f -printf '%P\\n') > files.txt && " +
                             "parallel --pipe -N 1 -j 2 '" + cli + "' batch in out -j 1 --files - < files.txt && '" +
                             cli + "' batch in out --resume > /dev/null";
  ASSERT_EQ(std::system(script.c_str()), 0);
  batch::JsonValue report;
  std::string error;
  ASSERT_TRUE(batch::ParseJson(Read(out / "report.json"), report, error)) << error;
  ASSERT_EQ(report.Find("files")->items.size(), 2u);
  // Every file was done by the parallel jobs, so the final run resumes all of them.
  for (const batch::JsonValue& f : report.Find("files")->items) EXPECT_TRUE(f.Find("resumed")->boolean);
}
