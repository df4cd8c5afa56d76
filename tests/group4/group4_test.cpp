// Group 4 decoder tests. libtiff serves as the independent encoder: bitmaps
// are written as CCITT Group 4 TIFF files and the raw strip, a bare T.6
// stream, must decode back to the very same bitmap.

#include "imaging/group4/group4.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The decoders' result codes, as these tests compare them.
int Grp4Decomp(const unsigned char* in, std::size_t n, int w, int h, unsigned char* out, std::size_t cap,
               std::size_t* produced)
{
    // Keeps only the code of the result; the reason text is checked in
    // FailuresSayWhyAndPrintNothing.
    return grp4deco_grp4decomp(in, n, w, h, out, cap, produced).code;
}

int TiffDecode(const unsigned char* data, std::size_t n, std::vector<unsigned char>& gray, int* w, int* h,
               std::size_t maxPixels = GRP4DECO_TIFF_MAX_PIXELS)
{
    // maxPixels defaults to the library cap; a test lowers it to reach the size check.
    return grp4deco_tiff_decode(data, n, gray, w, h, maxPixels).code;
}

// One byte per pixel: 1 black, 0 white.
struct Bitmap {
    int w = 0;
    int h = 0;
    std::vector<unsigned char> px;
    // Pixels are stored row by row, so pixel (x, y) sits at y * w + x.
    unsigned char at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

Bitmap Solid(int w, int h, unsigned char v)
{
    return Bitmap{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w) * h, v)};
}

Bitmap Noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    Bitmap b = Solid(w, h, 0);
    // Each pixel takes the low bit of the next generator value; the fixed seed makes each case
    // repeatable.
    for (auto& p : b.px) p = rng() & 1;
    return b;
}

// Lines of runs drawn independently, so that most runs are coded in
// horizontal mode; lengths between minRun and maxRun.
Bitmap IndependentRuns(int w, int h, unsigned seed, int minRun, int maxRun)
{
    // Each line starts with a random colour and alternates colours run by run, with run lengths
    // from minRun to maxRun inclusive; the last run is cut at the line end.
    std::mt19937 rng(seed);
    Bitmap b = Solid(w, h, 0);
    for (int y = 0; y < h; ++y) {
        unsigned char c = rng() & 1;
        for (int x = 0; x < w;) {
            int run = minRun + static_cast<int>(rng() % static_cast<unsigned>(maxRun - minRun + 1));
            // Mix in short runs to reach all terminating codes.
            if (rng() % 2 == 0) run = 1 + static_cast<int>(rng() % 64);
            for (int i = 0; i < run && x < w; ++i, ++x) b.px[static_cast<std::size_t>(y) * w + x] = c;
            c ^= 1;
        }
    }
    return b;
}

// Ridge-like lines: each line repeats the edges of the one above, moved by a
// few pixels, with edges appearing and vanishing (vertical and pass modes).
Bitmap Ridges(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    Bitmap b = Solid(w, h, 0);
    std::vector<int> edges;
    for (int y = 0; y < h; ++y) {
        std::vector<int> next;
        for (int e : edges) {
            // One edge in 16 vanishes; the others move by -3 to +3 pixels and are clamped to 0..w.
            if (rng() % 16 == 0) continue;
            next.push_back(std::clamp(e + static_cast<int>(rng() % 7) - 3, 0, w));
        }
        // About one line in three gains a new edge anywhere from 0 to w.
        if (rng() % 3 == 0) next.push_back(static_cast<int>(rng() % static_cast<unsigned>(w + 1)));
        std::sort(next.begin(), next.end());
        // Sorted and without duplicates, since two edges at one position would flip the colour
        // twice and cancel out.
        next.erase(std::unique(next.begin(), next.end()), next.end());
        edges = next;
        unsigned char c = 0;
        std::size_t k = 0;
        for (int x = 0; x < w; ++x) {
            // Each line starts white and flips at every edge it passes; an edge at w lies past the
            // last pixel and changes nothing.
            while (k < edges.size() && edges[k] == x) {
                c ^= 1;
                ++k;
            }
            b.px[static_cast<std::size_t>(y) * w + x] = c;
        }
    }
    return b;
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Encoded {
    std::vector<unsigned char> file;   // the whole TIFF file
    std::vector<unsigned char> strip;  // its single raw strip
};

// Writes bm with libtiff as a one-strip TIFF and reads it back.
Encoded Encode(const Bitmap& bm, uint16_t compression = COMPRESSION_CCITTFAX4,
               uint16_t photometric = PHOTOMETRIC_MINISWHITE, uint16_t fillOrder = FILLORDER_MSB2LSB)
{
    // The process id and a running counter make every file name unique, also across test processes
    // running at once.
    static int counter = 0;
    const std::string path =
        testing::TempDir() + "group4_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".tif";
    Encoded enc;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        ADD_FAILURE() << "cannot create " << path;
        return enc;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bm.w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(bm.h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
    // All rows go in one strip, so strip 0 holds the whole encoded image.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(bm.h));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The bitmap marks black as 1: with MinIsWhite a set bit is black, with MinIsBlack a black
    // pixel is a clear bit.
    const unsigned char blackBit = photometric == PHOTOMETRIC_MINISWHITE ? 1 : 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(bm.w + 7) / 8);
    for (int y = 0; y < bm.h; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < bm.w; ++x) {
            const unsigned char bit = bm.at(x, y) ? blackBit : static_cast<unsigned char>(1 - blackBit);
            // Pixels are packed most significant bit first, each row padded to a whole byte.
            if (bit) row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
        }
        if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) ADD_FAILURE() << "write row " << y;
    }
    TIFFClose(tif);

    tif = TIFFOpen(path.c_str(), "r");
    if (tif) {
        // Reopened to read strip 0 raw, still compressed: that is the bare stream the decoder is
        // given.
        const tmsize_t n = TIFFRawStripSize(tif, 0);
        if (n > 0) {
            enc.strip.resize(static_cast<std::size_t>(n));
            if (TIFFReadRawStrip(tif, 0, enc.strip.data(), n) != n) ADD_FAILURE() << "raw strip";
        }
        TIFFClose(tif);
    }
    // The whole file is kept for the TIFF path tests before the temporary file is removed.
    enc.file = ReadFile(path);
    std::remove(path.c_str());
    return enc;
}

constexpr std::size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;

struct Decoded {
    int rc = 0;
    std::size_t outbytes = 0;
    std::vector<unsigned char> out;  // exactly the packed image size
};

// Decodes into a buffer of exactly the required size followed by a guard
// area that must stay untouched.
Decoded DecodeBare(const std::vector<unsigned char>& stream, int w, int h, unsigned char prefill = 0x5A)
{
    // The decoder is told the exact packed size as its capacity; the guard bytes behind it catch
    // any write past it.
    const std::size_t size = grp4deco_packed_size(w, h);
    std::vector<unsigned char> buf(size + kGuard, prefill);
    std::fill(buf.begin() + static_cast<std::ptrdiff_t>(size), buf.end(), kGuardByte);
    Decoded d;
    // Preset so the tests can tell that the decoder set outbytes; they expect 0 on failure.
    d.outbytes = 12345;
    // An empty stream is passed as a null pointer.
    d.rc = Grp4Decomp(stream.empty() ? nullptr : stream.data(), stream.size(), w, h, buf.data(), size,
                               &d.outbytes);
    // The first changed guard byte is reported and the scan stops there.
    for (std::size_t i = size; i < buf.size(); ++i)
        if (buf[i] != kGuardByte) {
            ADD_FAILURE() << "write past the output buffer at byte " << i;
            break;
        }
    buf.resize(size);
    d.out = std::move(buf);
    return d;
}

// Compares the packed output (pixel x of line y at bit y*w+x, set = black).
::testing::AssertionResult SameImage(const Bitmap& bm, const std::vector<unsigned char>& packed)
{
    for (int y = 0; y < bm.h; ++y)
        for (int x = 0; x < bm.w; ++x) {
            const std::size_t bit = static_cast<std::size_t>(y) * bm.w + x;
            const unsigned char got = (packed[bit >> 3] >> (7 - (bit & 7))) & 1;
            if (got != bm.at(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(got);
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameGray(const Bitmap& bm, const std::vector<unsigned char>& gray)
{
    // Sizes must match before any pixel is compared, so a decoder that drops or adds rows fails
    // here.
    if (gray.size() != bm.px.size()) return ::testing::AssertionFailure() << "size " << gray.size();
    // The TIFF path gives one byte per pixel: 0 for black, 255 for white.
    for (std::size_t i = 0; i < gray.size(); ++i)
        if (gray[i] != (bm.px[i] ? 0 : 255))
            return ::testing::AssertionFailure() << "pixel " << i % bm.w << ", " << i / bm.w << " is " << int(gray[i]);
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Round trips through libtiff's encoder.

struct RoundTrip {
    const char* kind;
    int w;
    int h;
};

Bitmap Make(const RoundTrip& c)
{
    // The seed depends only on the size, so each case draws the same image on every run.
    const unsigned seed = static_cast<unsigned>(c.w * 7919 + c.h);
    const std::string k = c.kind;
    if (k == "white") return Solid(c.w, c.h, 0);
    if (k == "black") return Solid(c.w, c.h, 1);
    if (k == "noise") return Noise(c.w, c.h, seed);
    // "longruns" draws runs from 2561 to 7000, still mixed with the short runs IndependentRuns
    // adds.
    if (k == "runs") return IndependentRuns(c.w, c.h, seed, 1, 2700);
    if (k == "longruns") return IndependentRuns(c.w, c.h, seed, 2561, 7000);
    // Any other kind, such as "ridges", falls through to Ridges.
    return Ridges(c.w, c.h, seed);
}

class Group4RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Group4RoundTrip, ReproducesLibtiffEncodedBitmap)
{
    const Bitmap bm = Make(GetParam());
    const Encoded enc = Encode(bm);
    ASSERT_FALSE(enc.strip.empty());
    const Decoded d = DecodeBare(enc.strip, bm.w, bm.h);
    ASSERT_EQ(d.rc, GRP4DECO_OK);
    EXPECT_EQ(d.outbytes, static_cast<std::size_t>(bm.w / 8) * bm.h);
    EXPECT_TRUE(SameImage(bm, d.out));
}

// The same files through the TIFF path.
TEST_P(Group4RoundTrip, TiffPathGivesSameBitmap)
{
    const Bitmap bm = Make(GetParam());
    const Encoded enc = Encode(bm);
    std::vector<unsigned char> gray;
    int w = 0, h = 0;
    // The whole file must first be recognized as TIFF.
    ASSERT_TRUE(IsTiffData(enc.file.data(), enc.file.size()));
    ASSERT_EQ(TiffDecode(enc.file.data(), enc.file.size(), gray, &w, &h), GRP4DECO_OK);
    EXPECT_EQ(w, bm.w);
    EXPECT_EQ(h, bm.h);
    EXPECT_TRUE(SameGray(bm, gray));
}

// Widths run from 1 to 9000, and widths such as 1, 7 and 12 are not multiples of 8, so most lines
// begin inside a byte.
const RoundTrip kRoundTrips[] = {
    {"white", 1, 1},      {"white", 7, 3},       {"white", 8, 17},      {"white", 12, 5},
    {"white", 1728, 33},  {"white", 2560, 7},    {"white", 9000, 3},    {"black", 1, 1},
    {"black", 7, 3},      {"black", 8, 17},      {"black", 12, 5},      {"black", 1728, 33},
    {"black", 2560, 7},   {"black", 9000, 3},    {"noise", 1, 51},      {"noise", 7, 33},
    {"noise", 8, 33},     {"noise", 12, 33},     {"noise", 1728, 21},   {"noise", 2560, 9},
    {"runs", 12, 101},    {"runs", 1728, 101},   {"runs", 2560, 77},    {"runs", 6000, 41},
    {"longruns", 9000, 61}, {"ridges", 1, 99},   {"ridges", 7, 99},     {"ridges", 8, 99},
    {"ridges", 12, 99},   {"ridges", 1728, 301}, {"ridges", 2560, 151}, {"ridges", 800, 751},
};

std::string CaseName(const ::testing::TestParamInfo<RoundTrip>& info)
{
    return std::string(info.param.kind) + "_" + std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, Group4RoundTrip, ::testing::ValuesIn(kRoundTrips), CaseName);

// ---------------------------------------------------------------------------
// Hand-made streams for the edges of the code.

std::vector<unsigned char> Bits(const std::string& s)
{
    // Spaces only group the bits and are skipped; the output is cut to the bits given, the last
    // byte zero-padded, so "010 1" becomes the single byte 0x50.
    std::vector<unsigned char> out((s.size() + 7) / 8, 0);
    std::size_t i = 0;
    for (char c : s) {
        if (c == ' ') continue;
        if (c == '1') out[i >> 3] |= static_cast<unsigned char>(0x80 >> (i & 7));
        ++i;
    }
    out.resize((i + 7) / 8);
    return out;
}

// Two 12-bit codes of eleven zeros and a one; the leading space keeps them apart from the bits
// they follow.
const std::string kEofb = " 000000000001 000000000001";

struct HandCase {
    const char* name;
    std::string bits;
    int w;
    int h;
    int rc;
    // Bit numbers follow SameImage's numbering: y * w + x.
    std::vector<int> black;  // bit numbers expected set on success
};

class Group4HandMade : public ::testing::TestWithParam<HandCase> {};

TEST_P(Group4HandMade, DecodesOrFails)
{
    const HandCase& c = GetParam();
    // The output is prefilled with 0xFF, so any bit the decoder leaves untouched reads as black;
    // since every unlisted bit must be white, the decoder has to write the whole buffer, on
    // failure as well.
    const Decoded d = DecodeBare(Bits(c.bits), c.w, c.h, 0xFF);
    ASSERT_EQ(d.rc, c.rc);
    // On failure the produced count is 0 even though the lines decoded before the fault stay in
    // the buffer.
    if (c.rc == GRP4DECO_OK) EXPECT_EQ(d.outbytes, static_cast<std::size_t>(c.w / 8) * c.h);
    else EXPECT_EQ(d.outbytes, 0u);
    // On success the listed bits are black; on failure too (what was decoded
    // before the fault is kept). Everything else is white either way.
    const std::size_t total = static_cast<std::size_t>(c.w) * c.h;
    // Every bit of the w * h image is checked, not only the listed ones.
    for (std::size_t bit = 0; bit < total; ++bit) {
        const bool expected = std::find(c.black.begin(), c.black.end(), static_cast<int>(bit)) != c.black.end();
        const bool got = (d.out[bit >> 3] >> (7 - (bit & 7))) & 1;
        ASSERT_EQ(got, expected) << "bit " << bit;
    }
}

// Bits are listed most significant first; error cases that list black bits keep the lines decoded
// before the fault, as EightZerosInRun keeps bit 7 of its first line.
const HandCase kHandCases[] = {
    // First line all white: V0 at b1 = width.
    {"AllWhiteV0", "1 1" + kEofb, 12, 2, GRP4DECO_OK, {}},
    // Width 12: line 1 starts at bit 12. Line 0: VL1 puts one black pixel at
    // the end (b1 = 12, a1 = 11), then V0 to the end of the line; line 1
    // copies it with V0 V0 (b1 = 11, then b1 = 12).
    {"Width12SecondLineMidByte", "010 1 1 1" + kEofb, 12, 2, GRP4DECO_OK, {11, 23}},
    // Horizontal: white 1800 = make-up 1792 + terminating 8, then black 1.
    {"White1800", "001 00000001000 10011 010" + kEofb, 1801, 1, GRP4DECO_OK, {1800}},
    // Black run at the start: white 0, black 3, then V0 to the end.
    {"LeadingBlack", "001 00110101 10 1" + kEofb, 8, 1, GRP4DECO_OK, {0, 1, 2}},
    // Pass mode: line 0 has black 2..3; line 1 passes under it (white to
    // b2 = 4), VL2 from b1 = 8 starts black at 6, VL1 ends it at 7.
    {"PassMode", "001 0111 11 1  0001 000010 010 1" + kEofb, 8, 2, GRP4DECO_OK, {2, 3, 14}},
    // EOFB after fewer lines than the height: the rest is white.
    {"EarlyEndOfBlock", "010 1" + kEofb, 8, 3, GRP4DECO_OK, {7}},
    // All lines present but no EOFB: accepted.
    {"NoEndOfBlock", "1 1", 8, 2, GRP4DECO_OK, {}},
    {"EightZerosInRun", "010 1 001 00000000 1111" + kEofb, 8, 2, GRP4DECO_ERR_BAD_CODE, {7}},
    {"BadEndOfBlockTail", "000000000001 000000000000 1", 8, 1, GRP4DECO_ERR_BAD_CODE, {}},
    {"ExtensionCode", "0000001111 1" + kEofb, 8, 1, GRP4DECO_ERR_BAD_CODE, {}},
    {"EndOfBlockInsideLine", "010" + kEofb, 8, 1, GRP4DECO_ERR_BAD_CODE, {}},
    {"TruncatedLine", "1", 8, 2, GRP4DECO_ERR_TRUNCATED, {}},
    {"TruncatedRun", "001 0011", 8, 1, GRP4DECO_ERR_TRUNCATED, {}},
    {"VerticalBeyondWidth", "0000011" + kEofb, 8, 1, GRP4DECO_ERR_POSITION, {}},
    {"VerticalBeforeStart", "0000010" + kEofb, 2, 1, GRP4DECO_ERR_POSITION, {}},
    // Line 0 is black at 6..7; in line 1, after a0 = 5, b1 is 6 and VL3
    // would put a1 at 3, behind a0.
    {"VerticalBackwards", "001 1110 11  001 1011 010 0000010" + kEofb, 8, 2, GRP4DECO_ERR_POSITION, {6, 7, 12}},
    {"RunBeyondWidth", "001 11011 00110101" + kEofb, 8, 1, GRP4DECO_ERR_POSITION, {}},
    {"MoreLinesThanHeight", "1 1 1" + kEofb, 8, 2, GRP4DECO_ERR_TOO_MANY_LINES, {}},
};

INSTANTIATE_TEST_SUITE_P(Streams, Group4HandMade, ::testing::ValuesIn(kHandCases),
                         [](const ::testing::TestParamInfo<HandCase>& i) { return std::string(i.param.name); });

// Each bad argument must be refused with its own code before the output is touched, and the
// produced count, where a pointer is given, must be set to 0.
TEST(Group4Arguments, RefusedBeforeAnyWrite)
{
    const std::vector<unsigned char> s = Bits("1" + kEofb);
    unsigned char out[4] = {1, 2, 3, 4};
    std::size_t n = 99;
    struct Case {
        const unsigned char* in;
        std::size_t inLen;
        int w, h;
        unsigned char* out;
        std::size_t cap;
        std::size_t* n;
        int rc;
    } cases[] = {
        {nullptr, 4, 8, 1, out, 4, &n, GRP4DECO_ERR_NO_INPUT},
        {s.data(), 0, 8, 1, out, 4, &n, GRP4DECO_ERR_NO_INPUT},
        {s.data(), s.size(), 8, 1, nullptr, 4, &n, GRP4DECO_ERR_NO_OUTPUT},
        {s.data(), s.size(), 8, 1, out, 4, nullptr, GRP4DECO_ERR_NO_OUTPUT},
        {s.data(), s.size(), 0, 1, out, 4, &n, GRP4DECO_ERR_SIZE},
        {s.data(), s.size(), 8, 0, out, 4, &n, GRP4DECO_ERR_SIZE},
        {s.data(), s.size(), -8, 1, out, 4, &n, GRP4DECO_ERR_SIZE},
        {s.data(), s.size(), GRP4DECO_MAX_WIDTH + 1, 1, out, 4, &n, GRP4DECO_ERR_SIZE},
        {s.data(), s.size(), 9, 3, out, 3, &n, GRP4DECO_ERR_CAPACITY},  // 27 bits need 4 bytes
    };
    for (const Case& c : cases) {
        // Reset each time, so a 0 afterwards comes from this call.
        n = 99;
        EXPECT_EQ(Grp4Decomp(c.in, c.inLen, c.w, c.h, c.out, c.cap, c.n), c.rc);
        // The first and last bytes keep their starting values, so nothing was written.
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[3], 4);
        if (c.n) {
            EXPECT_EQ(n, 0u);
        }
    }
    // 9 x 3 = 27 bits round up to 4 bytes, one more than the capacity of 3 in the capacity case.
    EXPECT_EQ(grp4deco_packed_size(9, 3), 4u);
    EXPECT_EQ(grp4deco_packed_size(0, 3), 0u);
}

// ---------------------------------------------------------------------------
// Damaged streams fail cleanly and stay inside the buffer.

TEST(Group4Damaged, TruncatedStreamsFail)
{
    // Cuts the stream at every length from 1 byte to one byte short of the whole; each cut also
    // passes the guard check in DecodeBare.
    const Bitmap bm = Ridges(1728, 41, 7);
    const Encoded enc = Encode(bm);
    ASSERT_GT(enc.strip.size(), 8u);
    for (std::size_t len = 1; len < enc.strip.size(); ++len) {
        const std::vector<unsigned char> cut(enc.strip.begin(), enc.strip.begin() + static_cast<std::ptrdiff_t>(len));
        const Decoded d = DecodeBare(cut, bm.w, bm.h);
        // The last four bytes may hold nothing but EOFB and padding.
        if (len + 4 < enc.strip.size()) {
            ASSERT_LT(d.rc, 0) << "length " << len;
        } else if (d.rc == GRP4DECO_OK) {
            EXPECT_TRUE(SameImage(bm, d.out)) << "length " << len;
        }
    }
}

TEST(Group4Damaged, CorruptedStreamsStayInBounds)
{
    const Bitmap bm = Ridges(800, 61, 11);
    const Encoded enc = Encode(bm);
    ASSERT_FALSE(enc.strip.empty());
    std::mt19937 rng(2024);
    int failures = 0;
    // 400 copies with 1 to 4 flipped bits; a flip can give another valid stream, so an OK result
    // is not compared with the bitmap, only required to be OK rather than some other non-negative
    // code, and at least one copy must fail.
    for (int i = 0; i < 400; ++i) {
        std::vector<unsigned char> s = enc.strip;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // Each flip toggles one random bit of one random byte.
        for (int f = 0; f < flips; ++f) s[rng() % s.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
        const Decoded d = DecodeBare(s, bm.w, bm.h);
        if (d.rc < 0) ++failures;
        else EXPECT_EQ(d.rc, GRP4DECO_OK);
    }
    EXPECT_GT(failures, 0);
}

// ---------------------------------------------------------------------------
// TIFF-wrapped fax data.

TEST(Group4Tiff, PhotometricFillOrderAndGroup3AreHonoured)
{
    // Width 203 is not a multiple of 8, so each TIFF row ends in padding bits.
    const Bitmap bm = Ridges(203, 57, 5);
    struct Case {
        uint16_t compression, photometric, fill;
    } cases[] = {
        {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
        {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB},
        {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB},
        {COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
        {COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB},
        {COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
    };
    // Each mix of compression, photometric and fill order, Group 3, RLE and uncompressed files
    // included, must give the same gray image through the TIFF path.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.compression << "/" << c.photometric << "/" << c.fill);
        const Encoded enc = Encode(bm, c.compression, c.photometric, c.fill);
        std::vector<unsigned char> gray;
        int w = 0, h = 0;
        ASSERT_EQ(TiffDecode(enc.file.data(), enc.file.size(), gray, &w, &h), GRP4DECO_OK);
        EXPECT_EQ(w, bm.w);
        EXPECT_EQ(h, bm.h);
        EXPECT_TRUE(SameGray(bm, gray));
    }
}

// A header needs at least eight bytes, a byte order of II or MM, and the number written in that
// byte order; 43 is accepted as well as 42.
TEST(Group4Tiff, HeaderRecognition)
{
    struct Case {
        std::vector<unsigned char> bytes;
        bool tiff;
    } cases[] = {
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, true},
        {{'M', 'M', 0, 42, 0, 0, 0, 8}, true},
        {{'I', 'I', 43, 0, 8, 0, 0, 0}, true},
        {{'I', 'I', 42, 0}, false},  // too short for a header
        {{'I', 'M', 42, 0, 8, 0, 0, 0}, false},
        {{'M', 'M', 42, 0, 0, 0, 0, 8}, false},
        {Bits("001 00000001000 10011 010" + kEofb), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTiffData(c.bytes.data(), c.bytes.size()), c.tiff);
    // A null pointer is refused even with a length of 8.
    EXPECT_FALSE(IsTiffData(nullptr, 8));
}

std::vector<unsigned char> LittleEndianTiff(uint32_t w, uint32_t h)
{
    // Header and one IFD with width, length, bps, compression 4, photometric,
    // strip offset, rows per strip, strip byte count; no real data.
    std::vector<unsigned char> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // u16 and u32 append little-endian values, matching the II header.
    auto u16 = [&](uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag);
        u16(type);
        u32(1);
        // A type-3 value takes two bytes plus two of padding to fill the four-byte value slot;
        // other values take four bytes.
        if (type == 3) { u16(static_cast<uint16_t>(value)); u16(0); }
        else u32(value);
    };
    // Eight entries follow, matching the eight entry calls; the u32(0) after them ends the IFD
    // chain.
    u16(8);
    entry(256, 4, w);
    entry(257, 4, h);
    entry(258, 3, 1);
    entry(259, 3, 4);
    entry(262, 3, 0);
    entry(273, 4, 200);
    entry(278, 4, h);
    entry(279, 4, 16);
    u32(0);
    // Header 8 + count 2 + 8 entries of 12 + next offset 4 = 110 bytes; padding to 216 puts the
    // 16-byte strip at offset 200 inside the file (200 + 16 = 216), filled with zeros.
    b.resize(216, 0);
    return b;
}

TEST(Group4Tiff, BadFilesFailCleanly)
{
    // gray, w and h start with values a failed decode must overwrite: gray empty and w 0.
    std::vector<unsigned char> gray(3, 7);
    int w = -1, h = -1;
    const std::vector<unsigned char> notTiff = Bits("1" + kEofb);
    EXPECT_EQ(TiffDecode(notTiff.data(), notTiff.size(), gray, &w, &h), GRP4DECO_ERR_NOT_TIFF);
    EXPECT_TRUE(gray.empty());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(TiffDecode(nullptr, 10, gray, &w, &h), GRP4DECO_ERR_NO_INPUT);

    // The IFD offset points far beyond the eight bytes given.
    const std::vector<unsigned char> headerOnly = {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0};
    EXPECT_LT(TiffDecode(headerOnly.data(), headerOnly.size(), gray, &w, &h), 0);

    // 100000 x 100000 pixels is refused on the header alone.
    const std::vector<unsigned char> huge = LittleEndianTiff(100000, 100000);
    // 100000 x 100000 is 10^10 pixels.
    EXPECT_EQ(TiffDecode(huge.data(), huge.size(), gray, &w, &h), GRP4DECO_ERR_SIZE);
    EXPECT_TRUE(gray.empty());

    // A plausible size with garbage for image data.
    const std::vector<unsigned char> garbage = LittleEndianTiff(64, 64);
    // Zero bytes as image data may or may not decode; either way gray must be full-sized on
    // success or empty on failure.
    const int rc = TiffDecode(garbage.data(), garbage.size(), gray, &w, &h);
    if (rc == GRP4DECO_OK) EXPECT_EQ(gray.size(), 64u * 64u);
    else EXPECT_TRUE(gray.empty());
}

// A failure comes back with its reason; nothing goes to standard error.
TEST(Group4, FailuresSayWhyAndPrintNothing)
{
    const std::vector<unsigned char> headerOnly = {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0};
    const std::vector<unsigned char> badCode(16, 0);
    std::vector<unsigned char> out(grp4deco_packed_size(64, 8));
    std::vector<unsigned char> gray;
    std::size_t produced = 0;
    int w = 0, h = 0;
    ::testing::internal::CaptureStderr();
    // Standard error is captured around both failing calls; it must stay empty while each result
    // carries a reason starting with its function's name.
    const DecoderResult bare = grp4deco_grp4decomp(badCode.data(), badCode.size(), 64, 8, out.data(), out.size(),
                                                   &produced);
    const DecoderResult tiff = grp4deco_tiff_decode(headerOnly.data(), headerOnly.size(), gray, &w, &h);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(bare.code, GRP4DECO_ERR_BAD_CODE);
    EXPECT_EQ(bare.reason.rfind("ERROR : grp4deco_grp4decomp: ", 0), 0u) << bare.reason;
    EXPECT_LT(tiff.code, 0);
    EXPECT_EQ(tiff.reason.rfind("ERROR : grp4deco_tiff_decode: ", 0), 0u) << tiff.reason;
}

// The Type-6 records of this sample hold whole TIFF files (Group 3 data).
struct SampleTiff {
    std::vector<unsigned char> bytes;
    int hll = 0;  // width and height from the binary record header
    int vll = 0;
};

std::vector<SampleTiff> TiffsInSample()
{
    const std::vector<unsigned char> file = ReadFile(VAZI_CORPUS_DIR "/type_6_wvu.an2");
    std::vector<std::size_t> starts;
    // Starting at byte 18 leaves room for a full 18-byte record header before any TIFF found; the
    // extra check for 42 in byte 2 or 3 drops the 43 that IsTiffData also accepts.
    for (std::size_t i = 18; i + 8 <= file.size(); ++i)
        if (IsTiffData(file.data() + i, file.size() - i) && (file[i + 2] == 42 || file[i + 3] == 42))
            starts.push_back(i);
    std::vector<SampleTiff> tiffs;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t s = starts[k];
        // Each TIFF runs to the start of the next one, so the bytes in between, such as the
        // following record's header, stay at its end and the decoder must still succeed.
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : file.size();
        SampleTiff t;
        t.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(s), file.begin() + static_cast<std::ptrdiff_t>(end));
        // The 18-byte header ends with HLL (2 bytes), VLL (2 bytes) and BCA.
        t.hll = file[s - 5] << 8 | file[s - 4];
        t.vll = file[s - 3] << 8 | file[s - 2];
        tiffs.push_back(std::move(t));
    }
    return tiffs;
}

TEST(Group4Tiff, SampleType6RecordsShowPrints)
{
    const auto tiffs = TiffsInSample();
    ASSERT_EQ(tiffs.size(), 14u);
    for (std::size_t k = 0; k < tiffs.size(); ++k) {
        SCOPED_TRACE(k);
        const SampleTiff& t = tiffs[k];
        std::vector<unsigned char> gray;
        int w = 0, h = 0;
        // Width and height must match HLL and VLL of the record holding the TIFF.
        ASSERT_EQ(TiffDecode(t.bytes.data(), t.bytes.size(), gray, &w, &h), GRP4DECO_OK);
        EXPECT_EQ(w, t.hll);
        EXPECT_EQ(h, t.vll);
        if (k < 10) {
            EXPECT_EQ(w, 800);
            EXPECT_EQ(h, 750);
        }
        ASSERT_EQ(gray.size(), static_cast<std::size_t>(w) * h);
        // Every pixel must be 0 or 255; black must cover more than a twentieth and less than half
        // of the image, and the middle row must change colour more than 10 times.
        std::size_t blackCount = 0;
        for (unsigned char v : gray) {
            ASSERT_TRUE(v == 0 || v == 255);
            blackCount += v == 0;
        }
        // Mostly white paper with dark ridges: the middle row crosses many.
        EXPECT_GT(blackCount, gray.size() / 20);
        EXPECT_LT(blackCount, gray.size() / 2);
        int crossings = 0;
        const unsigned char* mid = gray.data() + static_cast<std::size_t>(h / 2) * w;
        for (int x = 1; x < w; ++x) crossings += mid[x] != mid[x - 1];
        EXPECT_GT(crossings, 10);
    }
}

TEST(Group4Tiff, SizeCapRefusesLargeImages)
{
    const auto tiffs = TiffsInSample();
    ASSERT_FALSE(tiffs.empty());
    std::vector<unsigned char> gray;
    int w = 0, h = 0;
    const std::vector<unsigned char>& t = tiffs[0].bytes;
    // 800 x 750 = 600000 pixels: a cap one below is refused and a cap equal to it is accepted, so
    // the cap is inclusive.
    EXPECT_EQ(TiffDecode(t.data(), t.size(), gray, &w, &h, 800 * 750 - 1), GRP4DECO_ERR_SIZE);
    EXPECT_TRUE(gray.empty());
    EXPECT_EQ(TiffDecode(t.data(), t.size(), gray, &w, &h, 800 * 750), GRP4DECO_OK);
}

TEST(Group4Tiff, TruncatedAndCorruptedSampleFailCleanly)
{
    const auto tiffs = TiffsInSample();
    ASSERT_FALSE(tiffs.empty());
    const std::vector<unsigned char>& t = tiffs[3].bytes;
    // Cut at every 97th length from 8 bytes on; a failure must leave gray empty and w and h at 0.
    for (std::size_t len = 8; len < t.size(); len += 97) {
        std::vector<unsigned char> gray;
        int w = 0, h = 0;
        const int rc = TiffDecode(t.data(), len, gray, &w, &h);
        if (rc == GRP4DECO_OK) EXPECT_EQ(gray.size(), static_cast<std::size_t>(w) * h);
        else EXPECT_TRUE(gray.empty() && w == 0 && h == 0);
    }
    std::mt19937 rng(99);
    for (int i = 0; i < 60; ++i) {
        std::vector<unsigned char> s = t;
        // Eight random bytes after the 8-byte header get random values, so the header itself stays
        // intact.
        for (int f = 0; f < 8; ++f) s[8 + rng() % (s.size() - 8)] = static_cast<unsigned char>(rng());
        std::vector<unsigned char> gray;
        int w = 0, h = 0;
        const int rc = TiffDecode(s.data(), s.size(), gray, &w, &h);
        if (rc == GRP4DECO_OK) EXPECT_EQ(gray.size(), static_cast<std::size_t>(w) * h);
        else EXPECT_TRUE(gray.empty());
    }
}

}  // namespace
