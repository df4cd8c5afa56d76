// Previews of image files chosen on the insertion pages, against independent
// decoders and encoders (the reference WSQ output, Qt, libtiff, OpenJPEG).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>

#include "preview_decoder.h"
#include "side_pages_test_support.h"

using namespace side_pages_test;

namespace {

// Fills an 8-bit gray image with (x*7 + y*13) mod 256, so neighbouring pixels differ and a shifted
// or transposed decode shows up; for example x=10, y=20 gives 330 mod 256 = 74.
QImage GrayPattern(int w, int h) {
  QImage image(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 13) % 256);
  return image;
}

// Largest difference of the gray (red) channel; -1 when the sizes differ.
int WorstGrayDifference(const QImage& a, const QImage& b) {
  // Only the red channel is compared, which equals the gray level for gray pixels held as RGB32.
  if (a.size() != b.size()) return -1;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      worst = std::max(worst, std::abs(qRed(a.pixel(x, y)) - qRed(b.pixel(x, y))));
  return worst;
}

// Averages the absolute qGray difference over every pixel of a; sizes are not checked here, so
// callers assert equal sizes before calling it.
double MeanGrayDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
  return sum / (double(a.width()) * a.height());
}

// A bilevel image: 1 = black.
std::vector<std::vector<int>> Bilevel(int w, int h) {
  // Rows are indexed [y][x]; a pixel is black when (x/3 + y/2) is a multiple of 3 or it lies on
  // the diagonal, e.g. (0,0) and (4,4) are black and (3,0) is white.
  std::vector<std::vector<int>> bits(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[size_t(y)][size_t(x)] = ((x / 3 + y / 2) % 3 == 0) || x == y;
  return bits;
}

// libtiff writes a TIFF: 8-bit gray, or Group 4 bilevel (min-is-white).
QByteArray LibtiffFile(const QString& path, int w, int h, bool group4, QByteArray* bareStrip = nullptr) {
  // Returns an empty array when libtiff cannot create the file, which callers assert against.
  TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  // The whole image goes into one strip, so strip 0 read back below is the complete coded image.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (group4) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // With min-is-white a set bit is black, matching the 1 = black of Bilevel.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    const auto bits = Bilevel(w, h);
    // Bits are packed most significant first in (w+7)/8 bytes per row; for w=45 that is 6 bytes,
    // and x=9 sets bit 0x40 of byte 1.
    std::vector<unsigned char> row(size_t((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < w; ++x)
        if (bits[size_t(y)][size_t(x)]) row[size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
      TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
  } else {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    const QImage gray = GrayPattern(w, h);
    for (int y = 0; y < h; ++y) TIFFWriteScanline(tif, const_cast<uchar*>(gray.constScanLine(y)), uint32_t(y), 0);
  }
  TIFFClose(tif);
  // The file is reopened for reading only after TIFFClose has written it out; the raw strip is the
  // coded image data without any TIFF header.
  if (bareStrip) {
    tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    bareStrip->resize(static_cast<qsizetype>(TIFFRawStripSize(tif, 0)));
    TIFFReadRawStrip(tif, 0, bareStrip->data(), bareStrip->size());
    TIFFClose(tif);
  }
  // The bytes returned are those of the file as written, read back from disk.
  return ReadFile(path);
}

// Asserts the size and that each pixel is gray 0 where Bilevel is set and 255 elsewhere; the first
// mismatch stops the check and reports its x,y.
void ExpectBilevel(const QImage& image, int w, int h) {
  ASSERT_EQ(image.size(), QSize(w, h));
  const auto bits = Bilevel(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(qGray(image.pixel(x, y)), bits[size_t(y)][size_t(x)] ? 0 : 255) << x << "," << y;
}

QImage Preview(const QString& file, int w, int h, int mode, PreviewCaller caller = PreviewCaller::FingerprintRecordPage) {
  // Every preview here goes through this one call with the fixed last argument 4; only file, size,
  // mode and caller vary.
  return CreateHBITMAPfromFile(file, w, h, mode, caller, 4);
}

}  // namespace

// Modes 0 and 1 swap meaning between the two pages, while modes 2 and 3 mean the same on both.
TEST(SidePagesPreview, ModesOfTheTwoPages) {
  using F = PreviewFormat;
  EXPECT_EQ(PreviewFormatOfMode(0, PreviewCaller::FingerprintRecordPage), F::RawGray);
  EXPECT_EQ(PreviewFormatOfMode(1, PreviewCaller::FingerprintRecordPage), F::ByContent);
  EXPECT_EQ(PreviewFormatOfMode(0, PreviewCaller::ImageInsertionPage), F::ByContent);
  EXPECT_EQ(PreviewFormatOfMode(1, PreviewCaller::ImageInsertionPage), F::RawGray);
  for (PreviewCaller c : {PreviewCaller::FingerprintRecordPage, PreviewCaller::ImageInsertionPage}) {
    EXPECT_EQ(PreviewFormatOfMode(2, c), F::RawBinary);
    EXPECT_EQ(PreviewFormatOfMode(3, c), F::Group4);
  }
}

TEST(SidePagesPreview, CorpusImages) {
  // Created before any preview so the engine's messages are collected; the test ends by checking
  // that none arrived.
  Messages messages;
  const QImage reference(CorpusFile("sample-decoded.png"));
  ASSERT_FALSE(reference.isNull());

  // WSQ: by content in every mode, whatever size was typed.
  for (int mode : {0, 1}) {
    // The typed 10 x 10 size is ignored: the size comes from the WSQ content, and the decode may
    // differ from the reference by at most 1 per pixel.
    const QImage wsq = Preview(CorpusFile("sample.wsq"), 10, 10, mode);
    ASSERT_EQ(wsq.size(), QSize(545, 622));
    EXPECT_LE(WorstGrayDifference(wsq, reference), 1);
  }
  // The same print as baseline JPEG: lossy, but close to the reference.
  const QImage jpeg = Preview(CorpusFile("sample.jpg"), 0, 0, 0, PreviewCaller::ImageInsertionPage);
  // JPEG is lossy, so the mean gray difference, not the worst, is bounded.
  ASSERT_EQ(jpeg.size(), QSize(545, 622));
  EXPECT_LT(MeanGrayDifference(jpeg, reference), 8.0);

  const QImage jp2 = Preview(CorpusFile("img.jp2"), 0, 0, 1);
  ASSERT_EQ(jp2.size(), QSize(908, 1007));
  // Checks that red and blue agree at one sample pixel of the decoded JPEG 2000 image.
  EXPECT_EQ(qRed(jp2.pixel(400, 500)), qBlue(jp2.pixel(400, 500)));
  EXPECT_TRUE(messages.list.empty());
}

TEST(SidePagesPreview, FilesFromIndependentEncoders) {
  Messages messages;
  QTemporaryDir dir;
  const QImage source = GrayPattern(67, 43);

  // Each channel varies in its own way (red with x, green with y, blue falling with x), so a
  // channel swap or flip breaks the exact comparison below; for 31 x 17 all values stay within
  // 0..255.
  QImage colour(31, 17, QImage::Format_RGB32);
  for (int y = 0; y < colour.height(); ++y)
    for (int x = 0; x < colour.width(); ++x) colour.setPixel(x, y, qRgb(x * 8, y * 15, 200 - x));
  const QString png = QDir(dir.path()).filePath("c.png");
  ASSERT_TRUE(colour.save(png, "PNG"));
  // Mode 1 on the fingerprint record page reads by content, so the typed 0 x 0 size does not
  // matter.
  const QImage fromPng = Preview(png, 0, 0, 1);
  ASSERT_EQ(fromPng.size(), colour.size());
  for (int y = 0; y < colour.height(); ++y)
    for (int x = 0; x < colour.width(); ++x) ASSERT_EQ(fromPng.pixel(x, y), colour.pixel(x, y));

  const QString tiff = QDir(dir.path()).filePath("g.tif");
  ASSERT_FALSE(LibtiffFile(tiff, 67, 43, false).isEmpty());
  // An uncompressed 8-bit TIFF must decode exactly to the pattern it was written from.
  EXPECT_EQ(WorstGrayDifference(Preview(tiff, 0, 0, 1), source.convertToFormat(QImage::Format_RGB32)), 0);

  const QString faxTiff = QDir(dir.path()).filePath("fax.tif");
  ASSERT_FALSE(LibtiffFile(faxTiff, 45, 19, true).isEmpty());
  ExpectBilevel(Preview(faxTiff, 0, 0, 3), 45, 19);  // Group 4 mode, TIFF content
  // Mode 0 on the image insertion page is also by content, so the same TIFF gives the same bilevel
  // result.
  ExpectBilevel(Preview(faxTiff, 0, 0, 0, PreviewCaller::ImageInsertionPage), 45, 19);
  EXPECT_TRUE(messages.list.empty());

  // JPEG 2000, box format and bare code stream, lossless from OpenJPEG.
  const QString encoder = QStandardPaths::findExecutable("opj_compress");
  // GTEST_SKIP returns from the test, so the checks after it run only when the encoder is found;
  // the earlier checks have already run.
  if (encoder.isEmpty()) GTEST_SKIP() << "opj_compress is not installed";
  const QString pgm = QDir(dir.path()).filePath("g.pgm");
  ASSERT_TRUE(source.save(pgm, "PGM"));
  for (const char* name : {"g.jp2", "g.j2k"}) {
    const QString out = QDir(dir.path()).filePath(name);
    QProcess opj;
    opj.setProcessChannelMode(QProcess::MergedChannels);
    // No rate option is given, so the encoder codes losslessly, which the exact comparison below
    // relies on.
    opj.start(encoder, {"-i", pgm, "-o", out, "-n", "3"});
    ASSERT_TRUE(opj.waitForFinished(60000));
    // Output is merged into one channel so a failing run's log is printed with the assertion.
    ASSERT_EQ(opj.exitCode(), 0) << opj.readAll().toStdString();
    const QImage decoded = Preview(out, 0, 0, 0, PreviewCaller::ImageInsertionPage);
    EXPECT_EQ(WorstGrayDifference(decoded, source.convertToFormat(QImage::Format_RGB32)), 0) << name;
  }
  EXPECT_TRUE(messages.list.empty());
}

TEST(SidePagesPreview, RawDataWithTheTypedSize) {
  Messages messages;
  QTemporaryDir dir;

  // Gray: width x height bytes, row after row.
  QByteArray gray;
  // Byte i holds i*10, so pixel (x,y) is at index y*6+x: (5,3) is byte 23 = 230 and (1,2) is byte
  // 13 = 130.
  for (int i = 0; i < 6 * 4; ++i) gray.append(char(i * 10));
  const QString grayFile = WriteFile(dir, "g.raw", gray);
  for (auto [mode, caller] : {std::pair{0, PreviewCaller::FingerprintRecordPage},
                              std::pair{1, PreviewCaller::ImageInsertionPage}}) {
    // Mode 0 on one page and mode 1 on the other both mean raw gray.
    const QImage image = Preview(grayFile, 6, 4, mode, caller);
    ASSERT_EQ(image.size(), QSize(6, 4));
    EXPECT_EQ(qGray(image.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(image.pixel(5, 3)), 230);
    EXPECT_EQ(qGray(image.pixel(1, 2)), 130);
  }

  // Binary: rows of 12 bits padded to 2 bytes; a set bit is white.
  const QString binaryFile = WriteFile(dir, "b.raw", QByteArray("\x80\x10\x7F\xEF\xFF\xFF", 6));
  // Three rows of 12 bits, each padded to 2 bytes, take exactly the 6 bytes written.
  const QImage binary = Preview(binaryFile, 12, 3, 2);
  ASSERT_EQ(binary.size(), QSize(12, 3));
  const char* const rows[] = {"#..........#", ".##########.", "############"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(qGray(binary.pixel(x, y)), rows[y][x] == '#' ? 255 : 0) << x << "," << y;

  // Chosen as gray, but three bytes a pixel: read by its length, as RGB.
  QByteArray rgb;
  // Ten pixels of three bytes make 30 bytes, three times the 10 a 5 x 2 gray image needs, so the
  // length selects RGB.
  for (int i = 0; i < 5 * 2; ++i) rgb.append(char(200)).append(char(i * 20)).append(char(7));
  const QImage colour = Preview(WriteFile(dir, "c.raw", rgb), 5, 2, 0, PreviewCaller::FingerprintRecordPage);
  ASSERT_EQ(colour.size(), QSize(5, 2));
  // Pixel (3,1) is pixel index 1*5+3 = 8, whose middle byte is 8*20 = 160.
  EXPECT_EQ(colour.pixel(3, 1), qRgb(200, 160, 7));

  // Bare Group 4 (T.6) stream, as libtiff codes it.
  QByteArray strip;
  // Only the raw strip is used; the TIFF file around it is left unused.
  LibtiffFile(QDir(dir.path()).filePath("s.tif"), 45, 19, true, &strip);
  ASSERT_FALSE(strip.isEmpty());
  // Mode 3 with the typed 45 x 19 decodes the headerless stream as Group 4 at that size.
  ExpectBilevel(Preview(WriteFile(dir, "s.g4", strip), 45, 19, 3), 45, 19);
  EXPECT_TRUE(messages.list.empty());
}

TEST(SidePagesPreview, UndecodableFilesGiveOneMessageAndNoImage) {
  QTemporaryDir dir;
  // Only the first 300 bytes of a valid WSQ file are kept, giving a truncated WSQ file.
  QByteArray wsqHead = ReadFile(CorpusFile("sample.wsq")).left(300);
  QByteArray fakePng("\x89PNG\r\n\x1a\n", 8);
  fakePng.append(QByteArray(64, 'x'));
  const QByteArray text("just some text, not an image");
  struct Case {
    QString file;
    int w, h, mode;
    PreviewCaller caller;
    const char* messageStart;
  };
  // Each case pairs an undecodable input with the start of the single message expected; they cover
  // truncated or fake content, missing sizes, a size too large, a bad Group 4 stream, an empty
  // file, a directory and a missing file.
  const Case cases[] = {
      {WriteFile(dir, "t.wsq", wsqHead), 0, 0, 1, PreviewCaller::FingerprintRecordPage, "Error: Type-4 record WSQ"},
      {WriteFile(dir, "f.png", fakePng), 0, 0, 1, PreviewCaller::FingerprintRecordPage, "Error: Type-4 record PNG"},
      {WriteFile(dir, "a.txt", text), 0, 0, 1, PreviewCaller::FingerprintRecordPage,
       "Error: File for preview is not in a known image format"},
      {WriteFile(dir, "b.txt", text), 0, 0, 0, PreviewCaller::ImageInsertionPage,
       "Error: File for preview is not in a known image format"},
      {WriteFile(dir, "c.raw", text), 0, 5, 0, PreviewCaller::FingerprintRecordPage,
       "Error: Image width and height are needed"},
      {WriteFile(dir, "d.raw", text), 8, 0, 2, PreviewCaller::FingerprintRecordPage,
       "Error: Image width and height are needed"},
      {WriteFile(dir, "e.g4", text), 200000, 200000, 3, PreviewCaller::FingerprintRecordPage,
       "Error: Type-4 record image size"},
      {WriteFile(dir, "g.g4", QByteArray(16, '\0')), 16, 4, 3, PreviewCaller::FingerprintRecordPage,
       "Error: Type-4 record Group 4"},
      {WriteFile(dir, "empty.wsq", QByteArray()), 0, 0, 1, PreviewCaller::FingerprintRecordPage,
       "Error: File for preview is empty."},
      {dir.path(), 0, 0, 1, PreviewCaller::FingerprintRecordPage, "Error: File for preview could not be read."},
      {QDir(dir.path()).filePath("missing.wsq"), 0, 0, 1, PreviewCaller::FingerprintRecordPage,
       "Error: File for preview could not be read."},
  };
  for (const Case& c : cases) {
    // A fresh collector per case makes the count of exactly one message apply to that case alone.
    Messages messages;
    const QImage image = Preview(c.file, c.w, c.h, c.mode, c.caller);
    EXPECT_TRUE(image.isNull()) << c.file.toStdString();
    ASSERT_EQ(messages.list.size(), 1u) << c.file.toStdString();
    // rfind from position 0 can only match at the start, so this tests that the message begins
    // with the expected text.
    EXPECT_EQ(messages.list[0].rfind(c.messageStart, 0), 0u) << messages.list[0];
  }
}
