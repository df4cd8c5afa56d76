// The bridge is checked against OpenJPEG's command-line tools: inputs are
// encoded with opj_compress at test time and every decoded pixel must equal
// what opj_decompress writes for the same file (scaled to 8 bits).

#include "imaging/jpeg2000/jpeg2000.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

// Tool and corpus paths are fixed at build time; an empty tool path makes SetUp skip every test.
const std::string kCompress = VAZI_OPJ_COMPRESS;
const std::string kDecompress = VAZI_OPJ_DECOMPRESS;
const std::string kCorpus = VAZI_CORPUS_DIR;

constexpr int kW = 37; // odd sizes catch row/column mix-ups
constexpr int kH = 29;

// Reads the whole file as bytes; a missing file gives an empty string.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns true only if the stream is still good after the write.
bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes number(int v) { return std::to_string(v); }

bool run(const std::string& program, const std::string& args)
{
    // The program path is single-quoted for the shell and all output is discarded; success means
    // an exit status of 0.
    const std::string command = "'" + program + "' " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Netpbm image as opj_decompress writes it (P5, P6 or P7; 8 or 16 bits).
struct Pnm {
    // depth is samples per pixel (1 for P5, 3 for P6, and whatever DEPTH says for P7); samples
    // holds them interleaved.
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::vector<int> samples;
};

bool parsePnm(const Bytes& b, Pnm& out)
{
    std::size_t pos = 0;
    // Skips white space, and '#' comments up to the end of their line.
    auto skipSpace = [&] {
        while (pos < b.size()) {
            if (b[pos] == '#')
                while (pos < b.size() && b[pos] != '\n')
                    ++pos;
            else if (std::isspace(static_cast<unsigned char>(b[pos])))
                ++pos;
            else
                break;
        }
    };
    auto token = [&] {
        skipSpace();
        const std::size_t start = pos;
        while (pos < b.size() && !std::isspace(static_cast<unsigned char>(b[pos])))
            ++pos;
        return b.substr(start, pos - start);
    };
    auto toInt = [](const Bytes& t) { return std::atoi(t.c_str()); };
    const Bytes magic = token();
    if (magic == "P5" || magic == "P6") {
        out.depth = magic == "P5" ? 1 : 3;
        out.width = toInt(token());
        out.height = toInt(token());
        out.maxval = toInt(token());
    } else if (magic == "P7") {
        // Reads keys and values until ENDHDR; TUPLTYPE's value is consumed and ignored, and any
        // other key is skipped as a bare token.
        for (Bytes t = token(); t != "ENDHDR" && pos < b.size(); t = token()) {
            if (t == "WIDTH") out.width = toInt(token());
            else if (t == "HEIGHT") out.height = toInt(token());
            else if (t == "DEPTH") out.depth = toInt(token());
            else if (t == "MAXVAL") out.maxval = toInt(token());
            else if (t == "TUPLTYPE") token();
        }
    } else {
        return false;
    }
    // Steps over the single white-space byte between the header and the raster.
    ++pos; // the single white space before the raster
    // Samples above 255 take two bytes each, high byte first.
    const int bytes = out.maxval > 255 ? 2 : 1;
    const std::size_t count = std::size_t(out.width) * out.height * out.depth;
    // Zero or negative fields, or a raster shorter than width x height x depth samples, fail the
    // parse; a 37 x 29 P5 at maxval 255 needs 1073 bytes.
    if (out.width <= 0 || out.height <= 0 || out.depth <= 0 || out.maxval <= 0 || pos > b.size() ||
        b.size() - pos < count * bytes)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + pos;
    out.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out.samples[i] = bytes == 1 ? p[i] : (p[2 * i] << 8 | p[2 * i + 1]);
    return true;
}

// Compares every pixel with opj_decompress's output for the same bytes.
void expectMatchesReference(const Jpeg2000Pixels& image, const Bytes& encoded, const std::string& dir)
{
    // Both files live in the test's own directory and are rewritten on every call.
    const std::string in = dir + "/reference.jp2", out = dir + "/reference.pnm";
    ASSERT_TRUE(writeFile(in, encoded));
    // Removing the old output means a failed run cannot leave an earlier picture to be compared.
    std::remove(out.c_str());
    ASSERT_TRUE(run(kDecompress, "-i '" + in + "' -o '" + out + "'"));
    Pnm ref;
    ASSERT_TRUE(parsePnm(readFile(out), ref));
    ASSERT_EQ(image.width, ref.width);
    ASSERT_EQ(image.height, ref.height);
    // A 4-sample PAM (RGB plus alpha) is compared as three channels, so the decoder must drop the
    // alpha.
    const int channels = ref.depth >= 3 ? 3 : 1;
    ASSERT_EQ(image.components, channels);
    ASSERT_EQ(image.samples.size(), std::size_t(image.width) * image.height * channels);
    // Rescales to 8 bits with rounding: at maxval 4095, 4095 becomes 255 and 2048 becomes
    // lround(127.53) = 128; at maxval 255, values pass unchanged.
    auto scaled = [&](int v) { return int(std::lround(v * 255.0 / ref.maxval)); };
    int mismatches = 0;
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            const std::size_t px = std::size_t(y) * ref.width + x;
            // Reference samples are read with the PNM's own stride, so extra channels such as
            // alpha are skipped.
            const int* s = &ref.samples[px * ref.depth];
            for (int c = 0; c < channels; ++c) {
                const int got = image.samples[px * channels + c];
                const int want = scaled(s[c]);
                // Every mismatch is counted, but only the first five are reported individually.
                if (got != want && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") channel " << c << " is " << got << " want "
                                  << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Small source images in formats opj_compress reads.
Bytes grayPgm()
{
    // A header followed by one byte per pixel; (x * 37 + y * 11) & 0xFF varies along both axes, so
    // a swapped row and column shows up.
    Bytes b = "P5\n" + number(kW) + " " + number(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            b.push_back(char((x * 37 + y * 11) & 0xFF));
    return b;
}

Bytes rgbPpm()
{
    Bytes b = "P6\n" + number(kW) + " " + number(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c)
                b.push_back(char((x * 37 + y * 11 + c * 80) & 0xFF));
    return b;
}

Bytes rgbaPam()
{
    // DEPTH 4 with RGB_ALPHA means four samples a pixel, the fourth being alpha.
    Bytes b = "P7\nWIDTH " + number(kW) + "\nHEIGHT " + number(kH) +
              "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c)
                b.push_back(char((x * 37 + y * 11 + c * 80) & 0xFF));
    return b;
}

// TIFF with an alpha channel (written by libtiff): opj_compress marks it as
// opacity in a channel definition box.
Bytes rgbaTiff()
{
    // The process id keeps two test processes from writing the same temporary file.
    const std::string path = ::testing::TempDir() + "j2k_rgba_" + std::to_string(getpid()) + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // If libtiff cannot create the file, the caller gets an empty result.
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kW));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kH));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    // The fourth sample is declared as unassociated alpha.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    // The whole image is one strip, written a scanline at a time.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(kH));
    std::vector<unsigned char> row(4 * kW);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            row[4 * x] = static_cast<unsigned char>(x * 7);
            row[4 * x + 1] = static_cast<unsigned char>(y * 5);
            row[4 * x + 2] = static_cast<unsigned char>(x + y);
            row[4 * x + 3] = static_cast<unsigned char>((x * y) & 0xFF);
        }
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
    Bytes b = readFile(path);
    // The temporary TIFF is deleted once it has been read back.
    std::remove(path.c_str());
    return b;
}

// PGX: one component with explicit precision and signedness, big-endian samples.
Bytes pgx(int precision, bool isSigned)
{
    // "+ " marks unsigned samples and "- " signed ones, followed by the precision and the size.
    Bytes b = Bytes("PG ML ") + (isSigned ? "- " : "+ ") + number(precision) + " " + number(kW) + " " +
              number(kH) + "\n";
    // Above 8 bits, each sample takes two bytes, high byte first.
    const int bytes = precision > 8 ? 2 : 1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Masking keeps each value within the precision: at 4 bits values run 0 to 15, and at
            // 12 bits 0 to 4095.
            const int v = (x * 500 + y * 97) & ((1 << precision) - 1);
            if (bytes == 2)
                b.push_back(char(v >> 8));
            b.push_back(char(v & 0xFF));
        }
    return b;
}

// Planar 3-component raw data with 4:2:0 chroma, for "-F w,h,3,8,u@1x1:2x2:2x2".
Bytes subsampledRaw()
{
    // Chroma planes are half size rounded up, (37 + 1) / 2 = 19 by (29 + 1) / 2 = 15, so the file
    // holds 1073 + 2 x 285 = 1643 bytes.
    const int cw = (kW + 1) / 2, ch = (kH + 1) / 2;
    Bytes b;
    for (int i = 0; i < kW * kH + 2 * cw * ch; ++i)
        b.push_back(char(i * 7 & 0xFF));
    return b;
}

class Jpeg2000Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without both tools, every test is skipped rather than failed.
        if (kCompress.empty() || kDecompress.empty())
            GTEST_SKIP() << "opj_compress/opj_decompress not found";
        // mkdtemp replaces the trailing XXXXXX in place, giving each test a new directory.
        std::string pattern = ::testing::TempDir() + "j2k_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // dir is empty when SetUp skipped or failed before creating it, so nothing is removed
        // then.
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    // Encodes `source` (saved as `inputName`) with opj_compress into `outputName`.
    Bytes encode(const std::string& inputName, const Bytes& source, const std::string& outputName,
                 const std::string& options = "-n 3")
    {
        // An empty result means that writing the input, running the tool or reading the output
        // failed.
        const std::string in = dir + "/" + inputName, out = dir + "/" + outputName;
        if (!writeFile(in, source))
            return {};
        // Removing a stale output keeps a failed run from returning an earlier file.
        std::remove(out.c_str());
        if (!run(kCompress, "-i '" + in + "' -o '" + out + "' " + options))
            return {};
        return readFile(out);
    }

    static int decode(const Bytes& bytes, Jpeg2000Pixels& image, const char* format = "jp2")
    {
        // Returns 0 on success and -1 on failure, as the tests below expect; the size is passed as
        // an int.
        return ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                                           image, format, nullptr);
    }

    std::string dir;
};

struct Good {
    const char* name;
    const char* input;
    std::function<Bytes()> source;
    const char* output;
    const char* options;
    const char* format;
    // colour says whether three components or one are expected back.
    bool colour;
};

TEST_F(Jpeg2000Test, DecodesLikeReferenceDecoder)
{
    const Good cases[] = {
        {"gray 8-bit lossless", "in.pgm", grayPgm, "out.jp2", "-n 3", "jp2", false},
        {"gray 8-bit lossy", "in.pgm", grayPgm, "out.jp2", "-n 3 -r 10", "jp2", false},
        {"rgb lossless", "in.ppm", rgbPpm, "out.jp2", "-n 3", "jp2", true},
        {"rgb irreversible", "in.ppm", rgbPpm, "out.jp2", "-n 3 -I -r 8", "jp2", true},
        {"rgb without colour transform", "in.ppm", rgbPpm, "out.jp2", "-n 3 -mct 0", "jp2", true},
        {"rgb with opacity", "in.pam", rgbaPam, "out.jp2", "-n 3", "jp2", true},
        {"rgb with defined opacity channel", "in.tif", rgbaTiff, "out.jp2", "-n 3", "jp2", true},
        {"gray 12-bit", "in.pgx", [] { return pgx(12, false); }, "out.jp2", "-n 3", "jp2", false},
        {"gray 4-bit", "in.pgx", [] { return pgx(4, false); }, "out.jp2", "-n 3", "jp2", false},
        {"gray 16-bit", "in.pgx", [] { return pgx(16, false); }, "out.jp2", "-n 3", "jp2", false},
        {"gray multi-tile", "in.pgm", grayPgm, "out.jp2", "-n 2 -t 16,16", "jp2", false},
        {"gray code stream as j2k", "in.pgm", grayPgm, "out.j2k", "-n 3", "j2k", false},
        {"rgb code stream as jpc", "in.ppm", rgbPpm, "out.j2k", "-n 3", "jpc", true},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is encoded afresh, so the tool's own output is the input under test.
        const Bytes encoded = encode(c.input, c.source(), c.output, c.options);
        ASSERT_FALSE(encoded.empty());
        Jpeg2000Pixels image;
        // The j2k and jpc cases hand over the bare code stream under that format name.
        ASSERT_EQ(decode(encoded, image, c.format), 0);
        EXPECT_EQ(image.width, kW);
        EXPECT_EQ(image.height, kH);
        EXPECT_EQ(image.components, c.colour ? 3 : 1);
        // Beyond size and channel count, every sample must equal the reference decoder's, scaled
        // to 8 bits.
        expectMatchesReference(image, encoded, dir);
    }
}

// The 8-bit gray case needs no oracle beyond the source samples themselves.
TEST_F(Jpeg2000Test, LosslessGrayEqualsSourceSamples)
{
    const Bytes source = grayPgm();
    const Bytes encoded = encode("in.pgm", source, "out.jp2");
    Jpeg2000Pixels image;
    ASSERT_EQ(decode(encoded, image), 0);
    ASSERT_EQ(image.components, 1);
    // The raster is the last 37 x 29 = 1073 bytes of the PGM, after its header, and lossless
    // decoding must return them exactly.
    EXPECT_EQ(Bytes(image.samples.begin(), image.samples.end()), source.substr(source.size() - kW * kH));
}

TEST_F(Jpeg2000Test, RejectsWhatCannotBeShown)
{
    const Bytes jp2 = encode("in.pgm", grayPgm(), "out.jp2");
    const Bytes codestream = encode("in.pgm", grayPgm(), "out.j2k");
    const Bytes signedGray = encode("in.pgx", pgx(8, true), "out.jp2");
    const Bytes subsampled =
        encode("in.raw", subsampledRaw(), "out.jp2", "-n 3 -F " + std::to_string(kW) + "," + std::to_string(kH) +
                                                         ",3,8,u@1x1:2x2:2x2");
    const Bytes subsampledStream =
        encode("in.raw", subsampledRaw(), "out.j2k", "-n 3 -F " + std::to_string(kW) + "," + std::to_string(kH) +
                                                         ",3,8,u@1x1:2x2:2x2");
    // Every encode must have worked, or a case below could fail for the wrong reason.
    ASSERT_FALSE(jp2.empty());
    ASSERT_FALSE(codestream.empty());
    ASSERT_FALSE(signedGray.empty());
    ASSERT_FALSE(subsampled.empty());
    ASSERT_FALSE(subsampledStream.empty());

    // An RGB file relabelled as YCbCr (enumerated colour space 18).
    Bytes ycc = encode("in.ppm", rgbPpm(), "out.jp2");
    // After the box type come METH (1 = enumerated), PREC, APPROX and the 4-byte EnumCS, so colr +
    // 10 is EnumCS's low byte.
    const std::size_t colr = ycc.find("colr");
    ASSERT_NE(colr, Bytes::npos);
    ASSERT_EQ(ycc[colr + 4], 1); // enumerated method
    ycc[colr + 10] = 18;

    // A code stream whose size header claims 32768 x 16384 pixels.
    Bytes huge = codestream;
    // A code stream opens with the SOC marker, followed directly by SIZ.
    ASSERT_EQ(huge.substr(0, 4), Bytes("\xFF\x4F\xFF\x51", 4));
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            huge[at + i] = char(v >> (24 - 8 * i));
    };
    // SIZ fields are 32-bit big-endian after the marker, Lsiz and Rsiz: Xsiz is at 8, Ysiz at 12
    // and, past the two image offsets, XTsiz at 24 and YTsiz at 28; the tile equals the image, one
    // tile of 32768 x 16384 = 536870912 pixels.
    put32(8, 32768);  // Xsiz
    put32(12, 16384); // Ysiz
    put32(24, 32768); // XTsiz
    put32(28, 16384); // YTsiz

    struct Bad {
        const char* name;
        Bytes bytes;
        const char* format;
    };
    const Bad cases[] = {
        {"raw code stream as jp2", codestream, "jp2"},
        {"jp2 file as j2k", jp2, "j2k"},
        {"signed samples", signedGray, "jp2"},
        {"subsampled YCbCr", subsampled, "jp2"},
        {"subsampled code stream", subsampledStream, "j2k"},
        {"YCbCr colour space", ycc, "jp2"},
        {"truncated file", jp2.substr(0, jp2.size() / 2), "jp2"},
        {"signature only", jp2.substr(0, 12), "jp2"},
        {"unknown format name", jp2, "png"},
        {"format name in upper case", jp2, "JP2"},
        {"not JPEG 2000 at all", Bytes(200, 'x'), "jp2"},
        {"huge declared size", huge, "j2k"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        Jpeg2000Pixels image;
        // The image is pre-filled with a 3 x 2 picture of 200s, so a failed decode can be shown to
        // leave it untouched.
        image.width = 3;
        image.height = 2;
        image.components = 1;
        image.samples.assign(6, 200);
        const std::vector<unsigned char> before = image.samples;
        ::testing::internal::CaptureStderr();
        const DecoderResult r = jpeg2000_decode_mem(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                                    c.bytes.size(), c.format, image);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), ""); // the reason comes back, nothing is printed
        EXPECT_LT(r.code, 0);
        EXPECT_FALSE(r.reason.empty());
        // The older entry point maps the same failure to -1.
        EXPECT_EQ(decode(c.bytes, image, c.format), -1);
        EXPECT_EQ(image.width, 3); // left as it was
        EXPECT_EQ(image.samples, before);
    }

    const auto* bytes = reinterpret_cast<const unsigned char*>(jp2.data());
    Jpeg2000Pixels image;
    // A null pointer, a zero or negative length, and a null format name are each refused, and
    // image stays empty.
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(nullptr, 100, image, "jp2", nullptr), -1);
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(bytes, 0, image, "jp2", nullptr), -1);
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(bytes, -5, image, "jp2", nullptr), -1);
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(bytes, int(jp2.size()), image, nullptr, nullptr), -1);
    EXPECT_TRUE(image.samples.empty());
}

TEST_F(Jpeg2000Test, CorpusGrayImage)
{
    const Bytes bytes = readFile(kCorpus + "/img.jp2");
    ASSERT_FALSE(bytes.empty());
    Jpeg2000Pixels image;
    ASSERT_EQ(decode(bytes, image), 0);
    EXPECT_EQ(image.width, 908);
    EXPECT_EQ(image.height, 1007);
    expectMatchesReference(image, bytes, dir);
}

// The lossless palm of the Type-15 sample: a JP2 file inside the record's image
// field, which runs from the JP2 signature box to the record's final separator.
TEST_F(Jpeg2000Test, CorpusLosslessPalm)
{
    const Bytes file = readFile(kCorpus + "/type9-15.an2k");
    ASSERT_FALSE(file.empty());
    const std::size_t start = file.find(Bytes("\x00\x00\x00\x0C\x6A\x50\x20\x20", 8));
    ASSERT_NE(start, Bytes::npos);
    // The record's first field, 15.001, holds its length and lies before the image, so the search
    // runs backwards from the signature.
    const std::size_t record = file.rfind("15.001:", start);
    ASSERT_NE(record, Bytes::npos);
    const std::size_t gs = file.find('\x1D', record);
    ASSERT_NE(gs, Bytes::npos);
    // After the 7 characters of "15.001:", the length counts from the record's first byte, so the
    // last byte is at record + length - 1; it must be the 0x1C that ends the record, and the image
    // runs up to it.
    const std::size_t end = record + std::stoull(file.substr(record + 7, gs - record - 7)) - 1;
    ASSERT_GT(end, start);
    ASSERT_LT(end, file.size());
    ASSERT_EQ(file[end], '\x1C');
    const Bytes jp2 = file.substr(start, end - start);

    Jpeg2000Pixels image;
    ASSERT_EQ(decode(jp2, image), 0);
    EXPECT_EQ(image.width, 2750);
    EXPECT_EQ(image.height, 2750);
    expectMatchesReference(image, jp2, dir);

    // The library's own threads give the very same pixels.
    Jpeg2000Options threaded;
    // Three library threads decode the same file; the result must be ok and the samples must equal
    // the single-threaded decode.
    threaded.threads = 3;
    Jpeg2000Pixels again;
    ASSERT_TRUE(jpeg2000_decode_mem(reinterpret_cast<const unsigned char*>(jp2.data()), jp2.size(), "jp2", again,
                                    threaded)
                    .ok());
    EXPECT_EQ(again.samples, image.samples);
}

} // namespace
