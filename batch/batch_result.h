// What the extraction of one file did: result.json in its output folder,
// written last by the worker (the mark that the outputs are complete) and
// read back by the runner for its report and by --resume.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

enum class Status { kOk, kPartial, kError };
const char* StatusName(Status status);  // "ok", "partial", "error"

struct OutputFile {
  std::string name;  // a name inside the file's output folder
  uint64_t size = 0;
};

// What the outputs were asked to be; a resumed run takes a result only when
// its request was the same.
struct Request {
  bool native = false;
  bool fields = false;
  std::vector<int> types;  // empty: every type
  bool operator==(const Request&) const = default;
};

struct FileResult {
  std::string file;   // in result.json the input's name; in the report its path relative to IN_DIR
  std::string input;  // the runner's: the input's path as it opened it
  Status status = Status::kError;
  int records = 0;  // logical records read, Type-1 included
  int images = 0;   // PNG files written
  std::vector<std::string> messages;  // UTF-8
  double seconds = 0;
  bool resumed = false;  // the runner's: taken from an earlier run
  Request request;
  uint64_t inputSize = 0;
  int64_t inputMtimeNs = 0;
  std::vector<OutputFile> outputs;
};

inline constexpr std::string_view kResultFileName = "result.json";
// A worker keeps at most this many messages (and says how many more there were).
inline constexpr size_t kMaxResultMessages = 200;

// "all" or the types ascending, comma-separated ("4,14").
std::string TypesText(const std::vector<int>& types);
// Parses "all" or a comma-separated list of record types (1 to 22, 98, 99);
// the result is ascending and without repeats. False for anything else.
bool ParseTypes(std::string_view text, std::vector<int>& types);

std::string ResultToJson(const FileResult& result);
// Every key checked; false with a reason for anything malformed.
bool ResultFromJson(std::string_view text, FileResult& result, std::string& error);

// Caps `messages` at kMaxResultMessages, the last line counting the rest.
void CapMessages(std::vector<std::string>& messages);

}  // namespace batch
