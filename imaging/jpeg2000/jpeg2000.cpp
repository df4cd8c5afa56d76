/*
 * Decodes JPEG 2000 data held in memory, either a JP2 file or a bare code stream, into 8-bit gray
 * or interleaved RGB samples through OpenJPEG. Before the library runs, the JP2 boxes or the SIZ
 * marker are read directly to learn the palette width and the declared pixel count; these set the
 * memory limit and decide whether library threads are used. A MemoryStream feeds the library
 * through three callbacks. The header is read and its size checked, then the full decode runs,
 * colour components are picked and each sample is scaled to 0–255. Failures return a DecoderResult
 * carrying the library's first error message when it reported one.
 */
#include "imaging/jpeg2000/jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Upper bounds checked before decoding: the library allocates every component
// at full size (and a palette multiplies them), so a few header bytes could
// otherwise ask for gigabytes.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;
// Covers the samples of every component plus what palette expansion adds, as totalled in
// sizeAcceptable.
constexpr std::uint64_t kMaxDecodedSamples = std::uint64_t{1} << 28;
// usable refuses higher precisions, so a channel maximum of 2^prec − 1 stays within OPJ_INT32's
// positive range.
constexpr OPJ_UINT32 kMaxPrecision = 31;

// Absolute read position over a caller-owned buffer; the callbacks keep pos between 0 and size.
struct MemoryStream {
    const unsigned char* data;
    std::uint64_t size;
    std::uint64_t pos;
};

// Returns (OPJ_SIZE_T)-1 once nothing is left, which OpenJPEG reads as end of stream; otherwise a
// possibly short read. With size 100, pos 90 and count 64, ten bytes are copied and 10 is
// returned.
OPJ_SIZE_T streamRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (s->pos >= s->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const std::uint64_t n = std::min<std::uint64_t>(count, s->size - s->pos);
    std::memcpy(buffer, s->data + s->pos, static_cast<std::size_t>(n));
    s->pos += n;
    return static_cast<OPJ_SIZE_T>(n);
}

// A forward skip is clamped to what remains and reports the distance actually moved; asking to
// move forward when already at the end fails with -1.
OPJ_OFF_T streamSkip(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (count >= 0) {
        const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), s->size - s->pos);
        if (n == 0 && count > 0)
            return -1;
        s->pos += n;
        return static_cast<OPJ_OFF_T>(n);
    }
    // Negative: step back, never before the start.
    const std::uint64_t back = static_cast<std::uint64_t>(-(count + 1)) + 1;
    if (back > s->pos)
        return -1;
    s->pos -= back;
    // A successful backward skip reports the full requested (negative) distance.
    return count;
}

OPJ_BOOL streamSeek(OPJ_OFF_T offset, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    // Seeking to exactly size is allowed and leaves the stream at its end.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > s->size)
        return OPJ_FALSE;
    s->pos = static_cast<std::uint64_t>(offset);
    return OPJ_TRUE;
}

// The library's messages: the first error is kept as the reason, the rest
// (warnings, progress) dropped.
struct Messages {
    std::string firstError;
};

void onError(const char* message, void* user)
{
    auto* m = static_cast<Messages*>(user);
    // Only the first error is kept; later ones are ignored. Trailing newlines and spaces are
    // trimmed so the text fits into the caller's message.
    if (m->firstError.empty() && message) {
        m->firstError = message;
        while (!m->firstError.empty() && (m->firstError.back() == '\n' || m->firstError.back() == ' '))
            m->firstError.pop_back();
    }
}

// Installed for info and warning output so nothing from the library reaches the console.
void silent(const char*, void*) {}

// Images from this many pixels up may use the library's own threads.
constexpr std::uint64_t kThreadedPixels = std::uint64_t{1} << 20;

// Deleters that let unique_ptr release the codec, stream and image on every early return.
struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// Big-endian 32-bit read: bytes 00 00 01 00 give 256. The caller must have checked that four bytes
// are present.
std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Packs four characters in the same big-endian order, so boxType("jp2h") compares directly with
// be32 of a box's type bytes.
constexpr std::uint32_t boxType(const char (&t)[5])
{
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// Absolute offsets into the buffer: body is where the box content starts, end is one past its last
// byte.
struct Box {
    std::uint32_t type;
    std::uint64_t body;
    std::uint64_t end;
};

// Reads the box header at `pos` within [pos, end); false when it does not fit.
bool nextBox(const unsigned char* p, std::uint64_t& pos, std::uint64_t end, Box& box)
{
    // Callers keep pos at or below end, so end - pos cannot wrap.
    if (end - pos < 8)
        return false;
    std::uint64_t length = be32(p + pos);
    box.type = be32(p + pos + 4);
    std::uint64_t header = 8;
    // A length of 1 means a 64-bit length follows the type, making the header 16 bytes; 0 means
    // the box runs to the end of the enclosing range.
    if (length == 1) {
        if (end - pos < 16)
            return false;
        length = (std::uint64_t{be32(p + pos + 8)} << 32) | be32(p + pos + 12);
        header = 16;
    } else if (length == 0) {
        length = end - pos;
    }
    // A box shorter than its own header or running past end is rejected. With pos 0, end 100 and
    // length 120 the result is false, and the caller's loop stops at that box.
    if (length < header || length > end - pos)
        return false;
    box.body = pos + header;
    box.end = pos + length;
    pos = box.end;
    return true;
}

// Calls visit(child) for each box inside the JP2 header boxes until it
// returns false.
template <class Visit>
void forEachHeaderChild(const unsigned char* p, std::uint64_t size, Visit visit)
{
    // Top-level boxes are walked and only jp2h bodies are entered; if there are several jp2h
    // boxes, each one is searched until visit returns false.
    std::uint64_t pos = 0;
    Box box{};
    while (nextBox(p, pos, size, box)) {
        if (box.type != boxType("jp2h"))
            continue;
        std::uint64_t inner = box.body;
        Box child{};
        while (nextBox(p, inner, box.end, child))
            if (!visit(child))
                return;
    }
}

// Channel count of the largest palette a JP2 header declares (0 without one):
// the library expands a palette into that many full-size components.
unsigned paletteChannels(const unsigned char* p, std::uint64_t size)
{
    unsigned channels = 0;
    forEachHeaderChild(p, size, [&](const Box& child) {
        // The third body byte is taken as the palette's column count; the largest value across
        // palettes is kept.
        if (child.type == boxType("pclr") && child.end - child.body >= 3)
            channels = std::max<unsigned>(channels, p[child.body + 2]);
        return true;
    });
    return channels;
}

// Width x height as the header states it (the JP2 image header box, or the
// code stream's SIZ marker); 0 when it cannot be read.
std::uint64_t declaredPixels(const unsigned char* p, std::uint64_t size, bool jp2)
{
    // A bare code stream starts with SOC; bytes 2–3 must be the SIZ marker, or the size counts as
    // unknown.
    if (!jp2) {
        // SOC, then SIZ: length, capabilities, Xsiz, Ysiz, XOsiz, YOsiz.
        if (size < 24 || p[2] != 0xFF || p[3] != 0x51)
            return 0;
        const std::uint32_t xs = be32(p + 8), ys = be32(p + 12), xo = be32(p + 16), yo = be32(p + 20);
        // The image area is the reference grid minus its offset. With Xsiz 1000, XOsiz 0, Ysiz 800
        // and YOsiz 0 the result is 800000; zero comes back when an offset is not below its
        // extent.
        return xs > xo && ys > yo ? std::uint64_t{xs - xo} * (ys - yo) : 0;
    }
    std::uint64_t pixels = 0;
    forEachHeaderChild(p, size, [&](const Box& child) {
        if (child.type != boxType("ihdr") || child.end - child.body < 8)
            return true;
        // The first ihdr ends the search, and its first two 32-bit fields are multiplied.
        pixels = std::uint64_t{be32(p + child.body)} * be32(p + child.body + 4);
        return false;
    });
    return pixels;
}

bool sizeAcceptable(const opj_image_t& image, unsigned palette)
{
    // Headers with no components or an empty area are refused before any size arithmetic.
    if (image.numcomps == 0 || image.comps == nullptr || image.x1 <= image.x0 || image.y1 <= image.y0)
        return false;
    const std::uint64_t pixels = std::uint64_t{image.x1 - image.x0} * (image.y1 - image.y0);
    if (pixels > kMaxPixels)
        return false;
    std::uint64_t samples = 0;
    std::uint64_t largest = 0;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        // Each component counts at its own size, so subsampled components add less. The running
        // total is checked after each step so a long component list fails early.
        const std::uint64_t n = std::uint64_t{image.comps[i].w} * image.comps[i].h;
        largest = std::max(largest, n);
        samples += n;
        if (samples > kMaxDecodedSamples)
            return false;
    }
    // A palette expands into that many components of the largest size. For example, one 1000×1000
    // component with a 3-column palette gives 1M + 3M = 4M samples.
    return samples + std::uint64_t{palette} * largest <= kMaxDecodedSamples;
}

enum class Family { Gray, Rgb, Other };

// Only gray and sRGB can be shown; unspecified or ICC-tagged spaces fall back on the component
// count, so 3 or more colour components are treated as RGB.
Family familyOf(const opj_image_t& image, unsigned colourComponents)
{
    switch (image.color_space) {
    case OPJ_CLRSPC_GRAY:
        return Family::Gray;
    case OPJ_CLRSPC_SRGB:
        return Family::Rgb;
    case OPJ_CLRSPC_UNSPECIFIED:
        // A bare code stream says nothing about colour: go by the component count.
        return colourComponents >= 3 ? Family::Rgb : Family::Gray;
    case OPJ_CLRSPC_UNKNOWN:
        // In a JP2 file this is either an ICC profile (restricted profiles are
        // gray or three-component RGB) or an enumerated space we cannot show.
        if (image.icc_profile_len > 0)
            return colourComponents >= 3 ? Family::Rgb : Family::Gray;
        return Family::Other;
    default:
        return Family::Other;
    }
}

// Only full-resolution, unsigned, unoffset components whose size matches the image are converted,
// so index i addresses the same pixel in every channel.
bool usable(const opj_image_comp_t& c, OPJ_UINT32 width, OPJ_UINT32 height)
{
    return c.dx == 1 && c.dy == 1 && c.x0 == 0 && c.y0 == 0 && c.w == width && c.h == height && c.sgnd == 0 &&
           c.prec >= 1 && c.prec <= kMaxPrecision && c.data != nullptr;
}

struct Channel {
    const OPJ_INT32* data;
    std::uint64_t maximum;
};

// Clamps to 0–maximum, then scales with rounding. A 12-bit sample (maximum 4095) of 2048 gives
// (2048·255 + 2047) / 4095 = 128.
inline int toByte(OPJ_INT32 v, std::uint64_t maximum)
{
    if (v <= 0)
        return 0;
    const auto u = static_cast<std::uint64_t>(v);
    if (u >= maximum)
        return 255;
    // Eight-bit samples pass through unchanged, without the division.
    if (maximum == 255)
        return static_cast<int>(u);
    return static_cast<int>((u * 255 + maximum / 2) / maximum);
}

} // namespace

DecoderResult jpeg2000_decode_mem(const unsigned char* data, std::size_t length, const char* format,
                                  Jpeg2000Pixels& out, const Jpeg2000Options& options)
{
    // Every failure uses code -1 and names this function in its text.
    auto fail = [](const std::string& why) { return DecoderResult::Fail(-1, "ERROR : jpeg2000_decode_mem: " + why); };
    if (data == nullptr || length == 0)
        return fail("no input data");
    if (format == nullptr)
        return fail("no format name");

    OPJ_CODEC_FORMAT codecFormat;
    // Only "jp2" selects the boxed file reader; "j2k" and "jpc" both select the bare code-stream
    // reader.
    if (std::strcmp(format, "jp2") == 0)
        codecFormat = OPJ_CODEC_JP2;
    else if (std::strcmp(format, "j2k") == 0 || std::strcmp(format, "jpc") == 0)
        codecFormat = OPJ_CODEC_J2K;
    else
        return fail(std::string("unknown format name ") + format);

    const auto size = static_cast<std::uint64_t>(length);
    // Bare code streams carry no palette box.
    const unsigned palette = codecFormat == OPJ_CODEC_JP2 ? paletteChannels(data, size) : 0;

    Messages messages;
    // Prefers the text the library gave through onError over the generic description.
    auto libraryFailure = [&](const char* what) {
        return fail(messages.firstError.empty() ? std::string(what) : messages.firstError);
    };
    // messages is declared before the codec, so it outlives it and onError never writes to a
    // destroyed object.
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(codecFormat));
    if (!codec)
        return fail("the library could not create a decoder");
    opj_set_info_handler(codec.get(), silent, nullptr);
    opj_set_warning_handler(codec.get(), silent, nullptr);
    opj_set_error_handler(codec.get(), onError, &messages);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // The parameters are left at the library defaults.
    if (!opj_setup_decoder(codec.get(), &parameters))
        return libraryFailure("decoder set-up failed");
    // Large images may share the decode among the library's threads when the
    // caller has cores to spare (the library takes them before the header is
    // read); the result is the same either way.
    if (options.threads > 1 && opj_has_thread_support() &&
        declaredPixels(data, size, codecFormat == OPJ_CODEC_JP2) >= kThreadedPixels)
        opj_codec_set_threads(codec.get(), options.threads);

    // memory is declared before the stream and outlives it; the stream is given no free function
    // for it.
    MemoryStream memory{data, size, 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return fail("the library could not create a stream");
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    // Tells the library the total input size, which bounds its reads and seeks.
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), streamRead);
    opj_stream_set_skip_function(stream.get(), streamSkip);
    opj_stream_set_seek_function(stream.get(), streamSeek);

    opj_image_t* header = nullptr;
    // The header is handed to a unique_ptr before the result is checked, so a partly built image
    // is still released.
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    std::unique_ptr<opj_image_t, ImageDeleter> image(header);
    if (!headerRead || !image)
        return libraryFailure("the header could not be read");
    // Checked against the header before opj_decode allocates the full components.
    if (!sizeAcceptable(*image, palette))
        return fail("image size missing or too large");
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return libraryFailure("the image data could not be decoded");
    // The decoded image is checked again, since decoding may replace what the header described.
    if (image->numcomps == 0 || image->comps == nullptr || image->x1 <= image->x0 || image->y1 <= image->y0)
        return fail("the decoded image is empty");

    // Opacity and other auxiliary channels are skipped; the library has already
    // put the colour channels first in their colour order.
    OPJ_UINT32 colour[3];
    // Alpha components are skipped. The first three remaining indices are recorded, but counting
    // goes on past three so familyOf sees the true number.
    unsigned colourCount = 0;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
        if (image->comps[i].alpha != 0)
            continue;
        if (colourCount < 3)
            colour[colourCount] = i;
        ++colourCount;
    }
    if (colourCount == 0)
        return fail("no colour components");
    const Family family = familyOf(*image, colourCount);
    if (family == Family::Other)
        return fail("colour space not shown (neither gray nor RGB)");
    if (family == Family::Rgb && colourCount < 3)
        return fail("RGB image with fewer than three colour components");
    // RGB uses three channels and everything else one; extra colour components beyond three are
    // ignored.
    const unsigned used = family == Family::Rgb ? 3 : 1;

    const OPJ_UINT32 width = image->x1 - image->x0;
    const OPJ_UINT32 height = image->y1 - image->y0;
    // Repeats the pixel limit on the dimensions actually used for the buffer.
    if (std::uint64_t{width} * height > kMaxPixels)
        return fail("image too large");
    Channel channels[3];
    for (unsigned k = 0; k < used; ++k) {
        const opj_image_comp_t& c = image->comps[colour[k]];
        if (!usable(c, width, height))
            return fail("components that are signed, subsampled or offset are not shown");
        // maximum is 2^prec − 1: precision 8 gives 255, the pass-through case in toByte.
        channels[k] = {c.data, (std::uint64_t{1} << c.prec) - 1};
    }

    Jpeg2000Pixels result;
    try {
        // The output size has already been bounded, but the allocation can still fail and is
        // reported as out of memory.
        result.samples.resize(std::size_t{width} * height * used);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
    result.width = static_cast<int>(width);
    result.height = static_cast<int>(height);
    result.components = static_cast<int>(used);
    unsigned char* to = result.samples.data();
    // RGB samples are interleaved in the order R, G, B per pixel; gray samples are one byte each.
    const std::size_t count = std::size_t{width} * height;
    if (used == 1) {
        for (std::size_t i = 0; i < count; ++i)
            to[i] = static_cast<unsigned char>(toByte(channels[0].data[i], channels[0].maximum));
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            to[3 * i] = static_cast<unsigned char>(toByte(channels[0].data[i], channels[0].maximum));
            to[3 * i + 1] = static_cast<unsigned char>(toByte(channels[1].data[i], channels[1].maximum));
            to[3 * i + 2] = static_cast<unsigned char>(toByte(channels[2].data[i], channels[2].maximum));
        }
    }
    // out is written only on success; every failure leaves the caller's value as it was.
    out = std::move(result);
    return DecoderResult::Ok();
}

// Integer wrapper: 0 on success and -1 on any failure. A null options pointer uses default
// Jpeg2000Options; otherwise the pointer must point to a Jpeg2000Options.
int ReadJPEG2000ImageFromMemory(const unsigned char* data, int length, Jpeg2000Pixels& bitmap, const char* format,
                                void* options)
{
    if (length <= 0)
        return -1;
    const Jpeg2000Options defaults;
    const auto* chosen = options ? static_cast<const Jpeg2000Options*>(options) : &defaults;
    return jpeg2000_decode_mem(data, static_cast<std::size_t>(length), format, bitmap, *chosen).ok() ? 0 : -1;
}
