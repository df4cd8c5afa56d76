// Image dispatcher: compression mapping, raw conversions and their polarity,
// each decoder on real records, and the failures a hostile record can cause.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <QBuffer>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "image_dispatcher.h"
#include "imaging_test_support.h"
#include "nist_engine.h"
#include "transaction_builder.h"
#if VAZI_HAVE_XML
#include "xml/nist_xml.h"
#endif

using namespace tb;

namespace {

// Gathers every message the engine presents while it lives. The constructor sets
// nist_error_handler to 1 and routes the presenter into messages; the destructor sets the
// presenter back to nullptr. Keep one instance per case so each case's count starts at zero.
struct Captured {
  std::vector<std::string> messages;
  Captured() {
    nist_error_handler = 1;
    SetNISTMessagePresenter([this](const std::string& m) { messages.push_back(m); });
  }
  ~Captured() { SetNISTMessagePresenter(nullptr); }
  // Matches whole messages only; a message that merely starts with text does not count.
  bool has(const std::string& text) const {
    for (const auto& m : messages)
      if (m == text) return true;
    return false;
  }
};

using imaging_test::CorpusPath;
using imaging_test::Group4Strip;

// When the read fails, ASSERT_EQ returns from this helper alone, so CreateAllRecordBitmaps is
// skipped but the calling test goes on to its own checks.
void ReadCorpus(const char* name) {
  ASSERT_EQ(ReadBinaryNistFile(CorpusPath(name)), 1) << name;
  CreateAllRecordBitmaps();
}

// Reads the red channel, which equals the gray level for gray pixels; for colour images it is only
// the red component.
int GrayAt(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

// Takes size before compression, the order the case tables use, and passes them on in the order
// ImageRecord wants.
std::unique_ptr<NistRecord> RecordWith(int type, std::string bytes, const char* hll, const char* vll,
                                       const char* compression) {
  return imaging_test::ImageRecord(type, std::move(bytes), compression, hll, vll);
}


}  // namespace

// Five bytes for a 3 x 2 picture are read row by row: row 0 is 00 10 20, row 1 is 30 40, and the
// sixth pixel has no byte.
TEST(RawConversions, GrayRowsAndShortData) {
  auto rec = RecordWith(3, std::string("\x00\x10\x20\x30\x40", 5), "3", "2", "0");
  const QImage image = DecodeRecordImage(*rec);
  ASSERT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(GrayAt(image, 2, 0), 0x20);
  EXPECT_EQ(GrayAt(image, 1, 1), 0x40);
  EXPECT_EQ(GrayAt(image, 2, 1), 255);  // missing pixel
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
  EXPECT_EQ(image.format(), QImage::Format_Grayscale8);  // gray stays 8-bit
  EXPECT_TRUE(IsGrayImage(image));
}

TEST(RawConversions, BinaryRowsArePaddedAndASetBitIsWhite) {
  // Width 12: two bytes a row, the last four bits unused.
  auto rec = RecordWith(5, std::string("\x80\x0F\x7F\xF0", 4), "12", "2", "0");
  const QImage image = DecodeRecordImage(*rec);
  ASSERT_EQ(image.size(), QSize(12, 2));
  // Row 0 is 0x80 0x0F: pixel 0 is bit 0x80 of byte 0, which is set, so white. Pixel 11 is bit
  // 0x10 of byte 1, which is clear, so black.
  EXPECT_EQ(GrayAt(image, 0, 0), 255);
  EXPECT_EQ(GrayAt(image, 1, 0), 0);
  EXPECT_EQ(GrayAt(image, 11, 0), 0);  // the 0x0F nibble is padding
  // Row 1 is 0x7F 0xF0: pixel 0 is clear, so black. Pixel 1 (0x40) and pixel 11 (0x10 of 0xF0) are
  // set, so white.
  EXPECT_EQ(GrayAt(image, 0, 1), 0);
  EXPECT_EQ(GrayAt(image, 1, 1), 255);
  EXPECT_EQ(GrayAt(image, 11, 1), 255);
}

// Seed 7 gives the same random bitmap on every run. libtiff writes it min-is-white, so a 1 is
// black. The decoder must show it black (0), the reverse of the raw binary case above.
TEST(RawConversions, Group4RowsArePackedAndASetBitIsBlack) {
  std::mt19937 rng(7);
  std::vector<std::vector<int>> rows(5, std::vector<int>(12));
  for (auto& row : rows)
    for (int& v : row) v = static_cast<int>(rng() & 1);
  auto rec = RecordWith(6, Group4Strip(rows), "12", "5", "1");
  const QImage image = DecodeRecordImage(*rec);
  ASSERT_EQ(image.size(), QSize(12, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(GrayAt(image, x, y), rows[static_cast<size_t>(y)][static_cast<size_t>(x)] ? 0 : 255) << x << "," << y;
}

TEST(Failures, MessagesAndNoBitmap) {
  struct Case {
    int type;
    std::string bytes;
    const char *hll, *vll, *compression;
    const char* message;  // the whole message, or its start when it ends in ": "
  };
  // Each case sends bytes the declared compression cannot use, or a size the dispatcher must
  // refuse. Each should yield exactly one message and a null image.
  const Case cases[] = {
      {5, "abc", "8", "8", "2",
       "Error: Type-5 record vector signature could not be drawn: no pen-down vector.\nUnable to show the image"},
      {8, std::string("\0\0\0\0\0", 5), "0", "0", "2",
       "Error: Type-8 record vector signature could not be drawn: no pen-down vector.\nUnable to show the image"},
      {10, "abc", "8", "8", "jpeg", "Error: Type-10 record Unknown image data compression algorithm"},
      {4, "abc", "8", "8", "x", "Error: Type-4 record Unknown image data compression algorithm"},
      // A WSQ start, then garbage: the decoder's reason follows.
      {4, "\xFF\xA0\xFF\xA8garbage", "8", "8", "1", "Error: Type-4 record WSQ image data could not be decoded: "},
      {10, "not a jpeg", "8", "8", "JPEGB",
       "Error: Type-10 record JPEG image data could not be decoded: the data does not start like JPEG data.\n"
       "Unable to show the image"},
      {14, "not jp2", "8", "8", "JP2",
       "Error: Type-14 record JPEG 2000 image data could not be decoded: the data does not start like JPEG 2000 "
       "data.\nUnable to show the image"},
      {3, "abc", "65535", "65535", "0", "Error: Type-3 record image size 65535 x 65535 is invalid.\nUnable to show the image"},
      {5, "abc", "0", "8", "0", "Error: Type-5 record image size 0 x 8 is invalid.\nUnable to show the image"},
  };
  for (const Case& c : cases) {
    // A fresh collector per case, so the count of one below covers this case only.
    Captured captured;
    auto rec = RecordWith(c.type, c.bytes, c.hll, c.vll, c.compression);
    EXPECT_TRUE(DecodeRecordImage(*rec).isNull()) << c.message;
    ASSERT_EQ(captured.messages.size(), 1u) << c.message;
    const std::string& got = captured.messages.front();
    const std::string want = c.message;
    // A want ending in ": " is only a prefix, because the decoder's own reason follows. The check
    // then asks for the prefix at position 0, more than 30 further characters, and the
    // 26-character closing ".\nUnable to show the image".
    if (want.size() > 2 && want.compare(want.size() - 2, 2, ": ") == 0) {
      EXPECT_EQ(got.rfind(want, 0), 0u) << got;
      EXPECT_GT(got.size(), want.size() + 30) << got;  // the reason is there
      EXPECT_EQ(got.substr(got.size() - 26), ".\nUnable to show the image") << got;
    } else {
      EXPECT_EQ(got, want);
    }
  }
  // No data: nothing to do and nothing to say.
  Captured captured;
  // Empty image data must give a null image without any message.
  auto empty = RecordWith(4, "", "8", "8", "1");
  EXPECT_TRUE(DecodeRecordImage(*empty).isNull());
  EXPECT_TRUE(captured.messages.empty());
}

TEST(Codecs, PngAndJpegFromAStreamOnlyRecord) {
  QImage source(5, 4, QImage::Format_RGB32);
  source.fill(qRgb(10, 200, 30));
  // Qt encodes the source itself. JPEG is lossy, so green is checked to within 4 levels, not
  // exactly.
  for (const char* format : {"PNG", "JPEG"}) {
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&out, format));
    // PNG data is labelled "PNG" and JPEG data "JPEGB", two of the labels a Type-10 record uses.
    auto rec = RecordWith(10, encoded.toStdString(), "5", "4", std::string(format) == "PNG" ? "PNG" : "JPEGB");
    const QImage image = DecodeRecordImage(*rec);
    ASSERT_EQ(image.size(), QSize(5, 4)) << format;
    // The RGB32 source must come back as 24-bit RGB888.
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_NEAR(qGreen(image.pixel(2, 2)), 200, 4);
    EXPECT_FALSE(IsGrayImage(image));
  }
}

TEST(CorpusImages, EveryImageRecordOfTheSamplesDecodes) {
  struct Case {
    const char* file;
    int type;
    std::vector<QSize> sizes;
  };
  const Case cases[] = {
      {"type4-slaps.an2k", 4, {{1608, 1000}, {412, 1000}, {392, 1000}, {1572, 1000}}},
      {"type3.an2k", 3, {{402, 376}}},
      {"sign_raw.an2", 8, {{256, 64}}},
      {"valid1.10.an2", 17, {{201, 201}}},
      {"valid1.2.an2", 6, {{800, 800}}},
      {"face_jpb_DOM_GMT_DCS.an2", 10, {{768, 1024}}},
      // The WSQ frame header wins over HLL and VLL (1800 x 1000 there).
      {"valid1.8.an2", 14, {{1600, 976}, {1600, 976}, {1600, 800}}},
      {"type9-15.an2k", 15, {{900, 2500}, {2750, 2750}}},
      // Records with a text field 999 before the data.
      {"valid1.11.an2", 10, {{350, 526}}},
      {"valid1.11.an2", 14, {{1600, 976}}},
      {"valid1.11.an2", 15, {{1600, 976}}},
      {"valid1.11.an2", 16, {{390, 480}}},
      // Labels the data contradicts: TIFF files, a Type-7 laid out like
      // Type-4, pen vectors.
      {"type_5_wvu.an2", 5, std::vector<QSize>(10, {400, 375})},
      {"valid1.9.an2", 7, {{2000, 2000}}},
      {"sign_vec.an2", 8, {{2059, 2059}}},
  };
  // Each file is read and all its bitmaps created before the first sizes.size() records of the
  // type are checked in order. ASSERT_GE keeps the indexing inside the list.
  for (const Case& c : cases) {
    Captured captured;
    ReadCorpus(c.file);
    const RecordList& list = NistType(c.type)->list;
    ASSERT_GE(list.size(), c.sizes.size()) << c.file;
    for (size_t i = 0; i < c.sizes.size(); ++i)
      EXPECT_EQ(RecordImage(*list[i]).size(), c.sizes[i]) << c.file << " record " << i;
    // CreateAllRecordBitmaps must leave the type's bitmaps-created flag at 1.
    EXPECT_EQ(NistType(c.type)->hbitmapsCreated, 1);
  }
}

TEST(CorpusImages, TiffWrappedFaxRecordsShowBlackRidgesOnWhite) {
  ReadCorpus("type_6_wvu.an2");
  const RecordList& list = list_type6_high_resolution_binary_fingerprint_image;
  // The sample holds 14 Type-6 records.
  ASSERT_EQ(list.size(), 14u);
  for (const auto& rec : list) {
    const QImage image = RecordImage(*rec);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), NistTextToIntDef(rec->HLL, 0));
    EXPECT_EQ(image.height(), NistTextToIntDef(rec->VLL, 0));
    long black = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) black += GrayAt(image, x, y) == 0;
    // The share of pure black pixels must lie between 2% and 60%. Ridges on a white ground land in
    // that band; an inverted picture would be mostly black and exceed it.
    const double share = static_cast<double>(black) / (image.width() * image.height());
    EXPECT_GT(share, 0.02);
    EXPECT_LT(share, 0.6);
  }
}

TEST(CorpusImages, WsqMatchesTheReferenceDecoding) {
  std::ifstream in(CorpusPath("sample.wsq"), std::ios::binary);
  // HLL and VLL are 0, so the size can only come from the WSQ stream's own header.
  auto rec = RecordWith(4, std::string(std::istreambuf_iterator<char>(in), {}), "0", "0", "1");
  const QImage image = DecodeRecordImage(*rec);
  const QImage reference(QString::fromStdString(CorpusPath("sample-decoded.png")));
  ASSERT_EQ(image.size(), reference.size());
  int worst = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      worst = std::max(worst, std::abs(GrayAt(image, x, y) - qRed(reference.pixel(x, y))));
  // At most one gray level of difference from the reference picture is allowed anywhere.
  EXPECT_LE(worst, 1);
}

// Lossless JPEG is not readable by the platform codec: the dispatcher must
// send it to its own decoder (fixture written by an independent encoder).
TEST(Codecs, LosslessJpegRecordsDecode) {
  const std::string dir = std::string(VAZI_SOURCE_DIR) + "/tests/jpegl/data/";
  std::ifstream in(dir + "rgb8_sv1.ljpg", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(bytes.empty());
  const QImage source(QString::fromStdString(dir + "rgb8.ppm"));
  ASSERT_FALSE(source.isNull());
  // Types 10 and 14 label the data "JPEGL" and Type 7 uses code "3". Every pixel must match
  // exactly because the coding is lossless. HLL and VLL of 1 show that the size comes from the
  // stream.
  for (int type : {10, 14, 7}) {
    auto rec = RecordWith(type, bytes, "1", "1", type == 7 ? "3" : "JPEGL");
    const QImage image = DecodeRecordImage(*rec);
    ASSERT_EQ(image.size(), source.size()) << type;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixel(x, y), source.pixel(x, y)) << x << "," << y;
  }
}

// Gray pictures stay 8-bit, colour ones 24-bit, from every decoder.
TEST(Codecs, GrayAndColourFormats) {
  struct Case {
    const char* file;
    int type;
    QImage::Format format;
  };
  const Case cases[] = {
      {"type4-slaps.an2k", 4, QImage::Format_Grayscale8},         // WSQ
      {"type9-15.an2k", 15, QImage::Format_Grayscale8},           // WSQ, JPEG 2000
      {"type_6_wvu.an2", 6, QImage::Format_Grayscale8},           // TIFF fax
      {"valid1.10.an2", 17, QImage::Format_RGB888},               // uncompressed RGB
      {"face_jpb_DOM_GMT_DCS.an2", 10, QImage::Format_RGB888},    // colour JPEG
      {"sign_vec.an2", 8, QImage::Format_Grayscale8},             // pen vectors
  };
  // Every record of the type is checked, not just the first.
  for (const Case& c : cases) {
    ReadCorpus(c.file);
    for (const auto& rec : NistType(c.type)->list) EXPECT_EQ(RecordImage(*rec).format(), c.format) << c.file;
  }
  // A gray PNG must keep the 8-bit gray format through the PNG path too.
  QImage gray(7, 3, QImage::Format_Grayscale8);
  gray.fill(90);
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(gray.save(&out, "PNG"));
  auto rec = RecordWith(10, png.toStdString(), "7", "3", "PNG");
  const QImage image = DecodeRecordImage(*rec);
  EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(GrayAt(image, 6, 2), 90);
}

namespace {

// One pass's results and message texts, both in the order the callback received them.
struct PassOutcome {
  std::vector<RecordImageResult> results;
  std::vector<std::string> reported;  // through the engine's sinks, in order
};

// The message texts are copied before r is moved into results; the other order would read a
// moved-from vector. Comparing two passes this way requires callbacks in the same order whatever
// the number of workers.
PassOutcome RunPass(int workers) {
  PassOutcome o;
  DecodeAllRecordImages(PictureRecordsOf(nist_current), workers, [&](RecordImageResult& r) {
    for (const NistMessage& m : r.messages) o.reported.push_back(m.text);
    o.results.push_back(std::move(r));
  });
  return o;
}

// Names ending ".xml" need XML support. Without it this returns false, and the caller skips the
// file without reporting a failure.
bool ReadAny(const std::string& name) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) {
#if VAZI_HAVE_XML
    std::string error;
    return ReadXMLnistFileFromPath(CorpusPath(name.c_str()), error) == 1;
#else
    return false;
#endif
  }
  return ReadBinaryNistFile(CorpusPath(name.c_str())) == 1;
}

}  // namespace

// Every sample: the pass on three workers gives what the serial pass gives,
// bitmaps, messages and their order, and every value a later step reads.
TEST(Passes, ParallelEqualsSerialOnEveryCorpusFile) {
  const char* const files[] = {
      "All-Supported-Records-test-comp.xml", "face_jpb_DOM_GMT_DCS.an2", "sign_raw.an2", "sign_vec.an2",
      "type3.an2k", "type4-slaps.an2k", "type9-13.an2k", "type9-15.an2k", "type9-efs.an2k", "type9.an2k",
      "type_3_wvu.an2", "type_5_wvu.an2", "type_6_wvu.an2", "valid1.1.an2", "valid1.10.an2", "valid1.11.an2",
      "valid1.13.an2", "valid1.14.an2", "valid1.15.an2", "valid1.16.an2", "valid1.2.an2", "valid1.3.an2",
      "valid1.4.an2", "valid1.5.an2", "valid1.6.an2", "valid1.7.an2", "valid1.8.an2", "valid1.9.an2"};
  // The collector swallows presented messages and the empty notice sink drops notices, so only the
  // callbacks' messages are compared.
  Captured quiet;
  SetNISTNoticeSink([](const std::string&) {});
  for (const char* file : files) {
    SCOPED_TRACE(file);
    // An unreadable file counts as a failure only in builds with XML support; otherwise only XML
    // samples are expected to fail.
    if (!ReadAny(file)) {
#if VAZI_HAVE_XML
      ADD_FAILURE() << "unreadable";
#endif
      continue;
    }
    // Both passes run on the same loaded transaction, serial first.
    const PassOutcome serial = RunPass(1);
    const PassOutcome parallel = RunPass(3);
    EXPECT_EQ(serial.reported, parallel.reported);
    ASSERT_EQ(serial.results.size(), parallel.results.size());
    for (size_t i = 0; i < serial.results.size(); ++i) {
      const RecordImageResult &a = serial.results[i], &b = parallel.results[i];
      // Besides the bitmap, every other field a later step reads must match: the record, its
      // index, how it was decoded, content, ppi and Type-4 layout.
      EXPECT_EQ(a.record, b.record);
      EXPECT_EQ(a.index, b.index);
      EXPECT_TRUE(a.image == b.image) << "record " << i;
      EXPECT_EQ(a.decodedAs, b.decodedAs);
      EXPECT_EQ(a.content, b.content);
      EXPECT_EQ(a.ppi, b.ppi);
      EXPECT_EQ(a.type4Layout, b.type4Layout);
    }
  }
  SetNISTNoticeSink(nullptr);
}

// The customary entries: bitmaps stored, messages through the sinks in record
// order, and the named globals as the last decode left them.
TEST(Passes, CustomaryEntriesReportInRecordOrder) {
  std::vector<std::string> notices;
  SetNISTNoticeSink([&](const std::string& m) { notices.push_back(m); });
  ASSERT_EQ(ReadBinaryNistFile(CorpusPath("type_5_wvu.an2")), 1);
  CreateAllRecordBitmaps(4);
  // Fourteen notices, the i-th starting "Type-5 record #i (", prove they arrive in record order.
  ASSERT_EQ(notices.size(), 14u);
  for (size_t i = 0; i < notices.size(); ++i)
    EXPECT_EQ(notices[i].rfind("Type-5 record #" + std::to_string(i) + " (", 0), 0u) << notices[i];
  const RecordList& list = list_type5_low_resolution_binary_fingerprint_image;
  EXPECT_EQ(t5_hbitmaps_created, 1);
  // The named globals keep the last record's decode: its bitmap and its 200 x 388 size.
  EXPECT_TRUE(pOriginalSizeBitmap == RecordImage(*list.back()));
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 388);
  EXPECT_EQ(image_compression_code, kImageGroup4);  // decoded as the TIFF fax it is

  // One type's pass on one worker stores the very same bitmaps.
  std::vector<QImage> before;
  // Snapshot of the stored bitmaps, so the single-type pass below can be compared image by image.
  for (const auto& rec : list) before.push_back(RecordImage(*rec));
  notices.clear();
  // Re-decoding type 5 with argument 1 must report 14 notices again and store images equal to the
  // snapshot.
  CreateHBITMAPsForType(5, 1);
  EXPECT_EQ(notices.size(), 14u);
  for (size_t i = 0; i < list.size(); ++i) EXPECT_TRUE(RecordImage(*list[i]) == before[i]) << i;
  SetNISTNoticeSink(nullptr);
}
