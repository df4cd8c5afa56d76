#include "image_probe.h"

#include <QImage>

#include "image_dispatcher.h"
#include "nist_engine.h"

namespace nist_check {

namespace {

enum class Kind { kNone, kWsq, kJpeg, kJpegLossless, kJpeg2000, kJpeg2000Stream, kPng, kTiff };

bool StartsWith(std::string_view data, std::initializer_list<unsigned char> magic) {
  if (data.size() < magic.size()) return false;
  size_t i = 0;
  for (unsigned char m : magic)
    if (static_cast<unsigned char>(data[i++]) != m) return false;
  return true;
}

// A JPEG stream's frame marker decides between the baseline family and lossless.
Kind JpegKind(std::string_view d) {
  size_t p = 2;
  for (int segments = 0; segments < 64 && p + 4 <= d.size(); ++segments) {
    if (static_cast<unsigned char>(d[p]) != 0xFF) break;
    const unsigned marker = static_cast<unsigned char>(d[p + 1]);
    if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF) return Kind::kJpegLossless;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return Kind::kJpeg;
    const size_t length = (size_t{static_cast<unsigned char>(d[p + 2])} << 8) | static_cast<unsigned char>(d[p + 3]);
    if (length < 2) break;
    p += 2 + length;
  }
  return Kind::kJpeg;
}

Kind KindOf(std::string_view d) {
  if (StartsWith(d, {0xFF, 0xA0, 0xFF})) return Kind::kWsq;
  if (StartsWith(d, {0xFF, 0xD8, 0xFF})) return JpegKind(d);
  if (StartsWith(d, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20})) return Kind::kJpeg2000;
  if (StartsWith(d, {0xFF, 0x4F, 0xFF, 0x51})) return Kind::kJpeg2000Stream;
  if (StartsWith(d, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return Kind::kPng;
  if (StartsWith(d, {'I', 'I', 0x2A, 0x00}) || StartsWith(d, {'M', 'M', 0x00, 0x2A})) return Kind::kTiff;
  return Kind::kNone;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kWsq: return "a WSQ stream";
    case Kind::kJpeg: return "a JPEG stream";
    case Kind::kJpegLossless: return "a lossless JPEG stream";
    case Kind::kJpeg2000: return "a JPEG 2000 file";
    case Kind::kJpeg2000Stream: return "a JPEG 2000 code stream";
    case Kind::kPng: return "a PNG file";
    case Kind::kTiff: return "a TIFF file";
    default: return "";
  }
}

const char* LabelName(int code) {
  switch (code) {
    case kImageGray: return "uncompressed gray";
    case kImageWsq: return "WSQ";
    case kImageJpeg: return "JPEG";
    case kImageJpegLossless: return "lossless JPEG";
    case kImageJpeg2000: return "JPEG 2000";
    case kImageJpeg2000Lossless: return "lossless JPEG 2000";
    case kImagePng: return "PNG";
    case kImageBinary: return "uncompressed binary";
    case kImageGroup4: return "Group 4";
    default: return "";
  }
}

// Whether data of this kind is what a label promises. Unrecognised data is
// left to the decode: raw pixels and bare Group 4 streams have no signature.
bool Agrees(int code, Kind kind) {
  if (kind == Kind::kNone) return true;
  switch (code) {
    case kImageGray:
    case kImageBinary: return false;
    case kImageWsq: return kind == Kind::kWsq;
    case kImageJpeg: return kind == Kind::kJpeg;
    case kImageJpegLossless: return kind == Kind::kJpegLossless;
    case kImageJpeg2000:
    case kImageJpeg2000Lossless: return kind == Kind::kJpeg2000 || kind == Kind::kJpeg2000Stream;
    case kImagePng: return kind == Kind::kPng;
    case kImageGroup4: return kind == Kind::kTiff;
    default: return true;
  }
}

// Whether a record's data is meant to be a picture, as the image passes decide.
bool MeantAsPicture(const NistRecord& r, int code) {
  const int type = r.recordType;
  if (r.ImageBytes().empty() || type < 3 || type == 9 || type == 11 || type == 12) return false;
  // Data blocks that say nothing of compression (CBEFF, DNA, context, assurance).
  if ((type == 18 || type == 21 || type == 98 || type == 99) && r.CGA.empty()) return false;
  if (code == kImageVectorSignature) return false;
  // Type-7 content is the user's own; only a known code makes it a picture.
  if (type == 7 && LabelName(code)[0] == '\0') return false;
  return true;
}

uint32_t Be(std::string_view d, size_t p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(d[p + static_cast<size_t>(i)]);
  return v;
}

// The number of colour components the data's own header declares; 0 when it
// cannot be told. Headers, not pixels: a colour JPEG of a gray picture is colour.
int DeclaredChannels(std::string_view d, Kind kind) {
  switch (kind) {
    case Kind::kWsq:
    case Kind::kTiff: return 1;
    case Kind::kJpeg:
    case Kind::kJpegLossless: {
      size_t p = 2;
      for (int segments = 0; segments < 64 && p + 10 <= d.size(); ++segments) {
        if (static_cast<unsigned char>(d[p]) != 0xFF) break;
        const unsigned marker = static_cast<unsigned char>(d[p + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
          return static_cast<unsigned char>(d[p + 9]);
        const uint32_t length = Be(d, p + 2, 2);
        if (length < 2) break;
        p += 2 + length;
      }
      return 0;
    }
    case Kind::kPng:
      if (d.size() < 26) return 0;
      switch (static_cast<unsigned char>(d[25])) {
        case 0:
        case 4: return 1;
        case 2:
        case 3:
        case 6: return 3;
        default: return 0;
      }
    case Kind::kJpeg2000Stream:
      return d.size() >= 42 ? static_cast<int>(Be(d, 40, 2)) : 0;
    case Kind::kJpeg2000: {
      // The image header box: height, width, then the component count.
      const size_t at = d.substr(0, 512).find("ihdr");
      return at != std::string_view::npos && at + 14 <= d.size() ? static_cast<int>(Be(d, at + 12, 2)) : 0;
    }
    default: return 0;
  }
}

ImageFacts Facts(const NistRecord& r, int code, const QImage& image, std::string failure) {
  ImageFacts facts;
  facts.picture = MeantAsPicture(r, code);
  if (!facts.picture) return facts;
  facts.label = LabelName(code);
  const std::string_view data = r.ImageBytes();
  const Kind kind = KindOf(data);
  facts.data = KindName(kind);
  facts.labelMismatch = !facts.label.empty() && !Agrees(code, kind);
  if (code == kImageGray && kind == Kind::kNone) facts.rawBits = 8;
  if (code == kImageBinary && kind == Kind::kNone) facts.rawBits = 1;
  facts.channels = code == kImageGroup4 ? 1 : DeclaredChannels(data, kind);
  facts.decoded = !image.isNull();
  if (facts.decoded) {
    facts.width = image.width();
    facts.height = image.height();
  } else {
    facts.failure = std::move(failure);
  }
  return facts;
}

// The dispatcher's message for a failed decode, when it says more than that
// the decode failed.
std::string Reason(const std::string& message) {
  std::string line = message.substr(0, message.find('\n'));
  if (line.rfind("Error: ", 0) == 0) line.erase(0, 7);
  return line.find("could not be decoded") != std::string::npos ? std::string() : line;
}

}  // namespace

std::string DescribeImageData(std::string_view data) { return KindName(KindOf(data)); }

ImageProbe DecodingImageProbe() {
  return [](const NistRecord& r) {
    const int code = ImageCompressionCodeOf(r);
    if (!MeantAsPicture(r, code)) return ImageFacts{};
    // The dispatcher says why through the engine's last message.
    nist_last_error_message.clear();
    const QImage image = DecodeRecordImage(r);
    return Facts(r, code, image, image.isNull() ? Reason(nist_last_error_message) : std::string());
  };
}

ImageProbe BitmapImageProbe() {
  return [](const NistRecord& r) {
    const int code = ImageCompressionCodeOf(r);
    return Facts(r, code, RecordImage(r), std::string());
  };
}

}  // namespace nist_check
