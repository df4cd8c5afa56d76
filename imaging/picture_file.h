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
// Pixels per metre across and down; 0 when nothing says.
struct PictureResolution {
  int x = 0;
  int y = 0;
  bool Known() const { return x > 0 && y > 0; }
};

QByteArray EncodePictureFile(const QImage& picture, PictureResolution resolution, PictureFileFormat format);
// The same with one resolution in pixels per inch (<= 0: unknown).
QByteArray EncodePictureFile(const QImage& picture, int ppi, PictureFileFormat format);

// The resolution of a record's picture: what the record states (tagged
// records: SLC 1 HPS/VPS in pixels per inch, SLC 2 in pixels per centimetre;
// Types 3 to 6: the Type-1 scanning resolution, NSR, or NTR when ISR is 1, in
// pixels per millimetre), else what its decode found (a WSQ frame's, 500 for
// pen vectors). Every picture file of the program takes it from here, so a
// picture saved in the viewer and the export's say the same.
PictureResolution PictureDotsPerMetre(const NistTransaction& tx, const NistRecord& record, const QImage& picture);
// The same across, in pixels per inch; -1 when nothing says.
int PicturePpi(const NistTransaction& tx, const NistRecord& record, const QImage& picture);
