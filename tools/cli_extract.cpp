// extract: the outputs of one file of a batch, and result.json last, which
// says what was done and marks the outputs complete.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>

#include "batch_json.h"
#include "batch_result.h"
#include "cli_commands.h"
#include "nist_engine.h"
#include "output_files.h"

namespace cli {
namespace {

// Converts each message from Latin-1 to UTF-8 for the JSON result; it appends all of Messages(),
// so calling it twice in one run would duplicate them.
void TakeMessages(batch::FileResult& r) {
  for (const std::string& m : Messages()) r.messages.push_back(batch::Latin1ToUtf8(m));
}

// The elapsed time is measured from the start of Extract, so it includes creating the folder and
// loading the file.
bool WriteResult(const std::string& dir, batch::FileResult& r, std::chrono::steady_clock::time_point start) {
  batch::CapMessages(r.messages);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string error;
  if (batch::WriteFileAtomically(dir, std::string(batch::kResultFileName), batch::ResultToJson(r), error))
    return true;
  std::cerr << "Error: " << error << "\n";
  return false;
}

void Run(const std::string& path, const std::string& dir, const ExtractOptions& options, batch::FileResult& r) {
  const LoadResult loaded = Load(path);
  if (!loaded.read) {
    TakeMessages(r);
    return;
  }
  if (NistType(1)->present != 1) {
    // Well-formed XML that holds no transaction package, say.
    bool said = false;
    // The generic error is added only when the loader has not already reported a message beginning
    // with "Error".
    for (const std::string& m : Messages()) said = said || m.rfind("Error", 0) == 0;
    if (!said) Messages().push_back("Error: this file is not an ANSI/NIST-ITL transaction: it holds no Type-1 record.");
    TakeMessages(r);
    return;
  }
  // The 1 counts the Type-1 record, which AllRecords leaves out.
  r.records = 1 + static_cast<int>(AllRecords().size());

  // Sizes for fields.json without keeping every picture.
  std::map<const NistRecord*, std::pair<int, int>> sizes;
  // Maps each record's (type, index) to its address, so the sizes delivered by the image pass can
  // be keyed the same way DumpJsonDocument looks them up.
  std::map<std::pair<int, int>, const NistRecord*> byPlace;
  for (const RecordRef& ref : AllRecords()) byPlace[{ref.type, ref.index}] = ref.record;
  bool undecoded = false;
  std::vector<std::string> writeErrors;
  ImageOutputOptions imageOptions;
  imageOptions.native = options.native;
  imageOptions.types = options.types;
  const bool images = WriteRecordImages(dir, options.workers, imageOptions, [&](const ImageOutput& o) {
    // Sizes are kept for every decoded record, including those of types not selected, so
    // fields.json can give bitmaps for all of them.
    if (o.decoded) sizes[byPlace[{o.type, o.index}]] = {o.width, o.height};
    if (!o.selected) return;
    if (!o.decoded) undecoded = true;
    if (o.pngWritten) {
      // Output paths are made relative to the folder by stripping it and the following '/'.
      r.outputs.push_back({o.png.substr(dir.size() + 1), o.pngSize});
      ++r.images;
    }
    if (o.nativeWritten) r.outputs.push_back({o.native.substr(dir.size() + 1), o.nativeSize});
    if (!o.error.empty()) writeErrors.push_back("Error: " + o.error);
  });
  if (!images) writeErrors.push_back("Error: this build cannot decode images");

  if (options.fields) {
    const std::string json = DumpJsonDocument(path, loaded.encoding, [&sizes](const NistRecord& rec, int& w, int& h) {
      const auto it = sizes.find(&rec);
      if (it == sizes.end()) return false;
      w = it->second.first;
      h = it->second.second;
      return true;
    });
    std::string error;
    if (batch::WriteFileAtomically(dir, "fields.json", json, error))
      r.outputs.push_back({"fields.json", json.size()});
    else
      writeErrors.push_back("Error: " + error);
  }

  TakeMessages(r);
  for (const std::string& e : writeErrors) r.messages.push_back(batch::Latin1ToUtf8(e));
  // Any write error outranks a partial read or an undecoded picture of a selected type.
  if (!writeErrors.empty())
    r.status = batch::Status::kError;
  else if (nist_current.partial || undecoded)
    r.status = batch::Status::kPartial;
  else
    r.status = batch::Status::kOk;
}

}  // namespace

int Extract(const std::string& path, const std::string& dir, const ExtractOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  std::error_code ec;
  // The error_code overloads do not throw; the directory test covers both a failed creation and a
  // path that exists but is not a folder.
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) {
    std::cerr << "Error: cannot create folder " << dir << "\n";
    return 2;
  }
  // Whatever happens next, the outputs are not complete until the new mark.
  unlink((dir + "/" + std::string(batch::kResultFileName)).c_str());

  batch::FileResult r;
  // With no '/' in the path, npos + 1 wraps to 0 and the whole path is kept.
  r.file = path.substr(path.find_last_of('/') + 1);
  r.request = {options.native, options.fields, options.types};
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    r.inputSize = static_cast<uint64_t>(st.st_size);
    // Seconds and nanoseconds combined into one nanosecond count of the modification time.
    r.inputMtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  try {
    Run(path, dir, options, r);
  } catch (const std::bad_alloc&) {
    // The memory the read held is released by now; the result can be written.
    rlimit as{};
    getrlimit(RLIMIT_AS, &as);
    // The result is rebuilt from scratch, keeping only the file name, the request and the input's
    // size and time; outputs and messages gathered before the failure are dropped.
    r = batch::FileResult{r.file, {}, batch::Status::kError, 0, 0, {}, 0, false, r.request, r.inputSize,
                          r.inputMtimeNs, {}};
    std::string why = "Error: out of memory";
    // The address-space limit in bytes shifted down to MiB: 2147483648 gives 2048.
    if (as.rlim_cur != RLIM_INFINITY) why += " (the limit is " + std::to_string(as.rlim_cur >> 20) + " MiB)";
    r.messages.push_back(why);
  }
  // result.json is written last, after every other output, and failing to write it counts as an
  // unusable folder.
  if (!WriteResult(dir, r, start)) return 2;
  return r.status == batch::Status::kOk ? 0 : 1;
}

}  // namespace cli
