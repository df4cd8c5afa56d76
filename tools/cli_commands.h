// Commands of the command-line tool.
#pragma once

#include <string>
#include <vector>

#include "check/nist_check.h"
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
// With `minutiae`, also DIR/type{T}-{index}-minutiae.png for each print that
// Type-9 records point at.
// Pictures as DIR/type{T}-{index}.png (.bmp with `bmp`), with the record's
// resolution; 8-bit gray stays 8-bit.
int Export(const std::string& path, const std::string& dir, int workers, bool minutiae = false, bool bmp = false);
// The image data of the same records as stored, byte for byte, as
// DIR/type{T}-{index}.{ext} with the extension of what the data is (.wsq,
// .jp2, .jpg, .png, .tif, .bin): no decode.
int ExportOriginal(const std::string& path, const std::string& dir);
// save IN OUT [edits]: 0 written, 1 an edit refused or the file not written,
// 2 unreadable input; -1 for arguments that are not a save command.
int Save(const std::vector<std::string>& args);
// Exit status 0 without errors, 1 with errors, 2 when the file cannot be read.
int Check(const std::string& path, bool json);
// The image checks of `check`; empty in a build without image support.
nist_check::ImageProbe CheckImageProbe();

// Shared with the image commands: the records in dump order.
struct RecordRef {
  int type;
  int index;
  NistRecord* record;
};
std::vector<RecordRef> AllRecords();

// Decoders at once when -j is not given: the number of cores.
int DefaultWorkers();

// Writes the prints of the Type-9 records with their minutiae drawn on them;
// returns the number of files that could not be written.
int ExportMinutiaeImages(const std::string& dir);

// Runs the per-type image passes; false when this build has no image support.
bool RunImagePasses(int workers);
// Bitmap size of a record after the passes; false when it has none.
bool RecordBitmapSize(const NistRecord& record, int& width, int& height);

}  // namespace cli
