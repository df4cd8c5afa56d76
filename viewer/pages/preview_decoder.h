// Decoding of an image file chosen on an insertion page, for its preview.
#pragma once

#include <QImage>
#include <QString>

// The pages number their modes differently for grayscale data: the
// fingerprint record page passes 0 for uncompressed and 1 for a compressed
// file, the image insertion page 0 for "Auto" and 1 for "Grayscale
// uncompressed". Both pass 2 for uncompressed binary and 3 for Group 4.
enum class PreviewCaller { FingerprintRecordPage, ImageInsertionPage };

// What a file is taken for.
enum class PreviewFormat { ByContent, RawGray, RawBinary, Group4 };
PreviewFormat PreviewFormatOfMode(int mode, PreviewCaller caller);

// Files above this size are not read for a preview.
inline constexpr qint64 kMaxPreviewFileBytes = qint64(512) << 20;

// Decodes the file into a bitmap for the calling page's preview.
//  - A file that starts like WSQ, JPEG (baseline or lossless), JPEG 2000 (JP2
//    box format or bare code stream), PNG or TIFF is decoded by its content,
//    whatever the mode: the typed size is then not needed.
//  - Otherwise the mode decides: raw gray is width x height bytes, raw binary
//    is rows of width bits padded to whole bytes (a set bit white), Group 4 a
//    bare T.6 stream of width x height pixels; by content, other formats the
//    platform reads (BMP, GIF) are tried last.
// recordType only names the record kind in the decoders' messages. A file
// that cannot be decoded gets one message through NISTErrorHandler and a null
// image.
QImage CreateHBITMAPfromFile(const QString& fileName, int width, int height, int mode, PreviewCaller caller,
                             int recordType);

// The same for bytes already in memory.
QImage DecodePreviewBytes(const QByteArray& data, int width, int height, PreviewFormat format, int recordType);
