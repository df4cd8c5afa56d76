/*
 * Turns a list of 5-byte pen vectors into a black-on-white gray picture at 500 pixels per inch.
 * DrawPenVectors makes two passes over the pen-down vectors. The first finds the bounding box and
 * estimates the pixels the strokes paint, so that oversized lists are refused before anything is
 * allocated. The second draws through Canvas, joining consecutive pen-down points with Bresenham
 * lines and putting a dot where a stroke starts.
 */
#include "vector_signature.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// 0.0254 mm is 1/1000 inch: two units per pixel at 500 pixels per inch.
constexpr int kUnitsPerPixel = 1000 / kVectorSignaturePpi;

// Pressures 1 to 85 give 1 pixel, 86 to 169 give 2, 170 to 254 give 3; 128 gives 1 + 381 / 254 =
// 2.
int BrushOf(int pressure) { return 1 + (pressure - 1) * 3 / 254; }  // 1..3 pixels

struct Canvas {
  std::vector<unsigned char>& gray;
  int width, height;
  uint64_t painted = 0;

  void Dab(int cx, int cy, int brush) {
    // Brush 1 paints the centre only, 2 also one pixel right and below, 3 one pixel on every side;
    // pixels off the canvas are skipped.
    const int lo = -(brush - 1) / 2, hi = brush / 2;
    for (int dy = lo; dy <= hi; ++dy) {
      const int y = cy + dy;
      if (y < 0 || y >= height) continue;
      unsigned char* row = gray.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int dx = lo; dx <= hi; ++dx) {
        const int x = cx + dx;
        if (x >= 0 && x < width) row[x] = 0;
      }
    }
  }

  // Bresenham, one dab per step.
  void Line(int x0, int y0, int x1, int y1, int brush) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // dy is negative, so err weighs both axes at once; each step moves x, y or both, and the loop
    // stops exactly on the end point.
    int err = dx + dy;
    for (;;) {
      Dab(x0, y0, brush);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
};

bool PenDown(const PenVector& v) { return v.pressure >= 1 && v.pressure <= 254; }

}  // namespace

std::vector<PenVector> ParsePenVectors(const unsigned char* data, size_t length) {
  std::vector<PenVector> vectors;
  if (!data) return vectors;
  // A trailing partial vector is dropped; pressure 255 ends the list without adding a point.
  for (size_t at = 0; at + 5 <= length; at += 5) {
    const unsigned char* p = data + at;
    if (p[4] == 255) break;
    vectors.push_back({static_cast<uint16_t>((p[0] << 8) | p[1]), static_cast<uint16_t>((p[2] << 8) | p[3]), p[4]});
    // One vector past the limit is kept so the caller can tell the list was too long.
    if (vectors.size() > kMaxPenVectors) break;  // the caller refuses it
  }
  return vectors;
}

DecoderResult DrawPenVectors(const unsigned char* data, size_t length, std::vector<unsigned char>& gray, int& width,
                             int& height, uint64_t maxPixels) {
  // Reset first, so every failure returns an empty picture of size 0 x 0.
  gray.clear();
  width = height = 0;
  std::vector<PenVector> vectors;
  try {
    vectors = ParsePenVectors(data, length);
  } catch (const std::bad_alloc&) {
    return DecoderResult::Fail(-4, "out of memory");
  }
  if (vectors.size() > kMaxPenVectors)
    return DecoderResult::Fail(-3, "more than " + std::to_string(kMaxPenVectors) + " vectors");

  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  uint64_t strokes = 0;
  const PenVector* previous = nullptr;
  for (const PenVector& v : vectors) {
    if (!PenDown(v)) {
      // A pen-up vector ends the stroke, so no line is drawn across a lift.
      previous = nullptr;
      continue;
    }
    const int x = v.x / kUnitsPerPixel, y = v.y / kUnitsPerPixel;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    // Steps of the line to here, each painting at most 3 x 3 pixels.
    const int steps = previous ? std::max(std::abs(x - previous->x / kUnitsPerPixel),
                                          std::abs(y - previous->y / kUnitsPerPixel)) + 1
                               : 1;
    // steps is the larger axis distance plus one, the number of points Bresenham visits: from
    // (0,0) to (10,4) that is 11 steps, at most 99 pixels.
    strokes += static_cast<uint64_t>(steps) * 9;
    previous = &v;
  }
  if (maxX < 0) return DecoderResult::Fail(-1, "no pen-down vector");
  if (strokes > kMaxStrokePixels) return DecoderResult::Fail(-3, "the strokes are too long to draw");

  // One pixel of margin for the widest brush.
  const int margin = 1;
  // Coordinates reach at most 65535 / 2 = 32767 pixels, and the 64-bit product is checked before
  // allocation.
  const int64_t w = static_cast<int64_t>(maxX) - minX + 1 + 2 * margin;
  const int64_t h = static_cast<int64_t>(maxY) - minY + 1 + 2 * margin;
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > maxPixels)
    return DecoderResult::Fail(-3, "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large");
  try {
    gray.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
  } catch (const std::bad_alloc&) {
    return DecoderResult::Fail(-4, "out of memory");
  }
  Canvas canvas{gray, static_cast<int>(w), static_cast<int>(h)};
  // Shifts each point so that the smallest pen-down x and y land on the margin.
  auto px = [&](const PenVector& v) { return v.x / kUnitsPerPixel - minX + margin; };
  auto py = [&](const PenVector& v) { return v.y / kUnitsPerPixel - minY + margin; };
  previous = nullptr;
  for (const PenVector& v : vectors) {
    if (!PenDown(v)) {
      previous = nullptr;
      continue;
    }
    // A segment is drawn with the heavier pressure of its two ends.
    if (previous)
      canvas.Line(px(*previous), py(*previous), px(v), py(v), BrushOf(std::max(previous->pressure, v.pressure)));
    else
      canvas.Dab(px(v), py(v), BrushOf(v.pressure));
    previous = &v;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return DecoderResult::Ok();
}
