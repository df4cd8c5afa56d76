// Image formats by their first bytes, with the picture size from their
// headers; and the record fields that describe such an image.
#include <cstdint>

#include "nist_writer.h"

namespace {

// Reads n bytes from at as a big-endian number; callers make sure at + n lies inside d, since
// nothing here checks it.
uint32_t Be(std::string_view d, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
  return v;
}

// The same read with the byte order reversed: bytes 01 02 give 0x0201.
uint32_t Le(std::string_view d, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
  return v;
}

bool StartsWith(std::string_view d, std::string_view prefix) { return d.substr(0, prefix.size()) == prefix; }

// Sizes of 0 or above 0x7FFFFFFF become 0, which NistImageFields treats as "size not read".
int Dim(uint32_t v) { return v > 0 && v <= 0x7FFFFFFF ? static_cast<int>(v) : 0; }

// Markers of JPEG and WSQ: FF xx with a two-byte length after all but the
// stand-alone ones.
void ScanMarkers(std::string_view d, NistImageInfo& info, bool wsq) {
  // The scan starts after the two-byte start marker; every step needs the marker and its two-byte
  // length inside the data.
  size_t p = 2;
  while (p + 4 <= d.size()) {
    // Any byte other than FF where a marker should start ends the scan and leaves the size at 0.
    if (static_cast<unsigned char>(d[p]) != 0xFF) return;
    const unsigned char m = static_cast<unsigned char>(d[p + 1]);
    // A run of FF bytes is fill, skipped one byte at a time until a real marker code follows.
    if (m == 0xFF) {
      ++p;
      continue;
    }
    // The length counts its own two bytes, so a value below 2 cannot be real and stops the scan.
    const uint32_t len = Be(d, p + 2, 2);
    if (len < 2) return;
    const size_t body = p + 4;
    // For WSQ, A2 is the frame header; its first four bytes are skipped to reach height, then
    // width.
    if (wsq && m == 0xA2) {  // SOF: black, white, height, width
      if (body + 6 <= d.size()) {
        info.height = Dim(Be(d, body + 2, 2));
        info.width = Dim(Be(d, body + 4, 2));
      }
      return;
    }
    // The frame header markers C0 to CF, without C4, C8 and CC.
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (!wsq && sof) {  // precision, height, width
      // These four frame markers mark lossless coding; the format changes to kJpegLossless even
      // when the header is too short for a size.
      if (m == 0xC3 || m == 0xC7 || m == 0xCB || m == 0xCF) info.format = NistImageFormat::kJpegLossless;
      if (body + 5 <= d.size()) {
        info.height = Dim(Be(d, body + 1, 2));
        info.width = Dim(Be(d, body + 3, 2));
      }
      return;
    }
    // Reaching the scan or the end of image first means no frame header: the size stays 0.
    if (!wsq && (m == 0xDA || m == 0xD9)) return;  // no frame header before the scan
    // The next marker follows the length; a marker at offset 2 with length 16 puts the next one at
    // offset 20.
    p = p + 2 + len;
  }
}

void Jpeg2000CodeStream(std::string_view d, size_t at, NistImageInfo& info) {
  // SOC, SIZ: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz.
  if (at + 4 + 2 + 2 + 16 > d.size()) return;
  const size_t siz = at + 4;
  // SIZ starts after the two-byte SOC and the two-byte SIZ marker; Lsiz and Rsiz are skipped to
  // reach the grid sizes and offsets.
  const uint32_t x = Be(d, siz + 4, 4), y = Be(d, siz + 8, 4), xo = Be(d, siz + 12, 4), yo = Be(d, siz + 16, 4);
  // The image is the grid less its offset: Xsiz 1000 with XOsiz 200 is 800 wide. An offset at or
  // past the grid size leaves both dimensions at 0.
  if (x > xo && y > yo) {
    info.width = Dim(x - xo);
    info.height = Dim(y - yo);
  }
}

void Jp2Boxes(std::string_view d, size_t from, size_t to, NistImageInfo& info, int depth) {
  size_t p = from;
  // Boxes are walked from the range's start; nesting stops at depth 3, so boxes buried deeper are
  // never read.
  while (depth < 3 && p + 8 <= to) {
    uint64_t len = Be(d, p, 4);
    const std::string_view type = d.substr(p + 4, 4);
    size_t header = 8;
    // A length of 1 means a 64-bit length follows the type, making the header 16 bytes.
    if (len == 1) {
      if (p + 16 > to) return;
      len = (uint64_t{Be(d, p + 8, 4)} << 32) | Be(d, p + 12, 4);
      header = 16;
    } else if (len == 0) {
      len = to - p;
    }
    // A box shorter than its own header, or longer than the bytes left, ends the walk with no
    // size.
    if (len < header || len > to - p) return;
    const size_t end = p + static_cast<size_t>(len);
    if (type == "jp2h") {
      // The walk descends into the header box and stops there; boxes after it are not looked at,
      // even if the header held no size.
      Jp2Boxes(d, p + header, end, info, depth + 1);
      return;
    }
    if (type == "ihdr" && p + header + 8 <= end) {
      info.height = Dim(Be(d, p + header, 4));
      info.width = Dim(Be(d, p + header + 4, 4));
      return;
    }
    // The code stream is only read when it comes before any header box, since reaching the header
    // box ends the walk.
    if (type == "jp2c") {
      Jpeg2000CodeStream(d, p + header, info);
      return;
    }
    p = end;
  }
}

void TiffSize(std::string_view d, NistImageInfo& info) {
  // The first byte gives the byte order: 'I' little-endian, 'M' big-endian.
  const bool little = d[0] == 'I';
  auto u = [&](size_t at, int n) { return little ? Le(d, at, n) : Be(d, at, n); };
  const uint32_t ifd = u(4, 4);
  // The first directory must lie past the 8-byte header, with room for its 2-byte entry count.
  if (ifd < 8 || static_cast<uint64_t>(ifd) + 2 > d.size()) return;
  const uint32_t count = u(ifd, 2);
  // Entries are 12 bytes each after the count; the loop stops at the first entry that would reach
  // past the data.
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t e = uint64_t{ifd} + 2 + 12ull * i;
    if (e + 12 > d.size()) return;
    const size_t at = static_cast<size_t>(e);
    const uint32_t tag = u(at, 2), kind = u(at + 2, 2);
    // In the TIFF standard, kind 3 is a 2-byte SHORT and kind 4 a 4-byte LONG, both placed at the
    // entry's value offset. Any other kind reads as 0, which Dim leaves as no size.
    const uint32_t value = kind == 3 ? u(at + 8, 2) : kind == 4 ? u(at + 8, 4) : 0;
    // Tags 256 and 257 are TIFF's image width and length; a later entry with the same tag
    // overwrites an earlier one.
    if (tag == 256) info.width = Dim(value);
    if (tag == 257) info.height = Dim(value);
  }
}

}  // namespace

// The format is picked by the first prefix that matches, in this order. Only the size is then read
// from the header. Data that matches no prefix keeps the format kUnknown.
NistImageInfo NistSniffImage(std::string_view d) {
  NistImageInfo info;
  // WSQ needs at least four bytes although the prefix has three.
  if (d.size() >= 4 && StartsWith(d, "\xFF\xA0\xFF")) {
    info.format = NistImageFormat::kWsq;
    ScanMarkers(d, info, true);
  } else if (StartsWith(d, "\xFF\xD8\xFF")) {
    info.format = NistImageFormat::kJpeg;
    ScanMarkers(d, info, false);
  } else if (StartsWith(d, std::string_view("\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12))) {
    info.format = NistImageFormat::kJpeg2000;
    Jp2Boxes(d, 0, d.size(), info, 0);
  } else if (StartsWith(d, "\xFF\x4F\xFF\x51")) {
    info.format = NistImageFormat::kJpeg2000;
    Jpeg2000CodeStream(d, 0, info);
  } else if (StartsWith(d, "\x89PNG\r\n\x1A\n")) {
    info.format = NistImageFormat::kPng;
    if (d.size() >= 24 && d.substr(12, 4) == "IHDR") {
      info.width = Dim(Be(d, 16, 4));
      info.height = Dim(Be(d, 20, 4));
    }
  } else if (d.size() >= 8 && (StartsWith(d, std::string_view("II*\0", 4)) || StartsWith(d, std::string_view("MM\0*", 4)))) {
    info.format = NistImageFormat::kGroup4Tiff;
    TiffSize(d, info);
  }
  return info;
}

// Gives the fields that describe the image in a record of this type. On success, fields holds
// exactly those. On refusal, fields is left empty and reason says why.
bool NistImageFields(int type, const NistImageInfo& info, std::map<int, std::string>& fields, std::string& reason) {
  using F = NistImageFormat;
  fields.clear();
  // These types get an empty field list and success, whatever the image.
  if (type == 99 || type == 11 || type == 12 || type == 18 || (type >= 20 && type <= 22) || type == 98)
    return true;  // the data speaks for itself: no size or compression fields
  if (info.format == F::kUnknown) {
    reason = "Error: the file is not an image this record can hold (WSQ, JPEG, JPEG 2000, PNG or TIFF Group 4)";
    return false;
  }
  // A size above 65535 is refused for every type, because binary headers hold width and height in
  // two bytes.
  if (info.width <= 0 || info.height <= 0 || info.width > 65535 || info.height > 65535) {
    reason = "Error: the picture size could not be read from the file";
    return false;
  }
  const std::string w = std::to_string(info.width), h = std::to_string(info.height);
  auto unsupported = [&] {
    reason = "Error: a Type-" + std::to_string(type) + " record has no compression code for this image format";
    return false;
  };
  int code = -1;
  switch (info.format) {
    case F::kWsq: code = 1; break;
    case F::kJpeg: code = 2; break;
    case F::kJpegLossless: code = 3; break;
    case F::kJpeg2000: code = 4; break;
    case F::kPng: code = 6; break;
    default: break;
  }
  // For example, a 500 by 600 WSQ picture in a Type-4 record gives 4.006 = 500, 4.007 = 600 and
  // 4.008 = 1.
  switch (type) {
    case 3:
    case 4:
    case 7:
      if (code < 0) return unsupported();
      // A Type-7 record puts the same three values one field later than Types 3 and 4.
      fields = type == 7 ? std::map<int, std::string>{{7, w}, {8, h}, {9, std::to_string(code)}}
                         : std::map<int, std::string>{{6, w}, {7, h}, {8, std::to_string(code)}};
      return true;
    case 5:
    case 6:
      // Types 5 and 6 take only Group 4 TIFF, with the compression field set to 1.
      if (info.format != F::kGroup4Tiff) return unsupported();
      fields = {{6, w}, {7, h}, {8, "1"}};
      return true;
    case 8:
      if (info.format != F::kGroup4Tiff) return unsupported();
      fields = {{4, "1"}, {6, w}, {7, h}};
      return true;
    default: {
      // The texts are indexed by the compression code above, so a PNG picture, code 6, gets "PNG".
      static const char* const texts[] = {"NONE", "WSQ20", "JPEGB", "JPEGL", "JP2", "JP2L", "PNG"};
      if (code < 0) return unsupported();
      fields = {{6, w}, {7, h}, {11, texts[code]}};
      return true;
    }
  }
}
