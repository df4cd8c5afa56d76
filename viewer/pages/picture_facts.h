// What the info strip beside a picture says: size, resolution, compression
// (the label and, when the data is something else, what it is), bits per
// pixel and the size of the data.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "nist_model.h"
#include "picture_file.h"

struct PictureFacts {
  QSize size;             // of the picture; HLL x VLL while it is not decoded
  int ppi = -1;           // -1 when unknown
  QString label;          // the compression field as written ("WSQ20", "1")
  QString labelName;      // what the label means ("WSQ")
  QString content;        // what the data is when that is not the label ("a TIFF (CCITT G3) image")
  int bitsPerPixel = 0;   // 0 when unknown
  qint64 bytes = 0;       // the image data as stored
};

PictureFacts FactsOf(const NistTransaction& tx, const NistRecord& record, const QImage& picture);

// "1608 x 1000 pixels, 500 ppi, WSQ20 (WSQ), 8 bits per pixel, 104507 bytes";
// "labelled NONE (uncompressed), the data is a TIFF (CCITT G3) image" where the
// two differ.
QString InfoStripText(const PictureFacts& facts);
