// Fax images wrapped in a whole TIFF file, read through libtiff from memory.

#include "imaging/group4/group4.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

// Prefix of every message this file returns, so each error reads as one line naming the entry
// point.
const char* const kLead = "ERROR : grp4deco_tiff_decode: ";

// Bound on any single allocation libtiff makes for one file.
constexpr tmsize_t kMaxLibtiffAlloc = tmsize_t{256} << 20;

// Read cursor over the caller's bytes, shared with libtiff's client callbacks through the handle.
// It lives on the stack of grp4deco_tiff_decode, so it must outlast the TIFF handle, which is
// closed before that function returns. data is never written.
struct MemoryFile {
    const unsigned char* data;
    std::uint64_t size;
    std::uint64_t pos;
    // Counts error callbacks so that only the first message is kept in firstError.
    int messages;
    std::string firstError;  // libtiff's own words for what went wrong
};

// Copies at most n bytes from pos, clamped to what is left, and advances pos; at or past the end
// it returns 0. Example: size 100, pos 90 and n 16 give count 10 and a new pos of 100.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemoryFile*>(h);
    if (n <= 0 || f->pos >= f->size) return 0;
    std::uint64_t count = static_cast<std::uint64_t>(n);
    if (count > f->size - f->pos) count = f->size - f->pos;
    std::memcpy(buf, f->data + f->pos, static_cast<std::size_t>(count));
    f->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t memWrite(thandle_t, void*, tmsize_t)
{
    return -1;  // read-only
}

// Computes the new position in signed 64-bit arithmetic, so a backward relative seek passed as a
// huge unsigned offset becomes a negative delta. Positions past the end are accepted, and memRead
// then returns 0 there.
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    // libtiff passes negative relative offsets as wrapped unsigned values.
    const std::int64_t delta = static_cast<std::int64_t>(off);
    std::int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        // An absolute offset is taken as it stands; anything above INT64_MAX cannot be a real
        // position and is refused with -1.
        if (off > static_cast<toff_t>(INT64_MAX)) return static_cast<toff_t>(-1);
        f->pos = off;
        return f->pos;
    case SEEK_CUR: base = static_cast<std::int64_t>(f->pos); break;
    case SEEK_END: base = static_cast<std::int64_t>(f->size); break;
    default: return static_cast<toff_t>(-1);
    }
    // Refuses a seek that would land before byte 0 or overflow int64. Example: pos 10 with delta
    // -20 fails, and pos stays 10.
    if ((delta < 0 && base < -delta) || (delta > 0 && base > INT64_MAX - delta)) return static_cast<toff_t>(-1);
    f->pos = static_cast<std::uint64_t>(base + delta);
    return f->pos;
}

int memClose(thandle_t)
{
    return 0;
}

toff_t memSize(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->size;
}

int memMap(thandle_t, void**, toff_t*)
{
    return 0;  // no mapping: libtiff always works on its own copies
}

void memUnmap(thandle_t, void*, toff_t) {}

// Each decode keeps its own file's first complaint; nothing is printed.
int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* f = static_cast<MemoryFile*>(user);
    // A null user pointer or any later message is dropped; messages grows on every call, so the
    // first message wins.
    if (!f || f->messages++ > 0) return 1;
    char text[512];
    // vsnprintf truncates to 511 characters, so a long message cannot overrun text.
    std::vsnprintf(text, sizeof text, fmt, ap);
    f->firstError = std::string(module ? module : "libtiff") + ": " + text;
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;  // warnings about harmless oddities in the file are not shown
}

// libtiff's process-wide handlers print by default; they stay silent here,
// set once whichever thread gets here first.
void installGlobalHandlers()
{
    // call_once keeps the silencing race-free when several threads decode at once; per-file
    // handlers come in through the open options instead.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    });
}

// Resets the outputs as the header promises on failure. Swapping with an empty vector frees the
// buffer, not just its contents, and width and height become 0.
DecoderResult fail(std::vector<unsigned char>& gray, int* width, int* height, int code, const std::string& what)
{
    std::vector<unsigned char>().swap(gray);
    *width = 0;
    *height = 0;
    return DecoderResult::Fail(code, kLead + what);
}

// Expands each packed scanline to one byte per pixel, with bit 7 of the first byte as pixel 0.
// gray must already hold w x h bytes.
int readBilevel(TIFF* tif, std::uint32_t w, std::uint32_t h, std::uint16_t photometric,
                std::vector<unsigned char>& gray)
{
    const std::uint64_t lineBytes = TIFFScanlineSize64(tif);
    // The scanline must hold at least ceil(w / 8) bytes so that line[x >> 3] stays inside it; e.g.
    // w 1700 needs 213 bytes.
    if (lineBytes < (static_cast<std::uint64_t>(w) + 7) / 8 || lineBytes > (std::uint64_t{1} << 28))
        return GRP4DECO_ERR_TIFF_DECODE;
    std::vector<unsigned char> line(static_cast<std::size_t>(lineBytes));
    // A set bit means white under MinIsBlack and black under MinIsWhite, so both end up as 0 black
    // and 255 white.
    const unsigned char setBit = photometric == PHOTOMETRIC_MINISBLACK ? 255 : 0;
    const unsigned char clearBit = static_cast<unsigned char>(255 - setBit);
    // Rows are requested from 0 upward, the order in which libtiff's scanline reading decodes
    // compressed strips.
    for (std::uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return GRP4DECO_ERR_TIFF_DECODE;
        unsigned char* row = gray.data() + static_cast<std::size_t>(y) * w;
        for (std::uint32_t x = 0; x < w; ++x)
            row[x] = (line[x >> 3] >> (7 - (x & 7))) & 1 ? setBit : clearBit;
    }
    return GRP4DECO_OK;
}

// Handles anything that is not a strip-based 1-bit gray image: libtiff renders it into packed
// RGBA, which is then reduced to gray. The intermediate takes 4 bytes per pixel, hence the bound
// of maxPixels / 4, checked before allocating.
int readAnyKind(TIFF* tif, std::uint32_t w, std::uint32_t h, std::size_t maxPixels, std::vector<unsigned char>& gray)
{
    char why[1024] = {};
    // Refuses kinds of image the RGBA reader cannot render, before any buffer is allocated.
    if (!TIFFRGBAImageOK(tif, why)) return GRP4DECO_ERR_TIFF_DECODE;
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
    if (pixels > maxPixels / 4) return GRP4DECO_ERR_SIZE;
    std::vector<std::uint32_t> rgba;
    try {
        rgba.resize(static_cast<std::size_t>(pixels));
    } catch (const std::bad_alloc&) {
        return GRP4DECO_ERR_MEMORY;
    }
    // Top-left orientation puts row 0 first, matching gray; the final argument 1 makes libtiff
    // stop at the first error rather than go on.
    if (!TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 1)) return GRP4DECO_ERR_TIFF_DECODE;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const std::uint32_t p = rgba[i];
        // Integer luminance 0.299 R + 0.587 G + 0.114 B, with +500 rounding to the nearest value;
        // pure white gives (255000 + 500) / 1000 = 255.
        const unsigned v = (299u * TIFFGetR(p) + 587u * TIFFGetG(p) + 114u * TIFFGetB(p) + 500u) / 1000u;
        gray[i] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
    return GRP4DECO_OK;
}

}  // namespace

// Needs 8 bytes, the size of a classic TIFF header. Only the byte-order mark and the magic 42
// (TIFF) or 43 (BigTIFF) are checked, not the directory offset.
bool IsTiffData(const unsigned char* data, std::size_t length)
{
    if (!data || length < 8) return false;
    const bool little = data[0] == 'I' && data[1] == 'I' && data[3] == 0 && (data[2] == 42 || data[2] == 43);
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
    return little || big;
}

// Checks the arguments and header, then opens the bytes through the memory callbacks with a
// per-file allocation bound and error capture. It checks the size against max_pixels, fills gray
// with white and picks the bilevel or RGBA reader. Every failure goes through fail, so gray, width
// and height are reset at whatever stage it happens.
DecoderResult grp4deco_tiff_decode(const unsigned char* data, std::size_t length, std::vector<unsigned char>& gray,
                                   int* width, int* height, std::size_t max_pixels)
{
    // Null width or height pointers are redirected to locals, so both fail and success can write
    // through them without checks.
    int dummyW = 0, dummyH = 0;
    if (!width) width = &dummyW;
    if (!height) height = &dummyH;
    if (!data || length == 0) return fail(gray, width, height, GRP4DECO_ERR_NO_INPUT, "no input data");
    if (!IsTiffData(data, length)) return fail(gray, width, height, GRP4DECO_ERR_NOT_TIFF, "no TIFF header");

    installGlobalHandlers();
    MemoryFile file{data, static_cast<std::uint64_t>(length), 0, 0, {}};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return fail(gray, width, height, GRP4DECO_ERR_MEMORY, "out of memory");
    // Caps each allocation libtiff makes, so a header that claims huge strips fails inside libtiff
    // instead of exhausting memory.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxLibtiffAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, &file);
    // "m": never map the caller's bytes, so libtiff cannot modify them.
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &file, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                  memUnmap, opts);
    // The options are only needed while opening and are freed whether or not the open succeeded.
    TIFFOpenOptionsFree(opts);
    if (!tif)
        return fail(gray, width, height, GRP4DECO_ERR_NOT_TIFF,
                    "not a readable TIFF file" + (file.firstError.empty() ? "" : " (" + file.firstError + ")"));

    int result = GRP4DECO_OK;
    std::uint32_t w = 0, h = 0;
    std::uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || w == 0 ||
        h == 0 || w > static_cast<std::uint32_t>(INT32_MAX) || h > static_cast<std::uint32_t>(INT32_MAX)) {
        result = GRP4DECO_ERR_SIZE;
    } else if (static_cast<std::uint64_t>(w) * h > max_pixels) {
        result = GRP4DECO_ERR_SIZE;
    }
    if (result == GRP4DECO_OK) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
        try {
            // Allocated before decoding and filled with white; both readers write into it by
            // index, so it must be exactly w x h bytes.
            gray.assign(static_cast<std::size_t>(w) * h, 255);
        } catch (const std::bad_alloc&) {
            result = GRP4DECO_ERR_MEMORY;
        }
    }
    if (result == GRP4DECO_OK) {
        // Tiled images go to the RGBA reader because scanline reading does not apply to tiles.
        const bool bilevel = bps == 1 && spp == 1 && !TIFFIsTiled(tif) &&
                             (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
        result = bilevel ? readBilevel(tif, w, h, photometric, gray) : readAnyKind(tif, w, h, max_pixels, gray);
    }
    // The handle is closed before the message is built, since firstError may have been set during
    // reading; file must stay alive until this call.
    TIFFClose(tif);

    if (result != GRP4DECO_OK) {
        std::string what = result == GRP4DECO_ERR_SIZE     ? "image size missing or too large"
                           : result == GRP4DECO_ERR_MEMORY ? "out of memory"
                                                           : "image data could not be decoded";
        if (!file.firstError.empty()) what += " (" + file.firstError + ")";
        return fail(gray, width, height, result, what);
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return DecoderResult::Ok();
}
