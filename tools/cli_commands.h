// Commands of the command-line tool.
#pragma once

#include <string>
#include <vector>

#include "nist_model.h"

namespace cli {

// Messages reported while the transaction was read, in order.
struct LoadResult {
  bool read = false;
  std::string encoding;  // "traditional" or "xml"
  std::vector<std::string> messages;
};

// Reads FILE into the engine (XML by its extension), collecting every message.
LoadResult Load(const std::string& path);

int Dump(const std::string& path, bool json);
int Decode(const std::string& path);
int Export(const std::string& path, const std::string& dir);

// Shared with the image commands: the records in dump order.
struct RecordRef {
  int type;
  int index;
  NistRecord* record;
};
std::vector<RecordRef> AllRecords();

// Runs the per-type image passes; false when this build has no image support.
bool RunImagePasses();
// Bitmap size of a record after the passes; false when it has none.
bool RecordBitmapSize(const NistRecord& record, int& width, int& height);

}  // namespace cli
