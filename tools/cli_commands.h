// Commands of the command-line tool.
#pragma once

#include <string>
#include <vector>

#include "nist_model.h"

namespace cli {

struct LoadResult {
  bool read = false;
  std::string encoding;  // "traditional" or "xml"
  int status = 0;        // exit status when not read: 2 unreadable, 1 not well-formed XML
};

// Every message and notice reported so far, in order.
std::vector<std::string>& Messages();
// The notices among them, in order.
std::vector<std::string>& Notices();

// Reads FILE into the engine (XML by its extension); messages go to Messages().
LoadResult Load(const std::string& path);

int Dump(const std::string& path, bool json);
// `workers` decode at once; the output is the same for any number.
int Decode(const std::string& path, int workers);
int Export(const std::string& path, const std::string& dir, int workers);

// Shared with the image commands: the records in dump order.
struct RecordRef {
  int type;
  int index;
  NistRecord* record;
};
std::vector<RecordRef> AllRecords();

// Decoders at once when -j is not given: the number of cores.
int DefaultWorkers();

// Runs the per-type image passes; false when this build has no image support.
bool RunImagePasses(int workers);
// Bitmap size of a record after the passes; false when it has none.
bool RecordBitmapSize(const NistRecord& record, int& width, int& height);

}  // namespace cli
