/*
 * Classifies a record's image data by its leading bytes and compares that with the compression the
 * record's label field states. DetectImageContent recognises file signatures, TiffCompressionOf
 * reads the compression tag from the first TIFF directory without libtiff, and
 * ImageCompressionCodeOf turns each record type's label into one internal code.
 * CheckCompressionLabel ties these together: it records both sides, and when the record has a
 * picture it either checks a recognised signature against the label or, for data with no signature
 * under an uncompressed label, matches the data length against HLL x VLL layouts. The functions
 * keep no state and only read the bytes they are given.
 */
#include "image_content.h"

#include <cstring>
#include <utility>

#include "nist_engine.h"

namespace {

// Compares the leading bytes with a literal list; data shorter than the list never matches, so
// callers need no separate length check.
bool StartsWith(const unsigned char* data, size_t length, std::initializer_list<unsigned char> bytes) {
  if (length < bytes.size()) return false;
  size_t i = 0;
  for (unsigned char b : bytes)
    if (data[i++] != b) return false;
  return true;
}

// Mapping of the tagged types' compression texts ("WSQ20" and friends).
int CodeFromText(const std::string& text, bool strictNames) {
  struct Entry {
    const char* text;
    int code;
    bool strict;  // also accepted by the strict naming of Types 18 and 19
  };
  static constexpr Entry kEntries[] = {{"NONE", 0, true},  {"WSQ", 1, false}, {"WSQ20", 1, true},
                                       {"JPEG", 2, false}, {"JPEGB", 2, true}, {"JPEGL", 3, true},
                                       {"JP2", 4, true},   {"JP2L", 5, true},  {"PNG", 6, true}};
  // Matching is exact and case-sensitive. Under strictNames only entries marked strict count, so
  // "WSQ" gives 1 in lenient mode but -1 for Types 18 and 19, while "WSQ20" gives 1 in both.
  for (const Entry& e : kEntries)
    if (text == e.text && (e.strict || !strictNames)) return e.code;
  return -1;
}

// SOI, then the first frame header among the marker segments is SOF3.
bool FirstFrameIsLossless(const unsigned char* data, size_t length) {
  // Walks the marker segments from just after SOI. Each pass needs the marker and its two length
  // bytes in range, so a truncated header ends in false.
  size_t pos = 2;
  while (pos + 4 <= length) {
    if (data[pos] != 0xFF) return false;
    const int m = data[pos + 1];
    // Fill bytes of 0xFF before a marker are skipped one at a time.
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    // Frame headers use C0 to CF except C4, C8 and CC, which are other markers. The first frame
    // header found decides, and only SOF3 counts as lossless.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return m == 0xC3;
    // Reaching start of scan, end of image or a stuffed zero before any frame header means there
    // is no lossless frame.
    if (m == 0xDA || m == 0xD9 || m == 0x00) return false;
    // These markers have no length field, so only the two marker bytes are skipped.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      pos += 2;
      continue;
    }
    // The segment length is big-endian and includes its own two bytes; e.g. an APP0 at pos 2 with
    // length 16 moves pos to 20.
    const size_t len = (size_t{data[pos + 2]} << 8) | data[pos + 3];
    if (len < 2) return false;
    pos += 2 + len;
  }
  return false;
}

// These readers pick byte order from the TIFF header; callers must make sure 2, 4 or 8 bytes are
// in range.
uint32_t Read16(const unsigned char* p, bool little) {
  return little ? (uint32_t{p[1]} << 8) | p[0] : (uint32_t{p[0]} << 8) | p[1];
}
uint32_t Read32(const unsigned char* p, bool little) {
  return little ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint64_t Read64(const unsigned char* p, bool little) {
  // For little-endian data the second 32-bit word is the high half; for big-endian data it is the
  // first.
  const uint64_t a = Read32(p, little), b = Read32(p + 4, little);
  return little ? (b << 32) | a : (a << 32) | b;
}

// Returns a name for each numeric TIFF compression value it knows; nullptr lets the caller fall
// back to "a TIFF image" with no coding named.
const char* TiffCompressionName(int compression) {
  switch (compression) {
    case 1: return "uncompressed";
    case 2: return "CCITT RLE";
    case 3: return "CCITT G3";
    case 4: return "CCITT G4";
    case 5: return "LZW";
    case 6:
    case 7: return "JPEG";
    case 8:
    case 32946: return "Deflate";
    case 32773: return "PackBits";
    default: return nullptr;
  }
}

}  // namespace

// Each record type states compression differently. Types 3 and 4 use their number as is. Types 5
// and 6 (GCA) and Type 8 (SRT) add 10, so 0 gives kImageBinary and 1 gives kImageGroup4, with 9
// when the text does not parse. Type 7 takes a digit from 0 to 6 or a name. Other types take a
// name, read strictly for 18 and 19.
int ImageCompressionCodeOf(const NistRecord& r) {
  switch (r.recordType) {
    case 3:
    case 4:
      return NistTextToIntDef(r.GCA, -1);
    case 5:
    case 6: {
      int v;
      // Code 9 matches no named code, so CompressionCodeName reports it as "unknown".
      return NistTextToInt(r.GCA, v) ? v + 10 : 9;
    }
    case 8: {
      int v;
      return NistTextToInt(r.SRT, v) ? v + 10 : 9;
    }
    case 7: {
      static const char* const kNumeric[] = {"0", "1", "2", "3", "4", "5", "6"};
      for (int code = 0; code <= 6; ++code)
        if (r.GCA == kNumeric[code]) return code;
      return CodeFromText(r.GCA, false);
    }
    case 18:
    case 19:
      return CodeFromText(r.CGA, true);
    default:
      return CodeFromText(r.CGA, false);
  }
}

std::string CompressionCodeName(int code) {
  switch (code) {
    case kImageGray: return "uncompressed";
    case kImageWsq: return "WSQ";
    case kImageJpeg: return "JPEG";
    case kImageJpegLossless: return "lossless JPEG";
    case kImageJpeg2000: return "JPEG 2000";
    case kImageJpeg2000Lossless: return "lossless JPEG 2000";
    case kImagePng: return "PNG";
    case kImageBinary: return "uncompressed binary";
    case kImageGroup4: return "Group 4";
    case kImageVectorSignature: return "vector signature";
    default: return "unknown";
  }
}

// Checks run in a fixed order and the first hit wins; fewer than 4 bytes is always kNone. WSQ
// needs its SOI followed by a marker from A2 to A8.
ImageContent DetectImageContent(const unsigned char* data, size_t length) {
  if (!data || length < 4) return ImageContent::kNone;
  // WSQ: SOI, then one of the markers that may follow it (SOF to COM).
  if (data[0] == 0xFF && data[1] == 0xA0 && data[2] == 0xFF && data[3] >= 0xA2 && data[3] <= 0xA8)
    return ImageContent::kWsq;
  if (StartsWith(data, length, {0xFF, 0xD8, 0xFF}))
    return FirstFrameIsLossless(data, length) ? ImageContent::kJpegLossless : ImageContent::kJpeg;
  if (StartsWith(data, length, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}))
    return ImageContent::kJp2;
  if (StartsWith(data, length, {0xFF, 0x4F, 0xFF, 0x51})) return ImageContent::kJ2kCodeStream;
  if (StartsWith(data, length, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return ImageContent::kPng;
  // Applies the same test as IsTiffData, including its 8-byte minimum.
  if (length >= 8 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43))))
    return ImageContent::kTiff;
  return ImageContent::kNone;
}

const char* ImageContentName(ImageContent content) {
  switch (content) {
    case ImageContent::kTiff: return "TIFF";
    case ImageContent::kJpeg: return "JPEG";
    case ImageContent::kJpegLossless: return "lossless JPEG";
    case ImageContent::kPng: return "PNG";
    case ImageContent::kJp2: return "JPEG 2000";
    case ImageContent::kJ2kCodeStream: return "JPEG 2000 code stream";
    case ImageContent::kWsq: return "WSQ";
    case ImageContent::kNone: break;
  }
  return "";
}

const char* ImageContentExtension(ImageContent content) {
  switch (content) {
    case ImageContent::kTiff: return ".tif";
    case ImageContent::kJpeg:
    case ImageContent::kJpegLossless: return ".jpg";
    case ImageContent::kPng: return ".png";
    case ImageContent::kJp2: return ".jp2";
    case ImageContent::kJ2kCodeStream: return ".j2k";
    case ImageContent::kWsq: return ".wsq";
    case ImageContent::kNone: break;
  }
  return ".bin";
}

// Reads only the first directory. Classic TIFF has a 4-byte directory offset at 4, a 2-byte entry
// count and 12-byte entries whose value starts at byte 8. BigTIFF has an 8-byte offset at 8, an
// 8-byte count and 20-byte entries whose value starts at byte 12.
int TiffCompressionOf(const unsigned char* data, size_t length) {
  if (DetectImageContent(data, length) != ImageContent::kTiff) return 0;
  // Detection has already ensured 8 bytes and a valid byte-order mark, so byte 0 is either 'I' or
  // 'M'.
  const bool little = data[0] == 'I';
  const bool big = Read16(data + 2, little) == 43;
  uint64_t ifd;
  if (big) {
    if (length < 16) return 0;
    ifd = Read64(data + 8, little);
  } else {
    ifd = Read32(data + 4, little);
  }
  const uint64_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
  // The directory offset comes from the file, so the count field must fit inside the data before
  // it is read.
  if (ifd >= length || length - ifd < countSize) return 0;
  const uint64_t count = big ? Read64(data + ifd, little) : Read16(data + ifd, little);
  // At most 4096 entries are scanned whatever count the file claims, and each entry is
  // bounds-checked first. Example: with a classic directory at 8, entry 2 starts at 8 + 2 + 2 x 12
  // = 34.
  for (uint64_t i = 0; i < count && i < 4096; ++i) {
    const uint64_t at = ifd + countSize + i * entrySize;
    if (at > length || length - at < entrySize) return 0;
    const unsigned char* e = data + at;
    // Tag 259 is Compression; the first such entry decides the result.
    if (Read16(e, little) != 259) continue;
    const uint32_t type = Read16(e + 2, little);
    const unsigned char* value = e + (big ? 12 : 8);
    if (type == 3) return static_cast<int>(Read16(value, little));  // SHORT
    // The value is masked to 31 bits so the result stays a non-negative int.
    if (type == 4) return static_cast<int>(Read32(value, little) & 0x7FFFFFFF);  // LONG
    return 0;
  }
  return 0;
}

std::string DescribeImageContent(const unsigned char* data, size_t length) {
  const ImageContent content = DetectImageContent(data, length);
  switch (content) {
    case ImageContent::kNone: return "";
    case ImageContent::kTiff: {
      const char* coding = TiffCompressionName(TiffCompressionOf(data, length));
      return coding ? std::string("a TIFF (") + coding + ") image" : "a TIFF image";
    }
    case ImageContent::kJ2kCodeStream: return "a JPEG 2000 code stream";
    default: return std::string("a ") + ImageContentName(content) + " image";
  }
}

// A TIFF maps to kImageGroup4, the label under which a TIFF wrapper is expected. Both JPEG 2000
// forms map to the lossy code.
int CompressionCodeOfContent(ImageContent content) {
  switch (content) {
    case ImageContent::kTiff: return kImageGroup4;
    case ImageContent::kJpeg: return kImageJpeg;
    case ImageContent::kJpegLossless: return kImageJpegLossless;
    case ImageContent::kPng: return kImagePng;
    case ImageContent::kJp2:
    case ImageContent::kJ2kCodeStream: return kImageJpeg2000;
    case ImageContent::kWsq: return kImageWsq;
    case ImageContent::kNone: break;
  }
  return -1;
}

bool ContentAgreesWithLabel(ImageContent content, int labelCode, const unsigned char* data, size_t length) {
  switch (content) {
    // With no signature there is nothing here to contradict the label; uncompressed data is
    // checked by its length in CheckCompressionLabel.
    case ImageContent::kNone: return true;
    // A TIFF agrees only with the Group 4 label, and only when its compression tag is 4; a Group 3
    // TIFF under that label is a mismatch.
    case ImageContent::kTiff: return labelCode == kImageGroup4 && TiffCompressionOf(data, length) == 4;
    case ImageContent::kJp2:
    case ImageContent::kJ2kCodeStream: return labelCode == kImageJpeg2000 || labelCode == kImageJpeg2000Lossless;
    default: return CompressionCodeOfContent(content) == labelCode;
  }
}

// Works in 64 bits so that 3 x width x height cannot overflow. Packed rows round up: 10 x 3 needs
// 2 x 3 = 6 bytes, against 30 for gray and 90 for RGB.
uint64_t RawLayoutBytes(RawLayout layout, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  switch (layout) {
    case RawLayout::kGray8: return w * h;
    case RawLayout::kRgb24: return 3 * w * h;
    case RawLayout::kBits1: return (w + 7) / 8 * h;
    case RawLayout::kNone: break;
  }
  return 0;
}

const char* RawLayoutName(RawLayout layout) {
  switch (layout) {
    case RawLayout::kGray8: return "uncompressed 8-bit gray";
    case RawLayout::kRgb24: return "uncompressed RGB";
    case RawLayout::kBits1: return "uncompressed 1-bit binary";
    case RawLayout::kNone: break;
  }
  return "";
}

// The preferred layout breaks ties. At width 1, gray and packed bits both need height bytes, so 5
// bytes for a 1 x 5 image take whichever layout the label asked for. A zero length never matches.
RawLayout RawLayoutByLength(uint64_t length, int width, int height, RawLayout preferred) {
  if (length == 0) return RawLayout::kNone;
  if (preferred != RawLayout::kNone && RawLayoutBytes(preferred, width, height) == length) return preferred;
  for (RawLayout l : {RawLayout::kGray8, RawLayout::kRgb24, RawLayout::kBits1})
    if (RawLayoutBytes(l, width, height) == length) return l;
  return RawLayout::kNone;
}

// Returns a reference into the record, which is valid only while the record lives.
const std::string& CompressionFieldOf(const NistRecord& r) {
  switch (r.recordType) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: return r.GCA;
    case 8: return r.SRT;
    default: return r.CGA;
  }
}

int BitsPerPixelOf(const NistRecord& r) {
  // Only Types 13 to 17 carry this field; text that does not parse or is not positive gives 0.
  if (r.recordType < 13 || r.recordType > 17) return 0;
  int bpx = 0;
  return NistTextToInt(r.fieldGrid.Value(12), bpx) && bpx > 0 ? bpx : 0;
}

bool RecordSaysRgb(const NistRecord& r) {
  int row = 0;
  if (r.recordType == 10) row = 12;
  if (r.recordType == 16 || r.recordType == 17) row = 13;
  if (row == 0) return false;
  const std::string& csp = r.fieldGrid.Value(row);
  // The field text is compared exactly and case-sensitively.
  return csp == "RGB" || csp == "SRGB";
}

bool RecordHasPicture(const NistRecord& r) {
  // A record with no image bytes has no picture, whatever its type.
  if (r.ImageBytes().empty()) return false;
  switch (r.recordType) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 20:
    case 22:
      return true;
    // Data blocks (DNA, context, assurance, CBEFF) say nothing about
    // compression unless they hold an image.
    case 18:
    case 21:
    case 98:
    case 99:
      return !r.CGA.empty();
    default:
      return false;
  }
}

// The descriptive fields are filled for every record so callers can show them, but mismatch is set
// only for records with a picture. Data with a signature goes through ContentAgreesWithLabel; data
// without one, under an uncompressed label, is matched by length.
CompressionLabelCheck CheckCompressionLabel(const NistRecord& r) {
  CompressionLabelCheck check;
  check.hasPicture = RecordHasPicture(r);
  check.labelText = CompressionFieldOf(r);
  check.labelCode = ImageCompressionCodeOf(r);
  check.labelName = CompressionCodeName(check.labelCode);
  const std::string_view bytes = r.ImageBytes();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  check.content = DetectImageContent(data, bytes.size());
  check.contentName = DescribeImageContent(data, bytes.size());
  if (!check.hasPicture) return check;
  if (check.content != ImageContent::kNone) {
    check.mismatch = !ContentAgreesWithLabel(check.content, check.labelCode, data, bytes.size());
    return check;
  }
  RawLayout labelled = RawLayout::kNone;
  // Gray-labelled data is expected as RGB when the colour space says RGB or 24 bits per pixel are
  // stated.
  if (check.labelCode == kImageGray) labelled = RecordSaysRgb(r) || BitsPerPixelOf(r) == 24 ? RawLayout::kRgb24
                                                                                           : RawLayout::kGray8;
  if (check.labelCode == kImageBinary) labelled = RawLayout::kBits1;
  if (labelled != RawLayout::kNone) {
    check.rawLayout =
        RawLayoutByLength(bytes.size(), NistTextToIntDef(r.HLL, 0), NistTextToIntDef(r.VLL, 0), labelled);
    // A length that fits no layout is not a mismatch; only a length that fits a different layout
    // is.
    check.mismatch = check.rawLayout != RawLayout::kNone && check.rawLayout != labelled;
  }
  return check;
}
