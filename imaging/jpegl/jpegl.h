// Lossless JPEG decoder (ITU-T T.81 process 14: SOF3, Huffman-coded
// prediction differences). Plain C++, no Qt; the image dispatcher turns the
// result into a bitmap.
//
// Supported: sample precision 2 to 16 bits, predictors 1 to 7, point
// transform, restart intervals, one or three components in one interleaved
// scan or in several scans. Three-component images are RGB unless an Adobe
// APP14 segment says YCbCr (transform 1) or, without one, a JFIF APP0 segment
// is present; YCbCr is converted to RGB. Arithmetic coding, hierarchical
// frames, subsampled colour and DNL-defined heights are refused.
//
// Every byte of the input is treated as untrusted: reads are bounds-checked,
// the image size is checked before anything is allocated, and bad data gives
// a message, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/decoder_result.h"

struct JpeglImage {
  int width = 0;
  int height = 0;
  int components = 0;  // 1 (gray) or 3 (RGB)
  int precision = 0;   // sample precision P of the frame, 2 to 16
  // width x height x components bytes, rows top-down, samples interleaved
  // (R, G, B for colour), no row padding. Samples are scaled to 8 bits as
  // round(v x 255 / (2^P - 1)).
  std::vector<unsigned char> pixels;
  // The same layout at full precision (after colour conversion); filled only
  // when asked for.
  std::vector<uint16_t> samples;
};

// Result codes of jpegl_decode_mem.
enum : int {
  JPEGL_OK = 0,
  JPEGL_ERR_DATA = -1,         // malformed or truncated stream
  JPEGL_ERR_UNSUPPORTED = -2,  // valid JPEG, but not something decoded here
  JPEGL_ERR_TOO_LARGE = -3,    // image size above kJpeglMaxPixels
  JPEGL_ERR_MEMORY = -4,
};

// Largest image accepted, in pixels.
constexpr uint64_t kJpeglMaxPixels = uint64_t(1) << 28;

// True when the data starts with SOI and the first frame header among the
// marker segments that follow is SOF3.
bool IsLosslessJpeg(const unsigned char* data, size_t length);

// Decodes a lossless JPEG stream held in memory into `image`. Returns code
// JPEGL_OK, or a negative code with a reason of the form
// "ERROR : jpegl_decode_mem: ..."; `image` is then left empty. Nothing is
// printed.
//
// Huffman tables: a scan takes the table of its identifier from class 0, or
// from class 1 when only that class defines it (some encoders file lossless
// tables there).
//
// A marker met inside entropy-coded data ends that scan; samples it did not
// reach stay 0. Data that ends inside a scan is an error; a missing EOI after
// complete scans is not.
DecoderResult jpegl_decode_mem(const unsigned char* data, size_t length, JpeglImage* image,
                               bool keep_samples = false);
