// Reading a large XML transaction: the image-bearing packages of the sample
// transaction, each carrying img.jp2 as its image, repeated to about 30 MB.
// Targets: one read within 1 s, and a peak memory of at most 4 times the file
// size. The peak of one read is measured in a fresh process of this program
// (--peak-read=memory|path FILE), so that nothing earlier in the run hides it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/nist_engine.h"
#include "xml/nist_xml.h"

namespace {

// Build target of 30 MiB. Packages are added until the text reaches it, so the document exceeds it
// by at most one package plus the closing tag.
constexpr size_t kTargetBytes = 30u << 20;

std::string Slurp(const std::string& path) {
  // Opening at the end makes tellg give the size. A missing file fails the stream and yields an
  // empty string.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (!in || size < 0) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  return bytes;
}

// Standard base64 with a line break after every 76 output characters. For example, the three bytes
// "Man" become "TWFu", and a single leftover byte becomes two characters and "==".
std::string Base64Wrapped(std::string_view bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Size estimate: 4 characters per 3 input bytes, plus room for breaks, since 57 input bytes fill
  // one 76-character line.
  out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 8);
  size_t i = 0, line = 0;
  auto put = [&](char c) {
    out += c;
    // Padding characters count toward the line too. An output whose length is a multiple of 76
    // ends with a line break.
    if (++line == 76) {
      out += '\n';
      line = 0;
    }
  };
  // Full triples only. Their 24 bits split into four 6-bit indices into the alphabet; the 1 or 2
  // remaining bytes are padded below.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    put(a[v >> 18]), put(a[v >> 12 & 63]), put(a[v >> 6 & 63]), put(a[v & 63]);
  }
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    put(a[v >> 18]), put(a[v >> 12 & 63]), put('='), put('=');
  } else if (bytes.size() - i == 2) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    put(a[v >> 18]), put(a[v >> 12 & 63]), put(a[v >> 6 & 63]), put('=');
  }
  return out;
}

// Collects the text pugixml prints into one string.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Compares names without their namespace prefix, so "itl:BinaryBase64Object" matches
// "BinaryBase64Object".
bool LocalNameIs(pugi::xml_node node, std::string_view local) {
  std::string_view name = node.name();
  if (const size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name == local;
}

// True when the name is the package element of one of kNistRecordTypes. Types for which
// XmlPackageElementName gives null never match.
bool IsReadPackage(std::string_view name) {
  for (int type : kNistRecordTypes)
    if (const char* p = XmlPackageElementName(type); p && name == p) return true;
  return false;
}

struct LargeDocument {
  std::string text;
  // Number of image packages appended, counting each repeat.
  int imagePackages = 0;
};

// The sample's head and its packages without an image once, then the packages
// the reader takes that carry an image, round after round, each image
// replaced by img.jp2.
LargeDocument BuildLargeDocument() {
  const std::string corpus = Slurp(std::string(VAZI_CORPUS_DIR) + "/All-Supported-Records-test-comp.xml");
  const std::string jp2 = Base64Wrapped(Slurp(std::string(VAZI_CORPUS_DIR) + "/img.jp2"));
  LargeDocument doc;
  pugi::xml_document source;
  // The text before the first package, including the root's opening tag, is kept verbatim as the
  // head of the large document.
  const size_t firstPackage = corpus.find("<itl:Package");
  if (jp2.empty() || firstPackage == std::string::npos ||
      !source.load_buffer(corpus.data(), corpus.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
    return doc;
  const pugi::xml_node root = source.document_element();

  std::string once;
  std::vector<std::string> images;
  // Walks the top-level elements under the root. Each is printed raw, without indentation, after
  // its images are replaced.
  for (pugi::xml_node package : root.children()) {
    if (package.type() != pugi::node_element) continue;
    bool hasImage = false;
    // Recursive lambda that passes itself as self. It sets every BinaryBase64Object below the
    // package to the encoded img.jp2 and does not descend into those objects.
    auto replaceImages = [&](auto&& self, pugi::xml_node node) -> void {
      for (pugi::xml_node c : node.children()) {
        if (c.type() != pugi::node_element) continue;
        if (LocalNameIs(c, "BinaryBase64Object")) {
          c.text().set(jp2.c_str());
          hasImage = true;
        } else {
          self(self, c);
        }
      }
    };
    replaceImages(replaceImages, package);
    StringWriter w;
    package.print(w, "", pugi::format_raw);
    w.text += '\n';
    // Only packages that carry an image and that the reader takes are repeated. All others appear
    // once, after the head.
    if (hasImage && IsReadPackage(package.name()))
      images.push_back(std::move(w.text));
    else
      once += w.text;
  }
  // Without an image package the document stays empty, and both read benchmarks skip.
  if (images.empty()) return doc;

  const std::string head = corpus.substr(0, firstPackage);
  // The closing tag uses the root's qualified name, matching the opening tag kept in the head.
  const std::string tail = std::string("</") + root.name() + ">\n";
  size_t largest = 0;
  for (const std::string& p : images) largest = std::max(largest, p.size());
  // Reserved for the worst case, where the target is passed by one of the largest packages, so the
  // appends do not reallocate.
  doc.text.reserve(kTargetBytes + largest + head.size() + once.size() + tail.size());
  doc.text = head + once;
  // Repeats the image packages round-robin until the text reaches the target.
  for (size_t i = 0; doc.text.size() < kTargetBytes; ++i, ++doc.imagePackages) doc.text += images[i % images.size()];
  doc.text += tail;
  return doc;
}

// Built on first use. main calls it before any benchmark runs, so the build is in no measurement.
const LargeDocument& Large() {
  static const LargeDocument doc = BuildLargeDocument();
  return doc;
}

// Creates the engine once per process. It clears the error handler and installs an empty notice
// sink before every measured read.
void PrepareEngine() {
  if (!nist_initialized) {
    NIST_Engine_Create();
    nist_initialized = true;
  }
  nist_error_handler = 0;
  SetNISTNoticeSink([](const std::string&) {});
}

// A read as the viewer does it: after the previous transaction was dropped.
void DropTransaction() {
  // Untimed in the benchmarks, which pause around it, so each read starts from an emptied
  // transaction.
  AllNistHasChanged(1);
  clearNist();
}

// Sums the records of every type held after a read, for the peak report.
int RecordsRead() {
  int n = 0;
  for (int type : kNistRecordTypes) n += static_cast<int>(NistType(type)->list.size());
  return n;
}

void BM_ReadLargeXmlFromMemory(benchmark::State& state) {
  PrepareEngine();
  const LargeDocument& doc = Large();
  if (doc.text.empty()) {
    state.SkipWithError("sample files missing");
    return;
  }
  std::string error;
  for (auto _ : state) {
    if (!ReadXMLnistFileFromMemory(doc.text.data(), doc.text.size(), error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    DropTransaction();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.text.size()));
  state.counters["file_MB"] = static_cast<double>(doc.text.size()) / (1 << 20);
  state.counters["image_packages"] = doc.imagePackages;
}
BENCHMARK(BM_ReadLargeXmlFromMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Set by main only after the document file is written; empty makes BM_ReadLargeXmlFromPath skip.
std::string g_tempFile;

// The viewer's way: from the file.
void BM_ReadLargeXmlFromPath(benchmark::State& state) {
  PrepareEngine();
  if (g_tempFile.empty()) {
    state.SkipWithError("no document file");
    return;
  }
  std::string error;
  for (auto _ : state) {
    if (!ReadXMLnistFileFromPath(g_tempFile, error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    DropTransaction();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(g_tempFile)));
}
BENCHMARK(BM_ReadLargeXmlFromPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The maximum resident set is a high-water mark that never falls, reported in KiB on Linux. A
// later value minus an earlier one is how far the peak rose between them.
long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One read in this process: prints "peak <how> <KiB over the start> <file bytes>
// <records>".
int MeasurePeak(const std::string& how, const std::string& file) {
  // The start figure is taken after the engine exists, so the engine's own start-up is not
  // counted. In "memory" mode the slurped copy of the file does count in the peak.
  PrepareEngine();
  const long start = MaxRssKiB();
  std::string error;
  int ok = 0;
  if (how == "memory") {
    const std::string bytes = Slurp(file);
    ok = ReadXMLnistFileFromMemory(bytes.data(), bytes.size(), error);
  } else {
    ok = ReadXMLnistFileFromPath(file, error);
  }
  const long peak = MaxRssKiB() - start;
  // On failure only stderr gets a line. The parent then reads nothing from stdout and reports "not
  // measured".
  if (!ok) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("peak %s %ld %llu %d\n", how.c_str(), peak,
              static_cast<unsigned long long>(std::filesystem::file_size(file)), RecordsRead());
  return 0;
}

// Runs this program again for one measured read and reports its figures.
void ReportPeak(const char* self, const char* how) {
  // Runs this program through the shell, reads its first output line and parses the figures
  // MeasurePeak printed.
  const std::string command = std::string("'") + self + "' --peak-read=" + how + " '" + g_tempFile + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return;
  char line[256] = {0};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  long kib = 0;
  unsigned long long bytes = 0;
  int records = 0;
  char kind[16] = {0};
  // %15s leaves room in the 16-byte kind buffer. bytes == 0 is rejected so the ratio below never
  // divides by zero.
  if (!got || std::sscanf(line, "peak %15s %ld %llu %d", kind, &kib, &bytes, &records) != 4 || bytes == 0) {
    std::printf("peak memory of one read (%s): not measured\n", how);
    return;
  }
  // Ratio of peak to file size. For example, a rise of 122,880 KiB (120 MiB) for a 30 MiB file
  // gives 4.00.
  std::printf("peak memory of one read from %-6s: %.1f MB for a %.1f MB file (%d records): %.2f x the file size "
              "(target <= 4)\n",
              how, kib / 1024.0, bytes / 1048576.0, records, kib * 1024.0 / static_cast<double>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode is handled before benchmark::Initialize, so its arguments are never reported as
  // unrecognized. argv[1] + 12 skips "--peak-read=".
  if (argc == 3 && std::strncmp(argv[1], "--peak-read=", 12) == 0) return MeasurePeak(argv[1] + 12, argv[2]);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const LargeDocument& doc = Large();
  const std::filesystem::path temp =
      std::filesystem::temp_directory_path() / ("bench_xml_" + std::to_string(getpid()) + ".xml");
  if (!doc.text.empty()) {
    // Written once for the path benchmark and the child processes, so it is removed only after
    // both peak reports.
    std::ofstream(temp, std::ios::binary).write(doc.text.data(), static_cast<std::streamsize>(doc.text.size()));
    g_tempFile = temp.string();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_tempFile.empty()) {
    std::printf("document: %.1f MB, %d image packages of img.jp2\n", doc.text.size() / 1048576.0, doc.imagePackages);
    std::printf("target: one read <= 1000 ms (see the times above)\n");
    // /proc/self/exe (Linux) gives this executable's path for the child runs.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ReportPeak(self.c_str(), "memory");
    ReportPeak(self.c_str(), "path");
    std::filesystem::remove(temp);
  }
  return 0;
}
