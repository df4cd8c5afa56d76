#pragma once

#include <QImage>

// Decodes JPEG 2000 data held in memory into `bitmap` (32-bit opaque pixels;
// gray images come out with red = green = blue).
//
// `format` names the container: "jp2" accepts only the JP2 box format, "j2k"
// and "jpc" only a bare code stream. Gray and RGB images are accepted when the
// components used are unsigned and cover the whole image without subsampling;
// samples of other precisions are scaled onto 0..255. `options` is unused.
//
// Returns 0 when `bitmap` has been filled, -1 on any failure (silent; `bitmap`
// is then left untouched).
int ReadJPEG2000ImageFromMemory(const unsigned char* data, int length, QImage& bitmap,
                                const char* format, void* options);
