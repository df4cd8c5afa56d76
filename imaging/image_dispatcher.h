// Image dispatcher: turns a record's image field into a bitmap, choosing the
// decoder by the record's compression code, and runs that over every record
// of each type. QtGui only (QImage), no widgets.
#pragma once

#include <QImage>
#include <string_view>

#include "nist_model.h"

// Internal compression codes.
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

// State of the conversion under way (set by the per-type passes).
inline int image_compression_code = 0;
inline int width = 0;
inline int height = 0;
inline int ppi = -1;
inline constexpr int output_uncompressed_type8_image_inverted = 0;  // set bit = white
inline constexpr int output_compressed_type8_image_inverted = 1;    // set bit = black
// The last image converted (a copy is shared with its record).
inline QImage pOriginalSizeBitmap;

// Converts one image field. `stream` and `bytes` are two views of the same
// data (either may be absent). Returns a null image when nothing could be
// made; failures are reported through NISTErrorHandler.
QImage GenerateTBitmapFromBinaryField(int recordType, int compressionCode, const std::string* stream,
                                      const unsigned char* bytes, int length, int imageWidth, int imageHeight);

// The internal code a record's compression field maps to; -1 when unknown.
int ImageCompressionCodeOf(const NistRecord& record);

// Per-type passes: each record of the type gets its bitmap.
void CreateHBITMAPsForType(int type);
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
// All passes, for every type present.
void CreateAllRecordBitmaps();

// Converts one record's image (without storing it); null when none.
QImage DecodeRecordImage(const NistRecord& record);

// The decoded bitmap of a record; null image when it has none.
QImage RecordImage(const NistRecord& record);
void SetRecordImage(NistRecord& record, QImage image);
// Whether an image is gray (red = green = blue everywhere).
bool IsGrayImage(const QImage& image);
