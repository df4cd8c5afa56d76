// The batch's readers of bytes: result.json (a worker's, read back by the
// runner and by --resume), the file list, and the PNG chunk filter. Whatever
// they accept must read back the same after being written again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch_json.h"
#include "batch_result.h"
#include "batch_runner.h"
#include "output_files.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every reader here is linear; large inputs only slow the search down.
  if (size > (1u << 16)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  batch::FileResult r;
  std::string error;
  if (batch::ResultFromJson(text, r, error)) {
    batch::FileResult again;
    Check(batch::ResultFromJson(batch::ResultToJson(r), again, error));
    Check(again.file == r.file && again.status == r.status && again.messages == r.messages &&
          again.request == r.request && again.outputs.size() == r.outputs.size());
  }

  batch::JsonValue v;
  if (batch::ParseJson(text, v, error) && v.IsString()) {
    batch::JsonValue back;
    Check(batch::ParseJson(batch::JsonQuote(v.text), back, error) && back.text == v.text);
  }
  // Any bytes quote to valid JSON.
  Check(batch::ParseJson(batch::JsonQuote(text), v, error));

  std::vector<std::string> paths;
  if (batch::ParseFileList(text, paths, error))
    for (const std::string& p : paths) Check(!p.empty() && p.find('\n') == std::string::npos);
  batch::ParseExtensions(text);
  std::vector<int> types;
  if (batch::ParseTypes(text, types)) {
    std::vector<int> again;
    Check(batch::ParseTypes(batch::TypesText(types), again) && again == types);
  }

  std::string png(text);
  if (batch::DropPngChunks(png, "pHYs")) {
    std::string twice = png;
    Check(batch::DropPngChunks(twice, "pHYs") && twice == png && png.size() <= size);
  } else {
    Check(png == text);
  }
  return 0;
}
