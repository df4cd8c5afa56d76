// Compression codes meet decoders here, and only here.
#include "image_dispatcher.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/group4/group4.h"
#include "imaging/jpeg2000/jpeg2000.h"
#include "imaging/jpegl/jpegl.h"
#include "nist_engine.h"
#include "imaging/wsq/wsq.h"

namespace {

class QtRecordBitmap final : public RecordBitmap {
 public:
  explicit QtRecordBitmap(QImage i) : image(std::move(i)) {}
  int Width() const override { return image.width(); }
  int Height() const override { return image.height(); }
  QImage image;
};

std::string TypeText(int type) { return std::to_string(type); }

void ReportUndecodable(int recordType, const char* what) {
  NISTErrorHandler("Error: Type-" + TypeText(recordType) + " record " + what +
                   " image data could not be decoded.\nUnable to show the image");
}

bool SizeIsSane(int recordType, int w, int h) {
  if (w > 0 && h > 0 && static_cast<long long>(w) * h <= kMaxImagePixels) return true;
  NISTErrorHandler("Error: Type-" + TypeText(recordType) + " record image size " + std::to_string(w) + " x " +
                   std::to_string(h) + " is invalid.\nUnable to show the image");
  return false;
}

QImage NewBitmap(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  return image;  // null when Qt could not allocate it
}

inline QRgb Gray(unsigned v) { return 0xFF000000u | (v << 16) | (v << 8) | v; }

// One byte per pixel, row after row; pixels the data does not reach are white.
QImage FromGray(const unsigned char* data, size_t length, int w, int h) {
  QImage image = NewBitmap(w, h);
  if (image.isNull()) return image;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(w);
    const size_t have = rowStart < length ? std::min<size_t>(length - rowStart, static_cast<size_t>(w)) : 0;
    for (size_t x = 0; x < have; ++x) line[x] = Gray(data[rowStart + x]);
    for (size_t x = have; x < static_cast<size_t>(w); ++x) line[x] = Gray(255);
  }
  return image;
}

// Packed 1-bit rows at bit offset y x rowBits; `setIsBlack` gives the polarity.
QImage FromBits(const unsigned char* data, size_t length, int w, int h, size_t rowBits, bool setIsBlack) {
  QImage image = NewBitmap(w, h);
  if (image.isNull()) return image;
  const QRgb set = Gray(setIsBlack ? 0 : 255);
  const QRgb clear = Gray(setIsBlack ? 255 : 0);
  const size_t totalBits = length * 8;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const size_t base = static_cast<size_t>(y) * rowBits;
    for (int x = 0; x < w; ++x) {
      const size_t bit = base + static_cast<size_t>(x);
      if (bit >= totalBits) {
        line[x] = Gray(255);  // past the data
        continue;
      }
      line[x] = (data[bit >> 3] & (0x80u >> (bit & 7))) ? set : clear;
    }
  }
  return image;
}

QImage FromJpeglImage(const JpeglImage& decoded) {
  QImage image = NewBitmap(decoded.width, decoded.height);
  if (image.isNull()) return image;
  const size_t rowBytes = static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.components);
  for (int y = 0; y < decoded.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const unsigned char* src = decoded.pixels.data() + static_cast<size_t>(y) * rowBytes;
    if (decoded.components == 1) {
      for (int x = 0; x < decoded.width; ++x) line[x] = Gray(src[x]);
    } else {
      for (int x = 0; x < decoded.width; ++x)
        line[x] = qRgb(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
    }
  }
  return image;
}

// Platform codecs recognise the format from the data; the result is made
// 32-bit opaque like every other bitmap.
QImage FromCodec(const unsigned char* data, size_t length) {
  QImage image;
  if (!image.loadFromData(data, static_cast<int>(length))) return {};
  return image.convertToFormat(QImage::Format_RGB32);
}

bool IsJpeg2000CodeStream(const unsigned char* data, size_t length) {
  return length >= 4 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51;
}

// Mapping of the tagged types' compression texts ("WSQ20" and friends).
int CodeFromText(const std::string& text, bool strictNames) {
  struct Entry {
    const char* text;
    int code;
    bool strict;  // also accepted by the strict naming of Types 18 and 19
  };
  static const Entry entries[] = {{"NONE", 0, true},  {"WSQ", 1, false}, {"WSQ20", 1, true}, {"JPEG", 2, false},
                                  {"JPEGB", 2, true}, {"JPEGL", 3, true}, {"JP2", 4, true},  {"JP2L", 5, true},
                                  {"PNG", 6, true}};
  for (const Entry& e : entries)
    if (text == e.text && (e.strict || !strictNames)) return e.code;
  return -1;
}

}  // namespace

int ImageCompressionCodeOf(const NistRecord& r) {
  switch (r.recordType) {
    case 3:
    case 4:
      return NistTextToIntDef(r.GCA, -1);
    case 5:
    case 6: {
      int v;
      return NistTextToInt(r.GCA, v) ? v + 10 : 9;
    }
    case 8: {
      int v;
      return NistTextToInt(r.SRT, v) ? v + 10 : 9;
    }
    case 7: {
      static const std::pair<const char*, int> numeric[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3},
                                                            {"4", 4}, {"5", 5}, {"6", 6}};
      for (const auto& [text, code] : numeric)
        if (r.GCA == text) return code;
      return CodeFromText(r.GCA, false);
    }
    case 18:
    case 19:
      return CodeFromText(r.CGA, true);
    default:
      return CodeFromText(r.CGA, false);
  }
}

QImage GenerateTBitmapFromBinaryField(int recordType, int compressionCode, const std::string* stream,
                                      const unsigned char* bytes, int length, int imageWidth, int imageHeight) {
  (void)compressionCode;  // always equal to image_compression_code
  if (length <= 0) return {};
  if (!bytes) {
    if (!stream) return {};
    bytes = reinterpret_cast<const unsigned char*>(stream->data());
    length = static_cast<int>(std::min<size_t>(stream->size(), static_cast<size_t>(length)));
  }
  const size_t n = static_cast<size_t>(length);
  width = imageWidth;
  height = imageHeight;

  QImage result;
  try {
    switch (image_compression_code) {
      case kImageGray:
        if (!SizeIsSane(recordType, width, height)) return {};
        result = FromGray(bytes, n, width, height);
        break;
      case kImageWsq: {
        static wsq_decoder decoder;  // keeps the previous stream's quantization table
        std::vector<unsigned char> gray;
        int w = 0, h = 0, resolution = -1;
        if (!WSQ_decode_stream(decoder, bytes, n, gray, w, h, resolution).ok()) {
          ReportUndecodable(recordType, "WSQ");
          return {};
        }
        width = w;
        height = h;
        ppi = resolution;
        result = FromGray(gray.data(), gray.size(), w, h);
        break;
      }
      case kImageJpegLossless:
        if (IsLosslessJpeg(bytes, n)) {
          JpeglImage decoded;
          std::string error;
          if (jpegl_decode_mem(bytes, n, &decoded, &error) != JPEGL_OK) {
            ReportUndecodable(recordType, "lossless JPEG");
            return {};
          }
          result = FromJpeglImage(decoded);
          break;
        }
        [[fallthrough]];
      case kImageJpeg:
      case kImagePng:
        result = FromCodec(bytes, n);
        if (result.isNull()) {
          ReportUndecodable(recordType, image_compression_code == kImagePng ? "PNG" : "JPEG");
          return {};
        }
        break;
      case kImageJpeg2000:
      case kImageJpeg2000Lossless: {
        // Records carry either a JP2 file or a bare code stream.
        const char* format = IsJpeg2000CodeStream(bytes, n) ? "j2k" : "jp2";
        if (ReadJPEG2000ImageFromMemory(bytes, length, result, format, nullptr) != 0) {
          ReportUndecodable(recordType, "JPEG 2000");
          return {};
        }
        break;
      }
      case kImageBinary: {
        if (!SizeIsSane(recordType, width, height)) return {};
        const size_t padded = (static_cast<size_t>(width) + 7) / 8 * 8;
        result = FromBits(bytes, n, width, height, padded, output_uncompressed_type8_image_inverted == 1);
        break;
      }
      case kImageGroup4: {
        if (IsTiffData(bytes, n)) {
          std::vector<unsigned char> gray;
          int w = 0, h = 0;
          if (grp4deco_tiff_decode(bytes, n, gray, &w, &h) != GRP4DECO_OK) {
            ReportUndecodable(recordType, "Group 4 (TIFF)");
            return {};
          }
          width = w;
          height = h;
          result = FromGray(gray.data(), gray.size(), w, h);
          break;
        }
        if (!SizeIsSane(recordType, width, height)) return {};
        std::vector<unsigned char> type8_Group4_decompressed(grp4deco_packed_size(width, height));
        size_t produced = 0;
        if (grp4deco_grp4decomp(bytes, n, width, height, type8_Group4_decompressed.data(),
                                type8_Group4_decompressed.size(), &produced) != GRP4DECO_OK) {
          ReportUndecodable(recordType, "Group 4");
          return {};
        }
        result = FromBits(type8_Group4_decompressed.data(), type8_Group4_decompressed.size(), width, height,
                          static_cast<size_t>(width), output_compressed_type8_image_inverted == 1);
        break;
      }
      case kImageVectorSignature:
        NISTErrorHandler("Error: Type-5 record Vectorized image data is not supported");
        return {};
      default:
        NISTErrorHandler("Error: Type-" + TypeText(recordType) + " record Unknown image data compression algorithm");
        return {};
    }
  } catch (const std::bad_alloc&) {
    NISTErrorHandler("Error: unable to open image.");
    return {};
  }
  if (result.isNull()) {
    NISTErrorHandler("Error: unable to open image.");
    return {};
  }
  pOriginalSizeBitmap = result;
  return result;
}

QImage DecodeRecordImage(const NistRecord& r) {
  const std::string_view data = r.ImageBytes();
  if (data.empty()) return {};
  // Non-image data blocks (CBEFF, DNA, context, assurance) say nothing about
  // compression: there is no picture to make and nothing to report.
  const int type = r.recordType;
  if ((type == 18 || type == 21 || type == 98 || type == 99) && r.CGA.empty()) return {};
  image_compression_code = ImageCompressionCodeOf(r);
  return GenerateTBitmapFromBinaryField(type, image_compression_code, r.imageStream.get(),
                                        reinterpret_cast<const unsigned char*>(data.data()),
                                        static_cast<int>(data.size()), NistTextToIntDef(r.HLL, 0),
                                        NistTextToIntDef(r.VLL, 0));
}

QImage RecordImage(const NistRecord& r) {
  const auto* b = dynamic_cast<const QtRecordBitmap*>(r.bitmap.get());
  return b ? b->image : QImage();
}

void SetRecordImage(NistRecord& r, QImage image) {
  if (image.isNull())
    r.bitmap.reset();
  else
    r.bitmap = std::make_unique<QtRecordBitmap>(std::move(image));
}

bool IsGrayImage(const QImage& image) {
  if (image.isNull()) return false;
  if (image.format() == QImage::Format_Grayscale8) return true;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x])) return false;
  }
  return true;
}

void CreateHBITMAPsForType(int type) {
  RecordTypeState* s = NistType(type);
  // Type-9 holds minutiae, Type-11 sound and Type-12 dental charts: no pictures.
  if (!s || type < 3 || type == 9 || type == 11 || type == 12) return;
  for (const auto& rec : s->list) SetRecordImage(*rec, DecodeRecordImage(*rec));
  s->hbitmapsCreated = 1;
}

void CreateHBITMAPsForType3() { CreateHBITMAPsForType(3); }
void CreateHBITMAPsForType4() { CreateHBITMAPsForType(4); }
void CreateHBITMAPsForType5() { CreateHBITMAPsForType(5); }
void CreateHBITMAPsForType6() { CreateHBITMAPsForType(6); }
void CreateHBITMAPsForType7() { CreateHBITMAPsForType(7); }
void CreateHBITMAPsForType8() { CreateHBITMAPsForType(8); }
void CreateHBITMAPsForType9() { CreateHBITMAPsForType(9); }
void CreateHBITMAPsForType10() { CreateHBITMAPsForType(10); }
void CreateHBITMAPsForType11() { CreateHBITMAPsForType(11); }
void CreateHBITMAPsForType12() { CreateHBITMAPsForType(12); }
void CreateHBITMAPsForType13() { CreateHBITMAPsForType(13); }
void CreateHBITMAPsForType14() { CreateHBITMAPsForType(14); }
void CreateHBITMAPsForType15() { CreateHBITMAPsForType(15); }
void CreateHBITMAPsForType16() { CreateHBITMAPsForType(16); }
void CreateHBITMAPsForType17() { CreateHBITMAPsForType(17); }
void CreateHBITMAPsForType18() { CreateHBITMAPsForType(18); }
void CreateHBITMAPsForType19() { CreateHBITMAPsForType(19); }
void CreateHBITMAPsForType20() { CreateHBITMAPsForType(20); }
void CreateHBITMAPsForType21() { CreateHBITMAPsForType(21); }
void CreateHBITMAPsForType22() { CreateHBITMAPsForType(22); }
void CreateHBITMAPsForType98() { CreateHBITMAPsForType(98); }
void CreateHBITMAPsForType99() { CreateHBITMAPsForType(99); }

void CreateAllRecordBitmaps() {
  for (int type : kNistRecordTypes)
    if (NistType(type)->present == 1) CreateHBITMAPsForType(type);
}
