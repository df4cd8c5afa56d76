// Lossless JPEG decoder on arbitrary bytes: no crash, no hang, no leak, and a
// message whenever it fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "jpegl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)IsLosslessJpeg(data, size);
  JpeglImage img;
  const DecoderResult r = jpegl_decode_mem(data, size, &img, size % 2 == 0);
  if (r.ok()) {
    if (img.pixels.size() != size_t(img.width) * size_t(img.height) * size_t(img.components)) abort();
  } else if (r.code > 0 || r.reason.empty() || !img.pixels.empty()) {
    abort();
  }
  return 0;
}
