// Feeds arbitrary bytes to the JPEG 2000 bridge: JP2 files (by their signature
// box) through the "jp2" path, everything else as a bare code stream.
#include "imaging/jpeg2000/jpeg2000.h"

#include <QImage>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    static const unsigned char signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    const bool jp2 = size >= sizeof signature && std::memcmp(data, signature, sizeof signature) == 0;
    QImage image;
    const int result = ReadJPEG2000ImageFromMemory(data, static_cast<int>(size), image, jp2 ? "jp2" : "j2k", nullptr);
    if (result == 0 && (image.isNull() || image.format() != QImage::Format_RGB32))
        __builtin_trap();
    if (result != 0 && !image.isNull())
        __builtin_trap();
    return 0;
}
