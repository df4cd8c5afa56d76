// Commands of the command-line tool.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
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

// The dump --json document of the loaded transaction; `bitmapSize` gives the
// size of a record's decoded picture (false: none).
using BitmapSizeFunction = std::function<bool(const NistRecord&, int& width, int& height)>;
std::string DumpJsonDocument(const std::string& path, const std::string& encoding,
                             const BitmapSizeFunction& bitmapSize);
// Byte strings as JSON strings: each byte the character of the same value.
std::string JsonString(const std::string& bytes);

// What the image pass wrote for one record with a picture.
struct ImageOutput {
  int type = 0;
  int index = 0;
  bool selected = false;  // of a type asked for: its files were written
  bool decoded = false;
  int width = 0;
  int height = 0;
  std::string png;     // the file's path, when one was made
  bool pngWritten = false;
  std::string native;  // the data as stored, with --native
  bool nativeWritten = false;
  uint64_t pngSize = 0;
  uint64_t nativeSize = 0;
  std::string error;  // why a file could not be written
};
struct ImageOutputOptions {
  bool native = false;     // also the data as stored: type{T}-{index}.wsq, .jp2, …
  std::vector<int> types;  // empty: every type
};
// The one image pass of export and extract over the loaded transaction:
// decodes every record with a picture (in the order of the serial pass,
// whatever the number of workers) and writes DIR/type{T}-{index}.png for each
// decoded record of a selected type, through a temporary file and a rename.
// Messages are reported in record order; `deliver` sees each record after its
// messages, in order. False when this build has no image support.
bool WriteRecordImages(const std::string& dir, int workers, const ImageOutputOptions& options,
                       const std::function<void(const ImageOutput&)>& deliver);

// extract FILE DIR: the outputs of one file of a batch (below), and DIR/result.json last.
struct ExtractOptions {
  int workers = 1;
  bool native = false;
  bool fields = false;
  std::vector<int> types;
};
// 0 when the file is ok, 1 when partial or in error (result.json says why),
// 2 when DIR cannot be used.
int Extract(const std::string& path, const std::string& dir, const ExtractOptions& options);
// batch IN_DIR OUT_DIR [options]; `self` is the program's own path.
int Batch(const std::vector<std::string>& args, const std::string& self);

// Decodes every record's picture on `workers` threads, reports each record's
// messages in pass order and keeps only the sizes of the pictures made: one
// picture at a time per worker, freed once measured. False when this build
// has no image support.
using ImageSizes = std::map<const NistRecord*, std::pair<int, int>>;
bool DecodedImageSizes(int workers, ImageSizes& sizes);

}  // namespace cli
