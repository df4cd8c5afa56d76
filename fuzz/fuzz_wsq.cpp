// Arbitrary bytes into the WSQ decoder: it must fail cleanly or decode.
#include "imaging/wsq/wsq.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One decoder across inputs, as the viewer keeps one: the quantization
  // table an input leaves behind is used by the next one that lacks it.
  static wsq_decoder dec = [] {
    wsq_decoder d;
    d.log = nullptr;
    // Small frames keep each run fast; the size check itself is exercised by
    // every larger frame the mutations produce.
    d.max_pixels = std::size_t(1) << 17;
    return d;
  }();
  std::vector<unsigned char> gray;
  int w = -7, h = -7, ppi = -7;
  const int rc = WSQ_decode_stream(dec, data, size, gray, w, h, ppi);
  if (rc == 0) {
    if (gray.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) __builtin_trap();
  } else {
    if (!gray.empty() || w != -7 || h != -7 || rc > 0) __builtin_trap();
  }
  return 0;
}
