// What data is by its first bytes, what the label says, and the one rule for
// which records have a picture.
#include <gtest/gtest.h>

#include "image_content.h"
#include "imaging_test_support.h"
#include "transaction_builder.h"

using namespace imaging_test;

namespace {

// Checks four things. The first is how raw bytes are classified by their leading signature. The
// second is how a record's compression label text becomes a numeric code, depending on record
// type. The third is how a pixel layout is inferred from a byte count and dimensions. The fourth
// is which records count as having a picture. RecordWith and Detect are thin wrappers, so each
// table-driven test reads as rows of inputs and expected answers. The last test loads sample
// transactions and checks that CheckCompressionLabel combines the label, the detected content and
// the raw layout into one mismatch verdict.
std::unique_ptr<NistRecord> RecordWith(int type, std::string bytes, const char* compression, const char* hll = "1",
                                       const char* vll = "1") {
  // The hll and vll arguments default to "1", so callers that only vary type, bytes and
  // compression text need not pass them.
  return ImageRecord(type, std::move(bytes), compression, hll, vll);
}

ImageContent Detect(const std::string& bytes) { return DetectImageContent(bytes); }

}  // namespace

TEST(Content, SignaturesOfRealFiles) {
  // The lossless JPEG comes from the source tree rather than the corpus. It is kept in a variable
  // because DescribeImageContent is checked on it again below.
  const std::string lossless = ReadFile(std::string(VAZI_SOURCE_DIR) + "/tests/jpegl/data/g8_sv1.ljpg");
  // The TIFF is built in memory from a two-by-three grid of bits with Group 4 compression, and it
  // is also reused below.
  const std::string tiffG4 = BilevelTiff({{1, 0, 1}, {0, 1, 0}}, COMPRESSION_CCITTFAX4);
  struct Case {
    std::string bytes;
    ImageContent content;
    const char* extension;
  };
  // Every unrecognised row expects ".bin", so the extension lookup must fall back for kNone. Both
  // JPEG kinds share ".jpg", and both TIFF byte orders share ".tif".
  const Case cases[] = {
      {ReadFile(CorpusPath("img.wsq")), ImageContent::kWsq, ".wsq"},
      {ReadFile(CorpusPath("sample.jpg")), ImageContent::kJpeg, ".jpg"},
      {lossless, ImageContent::kJpegLossless, ".jpg"},
      {ReadFile(CorpusPath("img.jp2")), ImageContent::kJp2, ".jp2"},
      {ReadFile(CorpusPath("sample-decoded.png")), ImageContent::kPng, ".png"},
      {tiffG4, ImageContent::kTiff, ".tif"},
      {std::string("\xFF\x4F\xFF\x51\x00\x2F", 6), ImageContent::kJ2kCodeStream, ".j2k"},
      {std::string("MM\x00\x2A\x00\x00\x00\x08", 8), ImageContent::kTiff, ".tif"},
      // Near misses: WSQ SOI without a marker after it, a truncated PNG
      // signature, TIFF bytes too short for a header, plain pixels.
      {std::string("\xFF\xA0\x12\x34", 4), ImageContent::kNone, ".bin"},
      {std::string("\x89PNG\r\n", 6), ImageContent::kNone, ".bin"},
      {std::string("II*\x00", 4), ImageContent::kNone, ".bin"},
      {std::string(100, '\x80'), ImageContent::kNone, ".bin"},
      {std::string(), ImageContent::kNone, ".bin"},
  };
  for (const Case& c : cases) {
    // The extension is taken from Detect's answer rather than from c.content, so a wrong detection
    // fails both checks. The streamed extension identifies the failing row.
    EXPECT_EQ(Detect(c.bytes), c.content) << c.extension;
    EXPECT_STREQ(ImageContentExtension(Detect(c.bytes)), c.extension);
  }
  // The description names the CCITT scheme, so DescribeImageContent must read into the TIFF
  // directory and not stop at the signature.
  EXPECT_EQ(DescribeImageContent(reinterpret_cast<const unsigned char*>(tiffG4.data()), tiffG4.size()),
            "a TIFF (CCITT G4) image");
  EXPECT_EQ(DescribeImageContent(reinterpret_cast<const unsigned char*>(lossless.data()), lossless.size()),
            "a lossless JPEG image");
}

TEST(Content, TiffCompressionFromTheFirstDirectory) {
  const Bits rows{{1, 0, 0, 1}, {0, 1, 1, 0}};
  // Two CCITT schemes, uncompressed and PackBits, so TiffCompressionOf must hand back the
  // directory's value as it is for each.
  for (int compression : {COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4, COMPRESSION_NONE, COMPRESSION_PACKBITS}) {
    const std::string tiff = BilevelTiff(rows, compression);
    // With the whole file the exact value comes back. Every shorter prefix, from zero bytes to one
    // short, must give either that value or 0, so 0 is the "no answer" result.
    EXPECT_EQ(TiffCompressionOf(reinterpret_cast<const unsigned char*>(tiff.data()), tiff.size()), compression);
    // Cut anywhere inside the directory: never read past the end, no answer.
    for (size_t n = 0; n < tiff.size(); ++n)
      EXPECT_TRUE(TiffCompressionOf(reinterpret_cast<const unsigned char*>(tiff.data()), n) == compression ||
                  TiffCompressionOf(reinterpret_cast<const unsigned char*>(tiff.data()), n) == 0);
  }
  // The Type-5 records of this sample hold CCITT G3 TIFF files.
  NistTransaction tx = ReadTransaction(ReadFile(CorpusPath("type_5_wvu.an2")));
  // The sample is expected to hold fourteen Type-5 records. Index 3 is then safe to read.
  ASSERT_EQ(tx.Type(5)->list.size(), 14u);
  const std::string_view data = tx.Type(5)->list[3]->ImageBytes();
  // The literal 3 is libtiff's COMPRESSION_CCITTFAX3.
  EXPECT_EQ(TiffCompressionOf(reinterpret_cast<const unsigned char*>(data.data()), data.size()), 3);
}

TEST(Labels, CompressionTextsToCodes) {
  struct Case {
    int type;
    const char* text;
    int code;
  };
  const Case cases[] = {
      {4, "1", 1},      {4, "x", -1},       {3, "0", 0},       {5, "0", 10},     {6, "1", 11},  {5, "2", 12},
      {5, "z", 9},      {8, "2", 12},       {8, "0", 10},      {7, "NONE", 0},   {7, "0", 0},   {7, "WSQ20", 1},
      {7, "3", 3},      {7, "JP2L", 5},     {7, "9", -1},      {10, "JPEG", 2},  {10, "JPEGB", 2},
      {10, "jpeg", -1}, {14, "WSQ", 1},     {15, "JP2L", 5},   {17, "PNG", 6},   {18, "WSQ", -1},
      {19, "WSQ20", 1}, {19, "JPEG", -1},   {20, "JPEGL", 3},  {99, "", -1},
  };
  for (const Case& c : cases) {
    // The data is the single byte "x", so the code can only come from the type and the label.
    auto rec = RecordWith(c.type, "x", c.text);
    EXPECT_EQ(ImageCompressionCodeOf(*rec), c.code) << c.type << " " << c.text;
  }
}

TEST(Labels, RawLayoutByLength) {
  struct Case {
    uint64_t length;
    int w, h;
    RawLayout preferred, expected;
  };
  const Case cases[] = {
      {256 * 64, 256, 64, RawLayout::kBits1, RawLayout::kGray8},
      {3 * 201 * 201, 201, 201, RawLayout::kGray8, RawLayout::kRgb24},
      {2 * 5, 12, 5, RawLayout::kGray8, RawLayout::kBits1},  // 12 pixels: two bytes a row
      {12 * 5, 12, 5, RawLayout::kNone, RawLayout::kGray8},
      // Width 1: one byte a row is gray or bits; the preference decides.
      {7, 1, 7, RawLayout::kBits1, RawLayout::kBits1},
      {7, 1, 7, RawLayout::kGray8, RawLayout::kGray8},
      {80000, 800, 800, RawLayout::kBits1, RawLayout::kBits1},
      {262144, 800, 800, RawLayout::kBits1, RawLayout::kNone},
      {0, 0, 0, RawLayout::kNone, RawLayout::kNone},
      {100, 0, 100, RawLayout::kGray8, RawLayout::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RawLayoutByLength(c.length, c.w, c.h, c.preferred), c.expected) << c.length << " " << c.w << "x" << c.h;
}

// One rule for the viewer, every command and the checker.
TEST(Labels, WhichRecordsHavePictures) {
  struct Case {
    int type;
    std::string bytes;
    const char* cga;
    bool picture;
  };
  const Case cases[] = {
      {4, "x", "1", true},     {5, "x", "0", true},   {7, "x", "247", true}, {8, "x", "2", true},
      {10, "x", "JPEGB", true}, {17, "x", "NONE", true}, {14, "x", "zzz", true}, {22, "x", "PNG", true},
      {4, "", "1", false},      // no data
      {9, "x", "", false},      {11, "x", "", false},  {11, "x", "WSQ", false}, {12, "x", "PNG", false},
      {2, "x", "", false},      {99, "x", "", false},  {99, "x", "JPEGB", true}, {18, "x", "", false},
      {98, "x", "", false},     {21, "x", "PNG", true},
  };
  for (const Case& c : cases) {
    // The cga text goes in as the compression argument, which is what RecordHasPicture reads for
    // the type-99 rows.
    auto rec = RecordWith(c.type, c.bytes, c.cga);
    EXPECT_EQ(RecordHasPicture(*rec), c.picture) << c.type << " " << c.cga;
  }
}

TEST(Labels, LabelAgainstContentOnSamples) {
  struct Case {
    const char* file;
    int type;
    size_t index;
    int label;
    ImageContent content;
    RawLayout raw;
    bool mismatch;
  };
  const Case cases[] = {
      {"type_5_wvu.an2", 5, 3, kImageBinary, ImageContent::kTiff, RawLayout::kNone, true},
      // A TIFF under the Group 4 label agrees only when it holds Group 4 data.
      {"type_6_wvu.an2", 6, 0, kImageGroup4, ImageContent::kTiff, RawLayout::kNone, true},
      {"sign_raw.an2", 8, 0, kImageBinary, ImageContent::kNone, RawLayout::kGray8, true},
      {"valid1.10.an2", 17, 0, kImageGray, ImageContent::kNone, RawLayout::kRgb24, false},
      {"type_3_wvu.an2", 3, 0, kImageGray, ImageContent::kNone, RawLayout::kGray8, false},
      {"type4-slaps.an2k", 4, 2, kImageWsq, ImageContent::kWsq, RawLayout::kNone, false},
      {"type9-15.an2k", 15, 1, kImageJpeg2000Lossless, ImageContent::kJp2, RawLayout::kNone, false},
      // Labelled binary, 800 x 800; its 262144 bytes fit no layout.
      {"valid1.2.an2", 6, 0, kImageBinary, ImageContent::kNone, RawLayout::kNone, false},
  };
  for (const Case& c : cases) {
    NistTransaction tx = ReadTransaction(ReadFile(CorpusPath(c.file)));
    // The assertion stops the row before list[c.index] could run past the list.
    ASSERT_GT(tx.Type(c.type)->list.size(), c.index) << c.file;
    const CompressionLabelCheck check = CheckCompressionLabel(*tx.Type(c.type)->list[c.index]);
    // Every chosen record must have a picture; the remaining fields are compared only under that
    // premise.
    EXPECT_TRUE(check.hasPicture) << c.file;
    EXPECT_EQ(check.labelCode, c.label) << c.file;
    EXPECT_EQ(check.content, c.content) << c.file;
    EXPECT_EQ(check.rawLayout, c.raw) << c.file;
    EXPECT_EQ(check.mismatch, c.mismatch) << c.file;
  }
}
