// Image dispatcher: a record's image field to a bitmap. The decode itself is
// plain C++ (record_decode.h); this adds Qt's bitmaps and its JPEG and PNG
// codecs, the per-record passes and the customary entries. QtGui only (QImage),
// no widgets.
//
// Bitmaps: QImage::Format_Grayscale8 for gray and binary pictures,
// Format_RGB888 for colour.
#pragma once

#include <QImage>
#include <functional>
#include <string_view>
#include <vector>

#include "image_content.h"
#include "nist_model.h"
#include "picture_cache.h"
#include "record_decode.h"
#include "record_pass.h"

inline constexpr int output_uncompressed_type8_image_inverted = 0;  // set bit = white
inline constexpr int output_compressed_type8_image_inverted = 1;    // set bit = black

// What the last finished decode on this thread left: its internal code (the
// decode that made the picture, else the label's), its size, its resolution
// (-1 unknown) and its bitmap. Set only by the customary entries below and by
// the passes, on the thread that called them; workers never touch them.
inline thread_local int image_compression_code = 0;
inline thread_local int width = 0;
inline thread_local int height = 0;
inline thread_local int ppi = -1;
inline thread_local QImage pOriginalSizeBitmap;

// One record's decode.
struct RecordImageResult {
  const NistRecord* record = nullptr;
  int index = -1;             // among the records of its type
  bool hasPicture = false;    // RecordHasPicture
  QImage image;               // null when nothing could be made
  int labelCode = -1;         // what the record's label says
  ImageContent content = ImageContent::kNone;  // what the data that made the picture is
  int decodedAs = -1;         // internal code of the decode that made the picture
  RawLayout rawLayout = RawLayout::kNone;
  int ppi = -1;               // WSQ frame, record scale or 500 for vectors; -1 unknown
  bool type4Layout = false;   // a Type-7 record shown from its 18-byte reading
  std::vector<NistMessage> messages;  // errors and notices, in order
};

// A decode state with the platform codecs lent to it.
RecordDecodeState NewImageDecodeState();

// Decodes one record with the given state (reentrant: nothing global is read
// or written). Records without a picture give an empty result.
RecordImageResult DecodeRecordImage(const NistRecord& record, RecordDecodeState& state, int index = -1);

// The same for image data described directly (a file being previewed, say).
RecordImageResult DecodeImageInput(const ImageInput& input, RecordDecodeState& state);

// Decodes records on `workers` threads and hands each result over on the
// calling thread in record order; identical results for any number of workers.
void DecodeAllRecordImages(const std::vector<PassRecord>& records, int workers,
                           const std::function<void(RecordImageResult&)>& deliver);

// Pixels to a bitmap (Grayscale8 or RGB888), taking the pixels over.
QImage ImageFromPixels(DecodedPixels&& pixels);

// ---- The customary entries: on the calling thread (one worker unless more
// are asked for), reporting through NISTErrorHandler / NISTNotice in record
// order and leaving the named globals above. Each starts from a fresh decode
// state.

// Converts one image field given its internal code. `stream` and `bytes` are
// two views of the same data (either may be absent). Null when nothing could
// be made.
QImage GenerateTBitmapFromBinaryField(int recordType, int compressionCode, const std::string* stream,
                                      const unsigned char* bytes, int length, int imageWidth, int imageHeight);

// Converts one record's image (without storing it); null when none.
QImage DecodeRecordImage(const NistRecord& record);

// Per-type passes over the current transaction: each record of the type gets
// its bitmap.
void CreateHBITMAPsForType(int type, int workers = 1);
void CreateHBITMAPsForType3();
void CreateHBITMAPsForType4();
void CreateHBITMAPsForType5();
void CreateHBITMAPsForType6();
void CreateHBITMAPsForType7();
void CreateHBITMAPsForType8();
void CreateHBITMAPsForType9();
void CreateHBITMAPsForType10();
void CreateHBITMAPsForType11();
void CreateHBITMAPsForType12();
void CreateHBITMAPsForType13();
void CreateHBITMAPsForType14();
void CreateHBITMAPsForType15();
void CreateHBITMAPsForType16();
void CreateHBITMAPsForType17();
void CreateHBITMAPsForType18();
void CreateHBITMAPsForType19();
void CreateHBITMAPsForType20();
void CreateHBITMAPsForType21();
void CreateHBITMAPsForType22();
void CreateHBITMAPsForType98();
void CreateHBITMAPsForType99();
// One pass over every record of the current transaction (one decode state,
// so a WSQ stream may take the table of one in an earlier type); the viewer
// and the command-line tool pass DefaultDecodeWorkers().
void CreateAllRecordBitmaps(int workers = 1);

// The decoded bitmap of a record; null image when it has none. A record of
// the transaction attached to the picture cache (the viewer's) is answered
// from there: decoded on a worker when it is not held, PictureCache's
// pictureReady telling when it is (or, with kDecodeNow, decoded at once).
// Any other record answers with what SetRecordImage or a pass stored in it.
QImage RecordImage(const NistRecord& record, PictureCache::Request request = PictureCache::Request::kAsync);
void SetRecordImage(NistRecord& record, QImage image);
// The resolution a decode found for its picture (a WSQ frame's, the record's
// scale, 500 for pen vectors), carried with the picture as its dots per metre
// and a "ppi" text; -1 when unknown.
int ImagePpi(const QImage& image);
void SetImagePpi(QImage& image, int ppi);
// Whether an image is gray (Grayscale8, or red = green = blue everywhere).
bool IsGrayImage(const QImage& image);
