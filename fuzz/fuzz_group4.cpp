// Fuzz target for the Group 4 decoders.
//
// Input starting with a TIFF header goes through the TIFF path. Anything else:
// the first four bytes give width (1..8192) and height (1..512), the rest is
// the bare code stream.

#include "imaging/group4/group4.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (IsTiffData(data, size)) {
        std::vector<unsigned char> gray;
        int w = 0, h = 0;
        const int rc = grp4deco_tiff_decode(data, size, gray, &w, &h, std::size_t{1} << 22).code;
        if (rc == GRP4DECO_OK && gray.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) std::abort();
        if (rc != GRP4DECO_OK && !gray.empty()) std::abort();
        return 0;
    }
    if (size < 5) return 0;
    const int width = 1 + ((data[0] | data[1] << 8) % 8192);
    const int height = 1 + ((data[2] | data[3] << 8) % 512);
    const std::size_t needed = grp4deco_packed_size(width, height);
    // Exactly the required size, so that any overrun is caught.
    std::vector<unsigned char> out(needed);
    std::size_t outbytes = 0;
    const int rc = grp4deco_grp4decomp(data + 4, size - 4, width, height, out.data(), out.size(), &outbytes).code;
    if (rc == GRP4DECO_OK && outbytes != static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height))
        std::abort();
    if (rc > 0) std::abort();
    return 0;
}
