// What a record's image data is, by its first bytes, and what its label says
// it is. Plain C++: the dispatcher, every command, the checker and the
// viewer ask the same questions here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nist_model.h"

// Internal compression codes: each record type's compression field maps to one.
enum ImageCompressionCode : int {
  kImageGray = 0,
  kImageWsq = 1,
  kImageJpeg = 2,
  kImageJpegLossless = 3,
  kImageJpeg2000 = 4,
  kImageJpeg2000Lossless = 5,
  kImagePng = 6,
  kImageBinary = 10,
  kImageGroup4 = 11,
  kImageVectorSignature = 12,
};

// Images larger than this are refused before anything is allocated.
inline constexpr long long kMaxImagePixels = 1LL << 28;

// The internal code a record's compression field maps to; -1 (or 9 for the
// binary types) when the field is not understood.
int ImageCompressionCodeOf(const NistRecord& record);
// Plain words for an internal code: "uncompressed", "WSQ", "Group 4", …; "unknown".
std::string CompressionCodeName(int code);

// What the first bytes of image data say it is.
enum class ImageContent {
  kNone,          // no signature we know
  kTiff,          // "II*\0" or "MM\0*" (BigTIFF too)
  kJpeg,          // SOI, not lossless
  kJpegLossless,  // SOI whose first frame is SOF3
  kPng,
  kJp2,           // JPEG 2000 file (signature box)
  kJ2kCodeStream, // bare JPEG 2000 code stream (SOC, SIZ)
  kWsq,           // WSQ SOI followed by one of its table or frame markers
};

ImageContent DetectImageContent(const unsigned char* data, size_t length);
inline ImageContent DetectImageContent(std::string_view bytes) {
  return DetectImageContent(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
// "TIFF", "JPEG", "lossless JPEG", "PNG", "JPEG 2000", "JPEG 2000 code stream", "WSQ"; "" for none.
const char* ImageContentName(ImageContent content);
// File extension for saving the data as it is: ".tif", ".jpg", ".png",
// ".jp2", ".j2k", ".wsq"; ".bin" when the data has no signature.
const char* ImageContentExtension(ImageContent content);
// The content with its details where they matter, for messages: "a TIFF
// (CCITT G3) image", "a WSQ image"; "" for none.
std::string DescribeImageContent(const unsigned char* data, size_t length);

// TIFF compression tag (259) of the first image of a TIFF file, 0 when it
// cannot be read.
int TiffCompressionOf(const unsigned char* data, size_t length);

// The internal code the content decodes as (kImageGroup4 for TIFF); -1 for none.
int CompressionCodeOfContent(ImageContent content);
// Whether data of this content is what the label promises (a JP2 file or a
// bare code stream for either JPEG 2000 label; a TIFF only when it holds
// Group 4 data for the Group 4 label).
bool ContentAgreesWithLabel(ImageContent content, int labelCode, const unsigned char* data, size_t length);

// How uncompressed data of a given length fills an image of HLL x VLL.
enum class RawLayout {
  kNone,
  kGray8,  // one byte per pixel
  kRgb24,  // three bytes per pixel, R G B interleaved
  kBits1,  // one bit per pixel, rows padded to whole bytes, a set bit white
};
// Bytes a layout needs for width x height; 0 for kNone or a non-positive size.
uint64_t RawLayoutBytes(RawLayout layout, int width, int height);
// "uncompressed 8-bit gray", "uncompressed RGB", "uncompressed 1-bit binary".
const char* RawLayoutName(RawLayout layout);
// The layout whose size the length matches exactly, trying `preferred` first,
// then gray, RGB and packed bits; kNone when none does.
RawLayout RawLayoutByLength(uint64_t length, int width, int height, RawLayout preferred = RawLayout::kNone);

// The one rule for which records have a picture: the image-bearing types with
// image data. Type-9 (minutiae), 11 (voice) and 12 (dental) never do; the
// data blocks of Types 18, 21, 98 and 99 only when a compression is named.
bool RecordHasPicture(const NistRecord& record);

// What a record's label says against what its data is.
struct CompressionLabelCheck {
  bool hasPicture = false;
  int labelCode = -1;         // internal code from the label
  std::string labelText;      // the compression field as written
  std::string labelName;      // CompressionCodeName(labelCode)
  ImageContent content = ImageContent::kNone;
  std::string contentName;    // DescribeImageContent
  // For data without a signature under an uncompressed label: the layout its
  // length fits (kNone when it fits none).
  RawLayout rawLayout = RawLayout::kNone;
  // The data is not what the label says: a recognised signature of another
  // format, or uncompressed data whose length fits another layout.
  bool mismatch = false;
};
CompressionLabelCheck CheckCompressionLabel(const NistRecord& record);

// The compression field of a record as written (GCA, SRT or CGA).
const std::string& CompressionFieldOf(const NistRecord& record);
// Bits per pixel a tagged record states (field 12 of Types 13 to 17), 0 when none.
int BitsPerPixelOf(const NistRecord& record);
// Whether a tagged record states a colour space of three components (Type-10
// field 12, Types 16 and 17 field 13: RGB, SRGB).
bool RecordSaysRgb(const NistRecord& record);
