// Feeds arbitrary bytes to the JPEG 2000 bridge: JP2 files (by their signature
// box) through the "jp2" path, everything else as a bare code stream.
#include "imaging/jpeg2000/jpeg2000.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned char signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    const bool jp2 = size >= sizeof signature && std::memcmp(data, signature, sizeof signature) == 0;
    Jpeg2000Pixels image;
    // Threads asked for: the header is then read for the image size first.
    Jpeg2000Options options;
    options.threads = 2;
    const DecoderResult result = jpeg2000_decode_mem(data, size, jp2 ? "jp2" : "j2k", image, options);
    if (result.ok()) {
        if (image.width <= 0 || image.height <= 0 || (image.components != 1 && image.components != 3) ||
            image.samples.size() != std::size_t(image.width) * image.height * image.components)
            __builtin_trap();
    } else if (!image.samples.empty() || result.code >= 0 || result.reason.empty()) {
        __builtin_trap();
    }
    return 0;
}
