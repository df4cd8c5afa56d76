// Arbitrary bytes into the WSQ decoder: it must fail cleanly or decode.
#include "imaging/wsq/wsq.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One decoder across inputs, as the viewer keeps one: the quantization
  // table an input leaves behind is used by the next one that lacks it.
  static wsq_decoder dec = [] {
    wsq_decoder d;
    // Small frames keep each run fast; the size check itself is exercised by
    // every larger frame the mutations produce.
    d.max_pixels = std::size_t(1) << 17;
    return d;
  }();
  std::vector<unsigned char> gray;
  int w = -7, h = -7, ppi = -7;
  const DecoderResult r = WSQ_decode_stream(dec, data, size, gray, w, h, ppi);
  if (r.ok()) {
    if (gray.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) __builtin_trap();
  } else {
    // A failure always says why, on one line.
    if (!gray.empty() || w != -7 || h != -7 || r.code > 0) __builtin_trap();
    if (r.reason.empty() || r.reason.find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
