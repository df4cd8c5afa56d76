// JPEG 2000 bridge: OpenJPEG's decoded image to plain 8-bit pixels. No Qt.
//
// `format` names the container: "jp2" accepts only the JP2 box format, "j2k"
// and "jpc" only a bare code stream. Gray and RGB images are accepted when the
// components used are unsigned and cover the whole image without subsampling;
// opacity and other auxiliary channels are ignored; samples of other
// precisions are scaled onto 0..255.
#pragma once

#include <cstddef>
#include <vector>

#include "imaging/decoder_result.h"

struct Jpeg2000Pixels {
  int width = 0;
  int height = 0;
  int components = 0;                  // 1 gray, 3 RGB
  std::vector<unsigned char> samples;  // width x height x components, rows top-down, interleaved
};

struct Jpeg2000Options {
  // OpenJPEG's own worker threads (1: decode on the calling thread only).
  int threads = 1;
};

// Decodes into `out`. On failure the result carries a negative code and the
// reason (the library's first error, or what the bridge refused), `out` is
// left untouched and nothing is printed.
DecoderResult jpeg2000_decode_mem(const unsigned char* data, std::size_t length, const char* format,
                                  Jpeg2000Pixels& out, const Jpeg2000Options& options = {});

// The classic entry: 0 when `bitmap` has been filled, -1 on any failure
// (`bitmap` then left as it was). `options` is null or a Jpeg2000Options.
int ReadJPEG2000ImageFromMemory(const unsigned char* data, int length, Jpeg2000Pixels& bitmap, const char* format,
                                void* options);
