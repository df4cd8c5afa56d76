// One record's image data to pixels, with the decode state passed in and the
// result and its messages handed back. Plain C++ (the sanitizer builds run
// it); the Qt dispatcher turns the pixels into bitmaps and lends the
// platform's JPEG and PNG codecs.
//
// The bytes decide and the label only suggests: data with a recognised
// signature is decoded as what it is (with a notice when the label says
// otherwise); data without one goes by the label, and uncompressed data (or
// data whose compressed decode fails) is read by its length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "decoder_result.h"
#include "image_content.h"
#include "imaging/wsq/wsq.h"
#include "nist_model.h"

// Pixels of one picture: 1 channel (gray) or 3 (R, G, B), rows top-down,
// no padding.
struct DecodedPixels {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<unsigned char> data;
  bool empty() const { return data.empty(); }
};

// A decoder this library does not hold (the platform's JPEG and PNG codecs).
// Fills `out` with gray or RGB pixels.
using PlatformImageCodec = DecoderResult (*)(const unsigned char* data, size_t length, DecodedPixels& out);

// Everything a decode keeps between records. One per pass (or per preview):
// a WSQ stream without its own quantization table takes the table of the
// WSQ stream decoded before it with the same state.
struct RecordDecodeState {
  wsq_decoder wsq;
  PlatformImageCodec codec = nullptr;
  // OpenJPEG's own threads for large images (1: none).
  int jpeg2000Threads = 1;
  // Pictures above this many pixels are refused (uncompressed data, bare
  // Group 4, TIFF files, pen vectors).
  uint64_t maxPixels = static_cast<uint64_t>(kMaxImagePixels);
};

// What a decode needs to know of a record.
struct ImageInput {
  int recordType = 0;
  int index = -1;  // among the records of its type; -1 when not from a list
  std::string idc;
  const unsigned char* data = nullptr;
  size_t length = 0;
  int labelCode = -1;       // internal code from the compression field
  std::string labelText;    // the compression field as written
  int width = 0;            // HLL
  int height = 0;           // VLL
  RawLayout rawHint = RawLayout::kNone;  // what BPX or the colour space say uncompressed data is
  int ppi = -1;             // resolution the record states
  std::string_view recordBytes;  // the whole record (Type-7's other header layout)
};
ImageInput ImageInputOf(const NistRecord& record, int index = -1);

struct PixelDecodeResult {
  DecodedPixels pixels;      // empty when nothing could be made
  int labelCode = -1;        // what the label says
  ImageContent content = ImageContent::kNone;  // what the data that made the picture is
  int decodedAs = -1;        // internal code of the decode that made the picture, -1 none
  RawLayout rawLayout = RawLayout::kNone;      // for uncompressed data
  int ppi = -1;              // resolution, -1 when unknown
  bool type4Layout = false;  // a Type-7 record shown from its 18-byte reading
  std::vector<NistMessage> messages;  // errors and notices, in order
};

PixelDecodeResult DecodeImagePixels(const ImageInput& input, RecordDecodeState& state);
inline PixelDecodeResult DecodeRecordPixels(const NistRecord& record, int index, RecordDecodeState& state) {
  return DecodeImagePixels(ImageInputOf(record, index), state);
}

// The byte ranges of a record that a decode may hand to the WSQ decoder, and
// whether each carries its own quantization table ahead of its first block.
struct WsqUse {
  bool used = false;
  bool ownTables = true;  // every such stream sets its table before needing it
};
WsqUse WsqUseOf(const ImageInput& input);
// A WSQ stream defines its quantization table before its first block.
bool WsqStreamHasOwnTable(const unsigned char* data, size_t length);
