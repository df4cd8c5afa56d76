// The image checks on the sample corpus, with the viewer's decode: the probe
// that decodes and the probe that takes the open's bitmaps agree.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <fstream>
#include <iterator>

#include "image_dispatcher.h"
#include "image_probe.h"
#include "nist_check.h"
#include "nist_engine.h"
#include "xml/nist_xml.h"

using namespace nist_check;

namespace {

bool IsImageCode(const std::string& code) {
  return code == "IMAGE_UNDECODABLE" || code == "GEOMETRY_MISMATCH" || code == "COMPRESSION_MISMATCH";
}

struct ImageCase {
  const char* file;
  std::vector<std::string> findings;  // "CODE type #index field", the image codes only
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.file; }

std::vector<std::string> Repeat(const std::string& pattern, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string line = pattern;
    line.replace(line.find("%"), 1, std::to_string(i));
    out.push_back(line);
  }
  return out;
}

std::vector<ImageCase> Cases() {
  std::vector<ImageCase> cases = {
      {"valid1.8.an2",
       {"GEOMETRY_MISMATCH 14 #0 14.006", "GEOMETRY_MISMATCH 14 #0 14.007", "GEOMETRY_MISMATCH 14 #1 14.006",
        "GEOMETRY_MISMATCH 14 #1 14.007", "GEOMETRY_MISMATCH 14 #2 14.006", "GEOMETRY_MISMATCH 14 #2 14.007"}},
      {"type_5_wvu.an2", Repeat("COMPRESSION_MISMATCH 5 #% 5.008", 14)},
      // Labelled Group 4; each holds a TIFF file of CCITT Group 3 data.
      {"type_6_wvu.an2", Repeat("COMPRESSION_MISMATCH 6 #% 6.008", 14)},
      // 800 x 800 binary pixels take 80000 bytes; the record holds 262144.
      {"valid1.2.an2", {"GEOMETRY_MISMATCH 6 #0 "}},
      // Its Type-7 header is laid out like a Type-4 one: the picture comes from
      // that reading (2000 x 2000), the fields as read say 2000 x 598.
      {"valid1.9.an2", {"GEOMETRY_MISMATCH 7 #0 7.008"}},
      // One byte per pixel where the signature's representation says one bit.
      {"sign_raw.an2", {"GEOMETRY_MISMATCH 8 #0 "}},
      // Its images are 114-byte placeholders, in every record read from it.
      {"All-Supported-Records-test-comp.xml",
       {"GEOMETRY_MISMATCH 3 #0 ", "IMAGE_UNDECODABLE 4 #0 ", "IMAGE_UNDECODABLE 5 #0 ", "IMAGE_UNDECODABLE 6 #0 ",
        "IMAGE_UNDECODABLE 8 #0 ", "IMAGE_UNDECODABLE 10 #0 10.999", "IMAGE_UNDECODABLE 10 #1 10.999",
        "IMAGE_UNDECODABLE 13 #0 13.999", "IMAGE_UNDECODABLE 13 #1 13.999", "IMAGE_UNDECODABLE 13 #2 13.999",
        "IMAGE_UNDECODABLE 14 #0 14.999", "IMAGE_UNDECODABLE 14 #1 14.999", "IMAGE_UNDECODABLE 14 #2 14.999",
        "IMAGE_UNDECODABLE 15 #0 15.999", "IMAGE_UNDECODABLE 16 #0 16.999", "IMAGE_UNDECODABLE 17 #0 17.999"}},
  };
  // Every other sample decodes as its fields say.
  for (const char* file : {"face_jpb_DOM_GMT_DCS.an2", "sign_vec.an2", "type3.an2k", "type4-slaps.an2k",
                           "type9-13.an2k", "type9-15.an2k", "type_3_wvu.an2", "valid1.1.an2",
                           "valid1.3.an2", "valid1.4.an2", "valid1.5.an2", "valid1.6.an2", "valid1.7.an2",
                           "valid1.10.an2", "valid1.11.an2", "valid1.13.an2", "valid1.14.an2",
                           "valid1.16.an2"})
    cases.push_back({file, {}});
  return cases;
}

std::vector<std::string> ImageFindings(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings)
    if (IsImageCode(f.code))
      out.push_back(f.code + " " + std::to_string(*f.type) + " #" + std::to_string(*f.index) + " " + f.FieldText());
  return out;
}

class ImageChecks : public ::testing::TestWithParam<ImageCase> {
 protected:
  static void SetUpTestSuite() { nist_error_handler = 0; }
};

TEST_P(ImageChecks, BothProbesGiveTheSampleItsFindings) {
  const ImageCase& c = GetParam();
  std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + c.file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) GTEST_SKIP() << "sample missing: " << c.file;
  const bool xml = std::string(c.file).ends_with(".xml");
  NistTransaction tx;
  if (xml) {
    std::string error;
    ASSERT_TRUE(NistReadXmlDocument(bytes.data(), bytes.size(), NistLimits{}, tx, error));
  } else {
    tx = NistReadTraditional(std::make_shared<const std::string>(bytes), NistLimits{});
  }
  CheckInput input;
  input.transaction = &tx;
  input.encoding = xml ? Encoding::kXml : Encoding::kTraditional;
  const ImageProbe decoding = DecodingImageProbe();
  input.images = &decoding;
  EXPECT_EQ(ImageFindings(CheckTransaction(input)), c.findings);
  // After an open's image passes the bitmaps carry the same answers.
  for (RecordTypeState& s : tx.types)
    for (auto& rec : s.list) SetRecordImage(*rec, DecodeRecordImage(*rec));
  const ImageProbe bitmaps = BitmapImageProbe();
  input.images = &bitmaps;
  EXPECT_EQ(ImageFindings(CheckTransaction(input)), c.findings);
}

INSTANTIATE_TEST_SUITE_P(Samples, ImageChecks, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// The checker's words for the data are the shared content module's.
TEST(ImageData, KnownByItsFirstBytes) {
  EXPECT_EQ(DescribeImageData(std::string("\xFF\xA0\xFF\xA8", 4)), "a WSQ image");
  EXPECT_EQ(DescribeImageData(std::string("\xFF\xD8\xFF\xC3\x00\x0B", 6)), "a lossless JPEG image");
  EXPECT_EQ(DescribeImageData(std::string("\xFF\xD8\xFF\xE0\x00\x04xx\xFF\xC0", 10)), "a JPEG image");
  EXPECT_EQ(DescribeImageData(std::string("\x00\x00\x00\x0CjP  \r\n\x87\n", 12)), "a JPEG 2000 image");
  EXPECT_EQ(DescribeImageData(std::string("\xFF\x4F\xFF\x51", 4)), "a JPEG 2000 code stream");
  EXPECT_EQ(DescribeImageData("\x89PNG\r\n\x1A\n"), "a PNG image");
  EXPECT_EQ(DescribeImageData(std::string("II*\0\x08\0\0\0", 8)), "a TIFF image");
  EXPECT_EQ(DescribeImageData(std::string("\xFF\xD8", 2)), "");  // too short to tell
  EXPECT_EQ(DescribeImageData(""), "");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
