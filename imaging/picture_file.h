// A record's picture as a file: PNG (lossless) or BMP, with the record's
// resolution. QtGui only.
#pragma once

#include <QByteArray>
#include <QImage>

#include "nist_model.h"

enum class PictureFileFormat { kPng, kBmp };

// The picture encoded for a file. Gray pictures stay 8-bit (PNG gray; BMP
// with a 256-entry gray palette), colour ones are 24-bit. With a resolution
// (pixels per inch, > 0) PNG gets a pHYs chunk in pixels per metre and BMP
// its pixels-per-metre fields; without one PNG has no pHYs chunk and BMP
// writes 0 (unspecified), rather than a made-up 72 ppi. Nothing else of the
// picture's metadata is written. Empty when the picture is null or cannot be
// encoded.
QByteArray EncodePictureFile(const QImage& picture, int ppi, PictureFileFormat format);

// The resolution of a record's picture, in pixels per inch: what the record
// states (Types 3 to 6: the Type-1 scanning resolution, NSR, or NTR when ISR
// is 1, in pixels per millimetre; tagged records: SLC 1 HPS, SLC 2 HPS x
// 2.54), else what its decode found (a WSQ frame's, 500 for pen vectors);
// -1 when nothing says.
int PicturePpi(const NistTransaction& tx, const NistRecord& record, const QImage& picture);
