// The bridge is checked against OpenJPEG's command-line tools: inputs are
// encoded with opj_compress at test time and every decoded pixel must equal
// what opj_decompress writes for the same file (scaled to 8 bits).

#include "imaging/jpeg2000/jpeg2000.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kCompress = VAZI_OPJ_COMPRESS;
const std::string kDecompress = VAZI_OPJ_DECOMPRESS;
const QString kCorpus = QStringLiteral(VAZI_CORPUS_DIR);

constexpr int kW = 37; // odd sizes catch row/column mix-ups
constexpr int kH = 29;

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool run(const std::string& program, const std::string& args)
{
    const std::string command = "'" + program + "' " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Netpbm image as opj_decompress writes it (P5, P6 or P7; 8 or 16 bits).
struct Pnm {
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::vector<int> samples;
};

bool parsePnm(const QByteArray& b, Pnm& out)
{
    int pos = 0;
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
        int start = pos;
        while (pos < b.size() && !std::isspace(static_cast<unsigned char>(b[pos])))
            ++pos;
        return b.mid(start, pos - start);
    };
    const QByteArray magic = token();
    if (magic == "P5" || magic == "P6") {
        out.depth = magic == "P5" ? 1 : 3;
        out.width = token().toInt();
        out.height = token().toInt();
        out.maxval = token().toInt();
    } else if (magic == "P7") {
        for (QByteArray t = token(); t != "ENDHDR" && pos < b.size(); t = token()) {
            if (t == "WIDTH") out.width = token().toInt();
            else if (t == "HEIGHT") out.height = token().toInt();
            else if (t == "DEPTH") out.depth = token().toInt();
            else if (t == "MAXVAL") out.maxval = token().toInt();
            else if (t == "TUPLTYPE") token();
        }
    } else {
        return false;
    }
    ++pos; // the single white space before the raster
    const int bytes = out.maxval > 255 ? 2 : 1;
    const qsizetype count = qsizetype(out.width) * out.height * out.depth;
    if (out.width <= 0 || out.height <= 0 || out.depth <= 0 || out.maxval <= 0 || b.size() - pos < count * bytes)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + pos;
    out.samples.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        out.samples[i] = bytes == 1 ? p[i] : (p[2 * i] << 8 | p[2 * i + 1]);
    return true;
}

// Compares every pixel with opj_decompress's output for the same bytes.
void expectMatchesReference(const QImage& image, const QByteArray& encoded, const QString& dir)
{
    const QString in = dir + "/reference.jp2", out = dir + "/reference.pnm";
    ASSERT_TRUE(writeFile(in, encoded));
    QFile::remove(out);
    ASSERT_TRUE(run(kDecompress, "-i '" + in.toStdString() + "' -o '" + out.toStdString() + "'"));
    Pnm ref;
    ASSERT_TRUE(parsePnm(readFile(out), ref));
    ASSERT_EQ(image.width(), ref.width);
    ASSERT_EQ(image.height(), ref.height);
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    auto scaled = [&](int v) { return int(std::lround(v * 255.0 / ref.maxval)); };
    int mismatches = 0;
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            const int* s = &ref.samples[(qsizetype(y) * ref.width + x) * ref.depth];
            const bool colour = ref.depth >= 3;
            const QRgb want = qRgb(scaled(s[0]), scaled(colour ? s[1] : s[0]), scaled(colour ? s[2] : s[0]));
            const QRgb got = image.pixel(x, y);
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex << got << " want " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Small source images in formats opj_compress reads.
QByteArray grayPgm()
{
    QByteArray b = QByteArray("P5\n") + QByteArray::number(kW) + " " + QByteArray::number(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            b.append(char((x * 37 + y * 11) & 0xFF));
    return b;
}

QByteArray rgbPpm()
{
    QByteArray b = QByteArray("P6\n") + QByteArray::number(kW) + " " + QByteArray::number(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c)
                b.append(char((x * 37 + y * 11 + c * 80) & 0xFF));
    return b;
}

QByteArray rgbaPam()
{
    QByteArray b = QByteArray("P7\nWIDTH ") + QByteArray::number(kW) + "\nHEIGHT " + QByteArray::number(kH) +
                   "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c)
                b.append(char((x * 37 + y * 11 + c * 80) & 0xFF));
    return b;
}

// PNG with an alpha channel: opj_compress marks it as opacity in a channel
// definition box.
QByteArray rgbaPng()
{
    QImage image(kW, kH, QImage::Format_ARGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 5, x + y, (x * y) & 0xFF));
    QByteArray b;
    QBuffer buffer(&b);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return b;
}

// PGX: one component with explicit precision and signedness, big-endian samples.
QByteArray pgx(int precision, bool isSigned)
{
    QByteArray b = QByteArray("PG ML ") + (isSigned ? "- " : "+ ") + QByteArray::number(precision) + " " +
                   QByteArray::number(kW) + " " + QByteArray::number(kH) + "\n";
    const int bytes = precision > 8 ? 2 : 1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int v = (x * 500 + y * 97) & ((1 << precision) - 1);
            if (bytes == 2)
                b.append(char(v >> 8));
            b.append(char(v & 0xFF));
        }
    return b;
}

// Planar 3-component raw data with 4:2:0 chroma, for "-F w,h,3,8,u@1x1:2x2:2x2".
QByteArray subsampledRaw()
{
    const int cw = (kW + 1) / 2, ch = (kH + 1) / 2;
    QByteArray b;
    for (int i = 0; i < kW * kH + 2 * cw * ch; ++i)
        b.append(char(i * 7 & 0xFF));
    return b;
}

class Jpeg2000Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kCompress.empty() || kDecompress.empty())
            GTEST_SKIP() << "opj_compress/opj_decompress not found";
        ASSERT_TRUE(dir.isValid());
    }

    // Encodes `source` (saved as `inputName`) with opj_compress into `outputName`.
    QByteArray encode(const QString& inputName, const QByteArray& source, const QString& outputName,
                      const std::string& options = "-n 3")
    {
        const QString in = dir.path() + "/" + inputName, out = dir.path() + "/" + outputName;
        if (!writeFile(in, source))
            return {};
        QFile::remove(out);
        if (!run(kCompress, "-i '" + in.toStdString() + "' -o '" + out.toStdString() + "' " + options))
            return {};
        return readFile(out);
    }

    static int decode(const QByteArray& bytes, QImage& image, const char* format = "jp2")
    {
        return ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           int(bytes.size()), image, format, nullptr);
    }

    QTemporaryDir dir;
};

struct Good {
    const char* name;
    const char* input;
    std::function<QByteArray()> source;
    const char* output;
    const char* options;
    const char* format;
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
        {"rgb with defined opacity channel", "in.png", rgbaPng, "out.jp2", "-n 3", "jp2", true},
        {"gray 12-bit", "in.pgx", [] { return pgx(12, false); }, "out.jp2", "-n 3", "jp2", false},
        {"gray 4-bit", "in.pgx", [] { return pgx(4, false); }, "out.jp2", "-n 3", "jp2", false},
        {"gray 16-bit", "in.pgx", [] { return pgx(16, false); }, "out.jp2", "-n 3", "jp2", false},
        {"gray multi-tile", "in.pgm", grayPgm, "out.jp2", "-n 2 -t 16,16", "jp2", false},
        {"gray code stream as j2k", "in.pgm", grayPgm, "out.j2k", "-n 3", "j2k", false},
        {"rgb code stream as jpc", "in.ppm", rgbPpm, "out.j2k", "-n 3", "jpc", true},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray encoded = encode(c.input, c.source(), c.output, c.options);
        ASSERT_FALSE(encoded.isEmpty());
        QImage image;
        ASSERT_EQ(decode(encoded, image, c.format), 0);
        EXPECT_EQ(image.size(), QSize(kW, kH));
        expectMatchesReference(image, encoded, dir.path());
        bool allGray = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                allGray = allGray && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
            }
        EXPECT_EQ(allGray, !c.colour);
    }
}

// The 8-bit gray case needs no oracle beyond the source samples themselves.
TEST_F(Jpeg2000Test, LosslessGrayEqualsSourceSamples)
{
    const QByteArray source = grayPgm();
    const QByteArray encoded = encode("in.pgm", source, "out.jp2");
    QImage image;
    ASSERT_EQ(decode(encoded, image), 0);
    const auto* raw = reinterpret_cast<const unsigned char*>(source.constData()) + source.size() - kW * kH;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int v = raw[y * kW + x];
            ASSERT_EQ(image.pixel(x, y), qRgb(v, v, v)) << x << "," << y;
        }
}

TEST_F(Jpeg2000Test, RejectsWhatCannotBeShown)
{
    const QByteArray jp2 = encode("in.pgm", grayPgm(), "out.jp2");
    const QByteArray codestream = encode("in.pgm", grayPgm(), "out.j2k");
    const QByteArray signedGray = encode("in.pgx", pgx(8, true), "out.jp2");
    const QByteArray subsampled =
        encode("in.raw", subsampledRaw(), "out.jp2", "-n 3 -F " + std::to_string(kW) + "," + std::to_string(kH) +
                                                         ",3,8,u@1x1:2x2:2x2");
    const QByteArray subsampledStream =
        encode("in.raw", subsampledRaw(), "out.j2k", "-n 3 -F " + std::to_string(kW) + "," + std::to_string(kH) +
                                                         ",3,8,u@1x1:2x2:2x2");
    ASSERT_FALSE(jp2.isEmpty());
    ASSERT_FALSE(codestream.isEmpty());
    ASSERT_FALSE(signedGray.isEmpty());
    ASSERT_FALSE(subsampled.isEmpty());
    ASSERT_FALSE(subsampledStream.isEmpty());

    // An RGB file relabelled as YCbCr (enumerated colour space 18).
    QByteArray ycc = encode("in.ppm", rgbPpm(), "out.jp2");
    const qsizetype colr = ycc.indexOf("colr");
    ASSERT_GE(colr, 0);
    ASSERT_EQ(ycc[colr + 4], 1); // enumerated method
    ycc[colr + 10] = 18;

    // A code stream whose size header claims 32768 x 16384 pixels.
    QByteArray huge = codestream;
    ASSERT_EQ(huge.left(4), QByteArray("\xFF\x4F\xFF\x51", 4));
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            huge[at + i] = char(v >> (24 - 8 * i));
    };
    put32(8, 32768);  // Xsiz
    put32(12, 16384); // Ysiz
    put32(24, 32768); // XTsiz
    put32(28, 16384); // YTsiz

    struct Bad {
        const char* name;
        QByteArray bytes;
        const char* format;
    };
    const Bad cases[] = {
        {"raw code stream as jp2", codestream, "jp2"},
        {"jp2 file as j2k", jp2, "j2k"},
        {"signed samples", signedGray, "jp2"},
        {"subsampled YCbCr", subsampled, "jp2"},
        {"subsampled code stream", subsampledStream, "j2k"},
        {"YCbCr colour space", ycc, "jp2"},
        {"truncated file", jp2.left(jp2.size() / 2), "jp2"},
        {"signature only", jp2.left(12), "jp2"},
        {"unknown format name", jp2, "png"},
        {"format name in upper case", jp2, "JP2"},
        {"not JPEG 2000 at all", QByteArray(200, 'x'), "jp2"},
        {"huge declared size", huge, "j2k"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(qRgb(200, 10, 10));
        const QImage before = image.copy();
        EXPECT_EQ(decode(c.bytes, image, c.format), -1);
        EXPECT_EQ(image, before); // left as it was
    }

    QImage image;
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(nullptr, 100, image, "jp2", nullptr), -1);
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(jp2.constData()), 0, image,
                                          "jp2", nullptr),
              -1);
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(jp2.constData()), -5, image,
                                          "jp2", nullptr),
              -1);
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(jp2.constData()),
                                          int(jp2.size()), image, nullptr, nullptr),
              -1);
    EXPECT_TRUE(image.isNull());
}

TEST_F(Jpeg2000Test, CorpusGrayImage)
{
    const QByteArray bytes = readFile(kCorpus + "/img.jp2");
    ASSERT_FALSE(bytes.isEmpty());
    QImage image;
    ASSERT_EQ(decode(bytes, image), 0);
    EXPECT_EQ(image.size(), QSize(908, 1007));
    expectMatchesReference(image, bytes, dir.path());
}

// The lossless palm of the Type-15 sample: a JP2 file inside the record's image
// field, which runs from the JP2 signature box to the record's final separator.
TEST_F(Jpeg2000Test, CorpusLosslessPalm)
{
    const QByteArray file = readFile(kCorpus + "/type9-15.an2k");
    ASSERT_FALSE(file.isEmpty());
    const qsizetype start = file.indexOf(QByteArray("\x00\x00\x00\x0C\x6A\x50\x20\x20", 8));
    ASSERT_GT(start, 0);
    const qsizetype record = file.lastIndexOf("15.001:", start);
    ASSERT_GE(record, 0);
    const qsizetype gs = file.indexOf('\x1D', record);
    ASSERT_GT(gs, record);
    const qsizetype end = record + file.mid(record + 7, gs - record - 7).toLongLong() - 1;
    ASSERT_GT(end, start);
    ASSERT_LE(end, file.size());
    ASSERT_EQ(file[end], '\x1C');
    const QByteArray jp2 = file.mid(start, end - start);

    QImage image;
    ASSERT_EQ(decode(jp2, image), 0);
    EXPECT_EQ(image.size(), QSize(2750, 2750));
    expectMatchesReference(image, jp2, dir.path());
}

} // namespace
