// Vectored signatures (Type-8 SRT 2, binary records with BCA 2): pen vectors
// drawn into a gray picture. Plain C++.
//
// Each vector is 5 bytes: X and Y (2 bytes each, big-endian) in units of
// 0.0254 mm from the top-left corner, then the pen pressure: 0 pen up, 1 to
// 254 pen down, 255 the end of the list (its coordinates are not a point).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder_result.h"

struct PenVector {
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t pressure = 0;
};

// The vectors before the end marker (or the end of the data; a trailing
// partial vector is ignored).
std::vector<PenVector> ParsePenVectors(const unsigned char* data, size_t length);

inline constexpr int kVectorSignaturePpi = 500;
// Bounds on hostile lists: the number of vectors read and the pixels all
// strokes together may paint.
inline constexpr size_t kMaxPenVectors = size_t{1} << 20;
inline constexpr uint64_t kMaxStrokePixels = uint64_t{1} << 28;

// Draws the vectors at 500 pixels per inch into a white picture just large
// enough for the pen-down points: black lines between consecutive pen-down
// points, 1 to 3 pixels wide by pressure; a lone pen-down point is a dot.
// `gray` receives width x height bytes (0 black, 255 white), row after row.
// Pictures larger than maxPixels, more than kMaxPenVectors vectors or strokes
// above kMaxStrokePixels are refused.
DecoderResult DrawPenVectors(const unsigned char* data, size_t length, std::vector<unsigned char>& gray, int& width,
                             int& height, uint64_t maxPixels);
