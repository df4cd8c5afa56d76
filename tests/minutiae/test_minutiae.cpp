// The minutiae model: each coding read from small records with known values,
// the codings checked against each other on one print, and the samples.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "minutiae.h"
#include "nist_engine.h"
#include "transaction_builder.h"
#if VAZI_HAVE_XML
#include "xml/nist_xml.h"
#endif

using namespace tb;
using minutiae::Coding;
using minutiae::Kind;

namespace {

// Wraps the bytes in a shared immutable string, the form NistReadTraditional takes, and reads them
// with the engine's limits, so each test works from an in-memory transaction.
NistTransaction ReadBytes(const std::string& bytes) {
  return NistReadTraditional(std::make_shared<const std::string>(bytes), NIST_Engine_Limits());
}

// Reads a sample from VAZI_CORPUS_DIR whole, in binary mode; when the file cannot be opened
// nothing is inserted and the result is an empty string, which REQUIRE_SAMPLE turns into a skip.
std::string Slurp(const std::string& name) {
  std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Skips the current test rather than failing it when a sample is absent or empty; it expands to a
// bare if, so it is written as a statement of its own followed by a semicolon.
#define REQUIRE_SAMPLE(bytes, name) \
  if ((bytes).empty()) GTEST_SKIP() << "sample missing: " << name

// The i-th Type-9 record of the transaction; at() throws std::out_of_range when there are fewer.
const NistRecord& Type9(const NistTransaction& tx, size_t i = 0) { return *tx.Type(9)->list.at(i); }

// Smallest angle between two directions in degrees, so 359 and 1 are 2 apart: fabs gives 358, fmod
// keeps 358, and min(358, 2) is 2. Differences beyond 360 wrap through the fmod first.
double AngleGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// One print, as pixels of a 400x500 image at 20 pixels per millimetre
// (top-left origin, theta counter-clockwise on screen).
struct Truth {
  // Expected position in image pixels and theta in degrees, the common frame that every coding
  // must reach once placed on the image.
  double x, y, theta;
  Kind kind;
};
// The three minutiae each coding in kFourCodings must yield, compared index by index, so their
// order in every field matters.
const Truth kPrint[] = {{100, 150, 30, Kind::kRidgeEnding},
                        {240, 60, 176, Kind::kBifurcation},
                        {321, 437, 290, Kind::kRidgeEnding}};
// Core and delta are compared by position only; their theta and kind are not checked.
const Truth kCore{200, 250, 0, Kind::kUndetermined};
// Worked through the standard coding, whose y counts up from the bottom of the 25 mm image: field
// 8 "10001250" gives (10.00 mm, 25 - 12.50 mm), which is (200, 250) at 20 px/mm, and field 9
// "04000500" gives (4.00 mm, 25 - 5.00 mm), which is (80, 400). Fields 21/22, 139/140 and 320/321
// reach the same two points in their own frames; for EFS, 900 + 100 and 1050 + 200 give 10.00 mm
// and 12.50 mm.
const Truth kDelta{80, 400, 0, Kind::kUndetermined};

// The same print coded by hand in the four codings: standard in 0.01 mm from
// the bottom-left; IAFIS in 0.01 mm from the top-left with theta turned by
// 180; INCITS in pixels with theta in 2-degree units; EFS in 0.01 mm from a
// region of interest whose corner lies at (1.00 mm, 2.00 mm).
const Fields kFourCodings = {
    {2, "05"}, {3, "0"}, {4, "S"}, {5, "TEST"}, {6, "1"}, {7, "T"},
    {8, "10001250"}, {9, "04000500"}, {10, "3"}, {11, "0"},
    {12, "1" + US + "05001750030" + US + "0" + US + "A" + RS + "2" + US + "12002200176" + US + "0" + US + "B" + RS +
             "3" + US + "16050315290" + US + "0" + US + "A"},
    {21, "10001250"},
    {22, "04002000"},
    {23, "1" + US + "05000750210" + US + "0" + US + "A" + RS + "2" + US + "12000300356" + US + "0" + US + "B" + RS +
             "3" + US + "16052185110" + US + "0" + US + "A"},
    {128, "400"}, {129, "500"}, {130, "2"}, {131, "200"}, {132, "200"},
    {137, "1" + US + "100" + US + "150" + US + "15" + US + "1" + US + "60" + RS + "2" + US + "240" + US + "60" + US +
              "88" + US + "2" + US + "60" + RS + "3" + US + "321" + US + "437" + US + "145" + US + "1" + US + "60"},
    {139, "200" + US + "250"},
    {140, "80" + US + "400"},
    {300, "1800" + US + "2300" + US + "100" + US + "200"},
    {320, "900" + US + "1050"},
    {321, "300" + US + "1800"},
    {331, "400" + US + "550" + US + "30" + US + "E" + RS + "1100" + US + "100" + US + "176" + US + "B" + RS + "1505" +
              US + "1985" + US + "290" + US + "E"},
};

// The Type-1 lists the Type-9 under IDC 05 and the Type-13 under imageIdc. The Type-13 is a
// 400x500 image of 0x80 bytes, and its field 8 value 2 with 200 in fields 9 and 10 gives the 20
// px/mm the first test checks. First minutia traced: standard 0500/1750/030 gives x = 5.00 mm =
// 100 and y = 25 - 17.50 = 7.50 mm = 150. IAFIS 0500/0750/210 gives the same point with 210 - 180
// = 30. INCITS theta 15 counts twice, giving 30.
std::string FourCodingsTransaction(const std::string& imageIdc = "5") {
  return Type1({{9, "05"}, {13, imageIdc}}, {{11, "19.69"}, {12, "19.69"}}) + Tagged(9, kFourCodings) +
         Tagged(13, {{2, imageIdc}, {6, "400"}, {7, "500"}, {8, "2"}, {9, "200"}, {10, "200"}, {11, "NONE"},
                     {999, std::string(400 * 500, '\x80')}});
}

// Positions may be off by up to one pixel, which absorbs rounding after a change of unit; the
// label tells which kind of point failed.
void ExpectNear(const Truth& t, double x, double y, const char* what) {
  EXPECT_NEAR(x, t.x, 1.0) << what;
  EXPECT_NEAR(y, t.y, 1.0) << what;
}

}  // namespace

// ---------------------------------------------------------------------------
// One print, four codings

TEST(MinutiaeCodings, FourCodingsOfOnePrintAgreeOnceConverted) {
  const NistTransaction tx = ReadBytes(FourCodingsTransaction());
  // The streamed text after EXPECT or ASSERT is only evaluated when the check fails, so front() is
  // only taken on a list known to be non-empty; the same holds for every notices.front() below.
  ASSERT_TRUE(tx.messages.empty()) << tx.messages.front().text;
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
  EXPECT_TRUE(m.notices.empty()) << m.notices.front();
  ASSERT_TRUE(m.image);
  EXPECT_EQ(m.image->type, 13);
  EXPECT_DOUBLE_EQ(m.image->ppmmX, 20.0);
  // All four codings are read from the one record. The standard one is chosen because field 4 is
  // S, as the FormatRule cases below show.
  ASSERT_EQ(m.codings.size(), 4u);
  ASSERT_NE(m.Chosen(), nullptr);
  EXPECT_EQ(m.Chosen()->coding, Coding::kStandard);
  // After placement, each coding must land on the same pixels within one pixel and the same
  // direction within two degrees. That tolerance covers the 2-degree steps of the INCITS theta.
  for (const minutiae::CodingData& c : m.codings) {
    SCOPED_TRACE(minutiae::CodingName(c.coding));
    EXPECT_TRUE(c.placed);
    ASSERT_EQ(c.points.size(), std::size(kPrint));
    for (size_t i = 0; i < std::size(kPrint); ++i) {
      ExpectNear(kPrint[i], c.points[i].x, c.points[i].y, "minutia");
      EXPECT_LE(AngleGap(c.points[i].theta, kPrint[i].theta), 2.0) << c.points[i].theta;
      EXPECT_EQ(c.points[i].kind, kPrint[i].kind);
    }
    ASSERT_EQ(c.cores.size(), 1u);
    ASSERT_EQ(c.deltas.size(), 1u);
    ExpectNear(kCore, c.cores[0].x, c.cores[0].y, "core");
    ExpectNear(kDelta, c.deltas[0].x, c.deltas[0].y, "delta");
  }
}

// Without an image nothing is placed, and positions stay in each coding's native units and frame.
// Theta is still brought to the common convention: the IAFIS 210 reads back as 30, and the INCITS
// 88 in 2-degree units reads as 176.
TEST(MinutiaeCodings, WithoutImageTheValuesStayNative) {
  // The image's IDC differs: nothing to place on.
  const NistTransaction tx = ReadBytes(FourCodingsTransaction("6"));
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
  EXPECT_FALSE(m.image);
  EXPECT_EQ(minutiae::NoImageText(Type9(tx)), "No image record with IDC 05 in this transaction");
  const minutiae::CodingData* standard = m.Find(Coding::kStandard);
  ASSERT_NE(standard, nullptr);
  EXPECT_FALSE(standard->placed);
  // 500 and 1750 are the raw 0.01 mm numbers of the first standard minutia, with y still counted
  // from the bottom.
  EXPECT_EQ(standard->points[0].x, 500);
  EXPECT_EQ(standard->points[0].y, 1750);
  EXPECT_EQ(standard->points[0].theta, 30);
  const minutiae::CodingData* iafis = m.Find(Coding::kIafis);
  EXPECT_EQ(iafis->points[0].nativeTheta, 210);
  EXPECT_EQ(iafis->points[0].theta, 30);
  EXPECT_EQ(m.Find(Coding::kIncits378)->points[1].theta, 176);
}

// Field 130 "1" with 254 in fields 131 and 132 is the 10 px/mm of the comment (254 / 25.4). The
// Type-14 field 8 "2" with 200 is 20 px/mm, so the INCITS (50, 75) doubles to (100, 150). Kind 2
// reads as a bifurcation, and index 7 and quality 40 pass through unchanged.
TEST(MinutiaeCodings, IncitsPixelsRescaledToTheImageResolution) {
  // The INCITS block coded at 10 px/mm, the image at 20: positions double.
  Fields f = {{2, "1"}, {4, "U"}, {130, "1"}, {131, "254"}, {132, "254"},
              {137, "7" + US + "50" + US + "75" + US + "0" + US + "2" + US + "40"}};
  const NistTransaction tx =
      ReadBytes(Type1({{9, "1"}, {14, "1"}}) + Tagged(9, f) +
                Tagged(14, {{2, "1"}, {6, "400"}, {7, "500"}, {8, "2"}, {9, "200"}, {10, "200"}, {11, "NONE"},
                            {999, std::string(400 * 500, '\0')}}));
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
  ASSERT_NE(m.Chosen(), nullptr);
  EXPECT_EQ(m.Chosen()->coding, Coding::kIncits378);
  const minutiae::Minutia& p = m.Chosen()->points.at(0);
  EXPECT_EQ(p.index, 7);
  EXPECT_NEAR(p.x, 100, 1e-9);
  EXPECT_NEAR(p.y, 150, 1e-9);
  EXPECT_EQ(p.kind, Kind::kBifurcation);
  EXPECT_EQ(p.quality, 40);
}

// ---------------------------------------------------------------------------
// Choice of coding, association, resolution

TEST(MinutiaeChoice, FormatRule) {
  // Each case gives the Type-9 fields, how many codings they should yield and which coding is
  // chosen. Under S, 9.012 wins. Under U, IAFIS beats INCITS and INCITS beats EFS; 9.012 gives way
  // to INCITS but is still chosen when it is alone.
  struct Case {
    const char* name;
    Fields fields;
    int codings;
    Coding chosen;
  };
  const std::string std12 = "1" + US + "01000100000" + US + "0" + US + "A";
  const std::string efs = "10" + US + "20" + US + "30" + US + "E";
  const std::string incits = "1" + US + "10" + US + "20" + US + "30" + US + "1" + US + "50";
  const Case cases[] = {
      {"standard under S", {{2, "1"}, {4, "S"}, {12, std12}, {137, incits}}, 2, Coding::kStandard},
      {"9.012 under U gives way", {{2, "1"}, {4, "U"}, {12, std12}, {137, incits}}, 2, Coding::kIncits378},
      {"IAFIS before INCITS", {{2, "1"}, {4, "U"}, {23, std12}, {137, incits}}, 2, Coding::kIafis},
      {"INCITS before EFS", {{2, "1"}, {4, "U"}, {331, efs}, {137, incits}}, 2, Coding::kIncits378},
      {"EFS alone", {{2, "1"}, {4, "U"}, {331, efs}}, 1, Coding::kEfs},
      {"9.012 alone under U", {{2, "1"}, {4, "U"}, {12, std12}}, 1, Coding::kStandard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NistTransaction tx = ReadBytes(Type1({{9, "1"}}) + Tagged(9, c.fields));
    const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
    EXPECT_EQ(static_cast<int>(m.codings.size()), c.codings);
    ASSERT_NE(m.Chosen(), nullptr);
    EXPECT_EQ(m.Chosen()->coding, c.chosen);
  }
  // A record with no minutiae field yields no coding at all, so Chosen() returns nullptr rather
  // than an empty coding; every caller has to test for that.
  const NistTransaction none = ReadBytes(Type1({{9, "1"}}) + Tagged(9, {{2, "1"}, {4, "U"}}));
  EXPECT_EQ(minutiae::ReadRecordMinutiae(none, Type9(none)).Chosen(), nullptr);
}

TEST(MinutiaeChoice, AssociatedImageByIntegerIdcInTypeOrder) {
  // IDC "03" matches "3"; Type-4 comes before the Type-14 listed first; the
  // Type-4's resolution is the Type-1 NSR, or NTR when ISR is 1.
  const std::string bytes = Type1({{14, "3"}, {4, "3"}, {9, "03"}}, {{11, "19.69"}, {12, "10"}}) +
                            Tagged(14, {{2, "3"}, {6, "10"}, {7, "10"}, {8, "1"}, {9, "500"}, {10, "500"},
                                        {11, "NONE"}, {999, std::string(100, '\0')}}) +
                            Fingerprint(4, 3, std::string(600, '\0'), 30, 20, 0) +
                            Tagged(9, {{2, "03"}, {4, "S"}, {12, "1" + US + "01000100090" + US + "0" + US + "A"}});
  NistTransaction tx = ReadBytes(bytes);
  // The transaction is non-const because this record's ISR and later its IDC are edited in place
  // between lookups, and FindAssociatedImage sees each edit.
  NistRecord& t4 = *tx.Type(4)->list[0];
  ASSERT_EQ(t4.ISR, "1");
  t4.ISR = "0";
  const auto image = minutiae::FindAssociatedImage(tx, Type9(tx));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->type, 4);
  EXPECT_EQ(image->index, 0);
  EXPECT_EQ(image->height, 20);
  EXPECT_DOUBLE_EQ(image->ppmmX, 19.69);
  // ReadMinutiae takes the image directly, with no lookup. The standard point 0100/0100 is 1.00 mm
  // each way, so x = 19.69 and y = 20 rows - 19.69 = 0.31 from the top.
  const minutiae::RecordMinutiae m = minutiae::ReadMinutiae(Type9(tx), &*image);
  EXPECT_NEAR(m.Chosen()->points[0].x, 19.69, 1e-9);
  EXPECT_NEAR(m.Chosen()->points[0].y, 20 - 19.69, 1e-9);

  // Seen from the images: the Type-4 carries the minutiae, the Type-14 none.
  EXPECT_EQ(minutiae::MinutiaeOnImage(tx, 4, 0).size(), 1u);
  EXPECT_TRUE(minutiae::MinutiaeOnImage(tx, 14, 0).empty());
  EXPECT_TRUE(minutiae::MinutiaeOnImage(tx, 4, 1).empty());

  t4.ISR = "1";
  EXPECT_DOUBLE_EQ(minutiae::FindAssociatedImage(tx, Type9(tx))->ppmmX, 10.0);
  // Type-14 SLC 1 is pixels per inch.
  t4.IDC = "4";
  const auto t14 = minutiae::FindAssociatedImage(tx, Type9(tx));
  ASSERT_TRUE(t14);
  EXPECT_EQ(t14->type, 14);
  EXPECT_NEAR(t14->ppmmX, 500 / 25.4, 1e-9);
}

// The Type-13 field 8 value "0" leaves the resolution unit unknown, so 500 ppi is assumed and
// reported in one notice. The point's 1.00 mm x then becomes 500 / 25.4 pixels.
TEST(MinutiaeChoice, UnknownResolutionAssumes500PpiWithANotice) {
  const NistTransaction tx = ReadBytes(Type1({{9, "1"}, {13, "1"}}) +
                                       Tagged(9, {{2, "1"}, {4, "S"}, {12, "1" + US + "01000100000"}}) +
                                       Tagged(13, {{2, "1"}, {6, "4"}, {7, "300"}, {8, "0"}, {9, "1"}, {10, "1"},
                                                   {11, "NONE"}, {999, std::string(1200, '\0')}}));
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
  // The assumed resolution still counts as placed, so drawing works on such images.
  ASSERT_TRUE(m.Chosen()->placed);
  EXPECT_NEAR(m.Chosen()->points[0].x, 500 / 25.4, 1e-9);
  ASSERT_EQ(m.notices.size(), 1u);
  EXPECT_NE(m.notices[0].find("500 pixels per inch assumed"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Hostile items

TEST(MinutiaeMalformed, BadItemsAreSkippedWithANotice) {
  // Each case puts one value into one field of a Type-9 whose field 4 is U. points is how many
  // minutiae must survive, and notice is a fragment the first notice must contain.
  struct Case {
    const char* name;
    int field;
    std::string value;
    size_t points;
    const char* notice;  // nullptr: none expected
  };
  // The 13-digit "1250125011231" is split four, four and three from the left into 1250, 1250 and
  // 112, with the rest ignored. By the same split, "0048602839048" gives theta 390, which the
  // range test rejects.
  const Case cases[] = {
      {"short position", 12, "1" + US + "0100010" + RS + "2" + US + "01000100000", 1, "not XXXXYYYYTTT"},
      {"letters in position", 12, "1" + US + "0100O100000", 0, "not XXXXYYYYTTT"},
      {"index not a number", 12, "x" + US + "01000100000", 0, "index is not a number"},
      {"unknown type kept as undetermined", 12, "1" + US + "01000100000" + US + "0" + US + "Q", 1, "unknown type"},
      {"bad ridge count kept", 12, "1" + US + "01000100000" + US + "0" + US + "A" + US + "5;2", 1, "ridge count"},
      {"longer position read as the table does", 12, "1" + US + "1250125011231" + US + "2" + US + "B", 1, nullptr},
      // Five-digit coordinates run into theta: caught by its range.
      {"theta above 360", 12, "1" + US + "0048602839048", 0, "theta is above 360"},
      {"360 read as 0", 12, "1" + US + "01000100360", 1, nullptr},
      {"INCITS theta in 2-degree units above 180", 137, "1" + US + "10" + US + "20" + US + "181", 0, "0 to 180"},
      {"EFS negative theta", 331, "1" + US + "2" + US + "-3", 0, "0 to 360"},
      {"trailing separator", 12, "1" + US + "01000100000" + RS, 1, nullptr},
      {"only separators", 12, RS + RS + US, 0, "skipped"},
      {"INCITS missing theta", 137, "1" + US + "10" + US + "20", 0, "not all numbers"},
      {"INCITS huge number", 137, "1" + US + "99999999999999" + US + "20" + US + "3", 0, "not all numbers"},
      {"EFS bad type", 331, "1" + US + "2" + US + "3" + US + "Z", 1, "unknown minutia type"},
      {"EFS empty items", 331, US + US + US, 0, "not all numbers"},
  };
  // With only one minutiae field present, that field's coding is the chosen one whatever its
  // number, so each case is judged on it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NistTransaction tx = ReadBytes(Type1({{9, "1"}}) + Tagged(9, {{2, "1"}, {4, "U"}, {c.field, c.value}}));
    const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
    ASSERT_NE(m.Chosen(), nullptr);
    EXPECT_EQ(m.Chosen()->points.size(), c.points);
    // Every notice starts with the record's identity, "Type-9 record IDC 1: "; rfind(prefix, 0) ==
    // 0 is a starts-with test.
    if (c.notice) {
      ASSERT_FALSE(m.notices.empty());
      EXPECT_NE(m.notices[0].find(c.notice), std::string::npos) << m.notices[0];
      EXPECT_EQ(m.notices[0].rfind("Type-9 record IDC 1: ", 0), 0u) << m.notices[0];
    } else {
      // Where no notice is expected, the item is either read as it stands or, like an empty
      // trailing item, passed over silently.
      EXPECT_TRUE(m.notices.empty()) << m.notices.front();
    }
  }
}

// Builds the Type-9 in memory and reads it with no image, bypassing the transaction reader. Three
// fields each overflow one cap: kMaxPoints + 5 standard items, one IAFIS minutia followed by 200
// ridge-count pairs, and 50 EFS items with a letter for a coordinate, which flood the notices.
TEST(MinutiaeMalformed, CountsAndNoticesAreCapped) {
  NistRecord rec(9);
  rec.IDC = "1";
  rec.fieldGrid = FieldGrid(999, nullptr);
  std::string many, bad;
  for (int i = 0; i < minutiae::kMaxPoints + 5; ++i) many += "1" + US + "01000100000" + RS;
  for (int i = 0; i < 50; ++i) bad += "1" + US + "x" + RS;
  std::string rcs = "1" + US + "01000100000" + US + "0" + US + "A";
  for (int i = 0; i < 200; ++i) rcs += US + "1,1";
  rec.fieldGrid.SetValue(12, many);
  rec.fieldGrid.SetValue(23, rcs);
  rec.fieldGrid.SetValue(331, bad);
  const minutiae::RecordMinutiae m = minutiae::ReadMinutiae(rec, nullptr);
  EXPECT_EQ(m.Find(Coding::kStandard)->points.size(), static_cast<size_t>(minutiae::kMaxPoints));
  EXPECT_EQ(m.Find(Coding::kIafis)->points[0].ridgeCounts.size(), static_cast<size_t>(minutiae::kMaxRidgeCounts));
  // The notices stop at kMaxNoticesPerRecord plus one, and the first of them reports the truncated
  // points.
  EXPECT_EQ(m.notices.size(), static_cast<size_t>(minutiae::kMaxNoticesPerRecord + 1));
  EXPECT_NE(m.notices[0].find("only the first 10000"), std::string::npos) << m.notices[0];
}

// ---------------------------------------------------------------------------
// The samples

TEST(MinutiaeSamples, StandardRecordOfType9) {
  // Each sample test reads its file from the corpus and is skipped, not failed, when the file is
  // absent.
  const std::string bytes = Slurp("type9.an2k");
  REQUIRE_SAMPLE(bytes, "type9.an2k");
  const NistTransaction tx = ReadBytes(bytes);
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
  EXPECT_TRUE(m.notices.empty()) << m.notices.front();
  EXPECT_FALSE(m.image);
  ASSERT_NE(m.Chosen(), nullptr);
  EXPECT_EQ(m.Chosen()->coding, Coding::kStandard);
  ASSERT_EQ(m.Chosen()->points.size(), 28u);
  // 9.012 starts "001<US>01320715248<US>0<US>A<US>2,1<US>0,0…".
  const minutiae::Minutia& p = m.Chosen()->points[0];
  EXPECT_EQ(p.index, 1);
  EXPECT_EQ(p.nativeX, 132);
  EXPECT_EQ(p.nativeY, 715);
  EXPECT_EQ(p.theta, 248);
  EXPECT_EQ(p.quality, 0);
  EXPECT_EQ(p.kind, Kind::kRidgeEnding);
  ASSERT_GE(p.ridgeCounts.size(), 2u);
  EXPECT_EQ(p.ridgeCounts[0].neighbour, 2);
  EXPECT_EQ(p.ridgeCounts[0].count, 1);
  // The same count as the engine's own table of the record.
  EXPECT_EQ(static_cast<int>(m.Chosen()->points.size()), Type9(tx).minutiaeGrid->RowCount() - 1);
}

TEST(MinutiaeSamples, StandardRecordPlacedOnTheLatentOfType9_13) {
  const std::string bytes = Slurp("type9-13.an2k");
  REQUIRE_SAMPLE(bytes, "type9-13.an2k");
  const NistTransaction tx = ReadBytes(bytes);
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
  EXPECT_TRUE(m.notices.empty()) << m.notices.front();
  // The latent is a Type-13 of 191x357 pixels with the same IDC as the Type-9, so the standard
  // coding is placed on it.
  ASSERT_TRUE(m.image);
  EXPECT_EQ(m.image->type, 13);
  EXPECT_EQ(m.image->width, 191);
  EXPECT_EQ(m.image->height, 357);
  EXPECT_DOUBLE_EQ(m.image->ppmmX, 19.7);  // SLC 2, HPS 197
  const minutiae::CodingData& c = *m.Chosen();
  ASSERT_EQ(c.points.size(), 28u);
  EXPECT_TRUE(c.placed);
  // Every minutia falls on the latent once y is counted from the bottom.
  for (const minutiae::Minutia& p : c.points) {
    EXPECT_GE(p.x, 0);
    EXPECT_LT(p.x, 191);
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.y, 357);
  }
  // 0132/0714 in 0.01 mm at 19.7 px/mm, from the bottom of 357 rows.
  EXPECT_NEAR(c.points[0].x, 1.32 * 19.7, 1e-9);
  EXPECT_NEAR(c.points[0].y, 357 - 7.14 * 19.7, 1e-9);
}

TEST(MinutiaeSamples, Valid1_14And1_15) {
  const std::string b14 = Slurp("valid1.14.an2"), b15 = Slurp("valid1.15.an2");
  REQUIRE_SAMPLE(b14, "valid1.14.an2");
  REQUIRE_SAMPLE(b15, "valid1.15.an2");
  const NistTransaction tx14 = ReadBytes(b14);
  const minutiae::RecordMinutiae m14 = minutiae::ReadRecordMinutiae(tx14, Type9(tx14));
  // Its Type-4 has IDC 1, the Type-9 IDC 02.
  EXPECT_FALSE(m14.image);
  EXPECT_EQ(minutiae::NoImageText(Type9(tx14)), "No image record with IDC 02 in this transaction");
  EXPECT_TRUE(m14.notices.empty()) << m14.notices.front();
  ASSERT_EQ(m14.Chosen()->points.size(), 1u);
  EXPECT_EQ(m14.Chosen()->points[0].x, 2500);
  EXPECT_EQ(m14.Chosen()->points[0].y, 2500);
  ASSERT_EQ(m14.Chosen()->cores.size(), 1u);
  EXPECT_EQ(m14.Chosen()->cores[0].nativeX, 2500);
  ASSERT_EQ(m14.Chosen()->deltas.size(), 1u);

  const NistTransaction tx15 = ReadBytes(b15);
  const minutiae::RecordMinutiae m15 = minutiae::ReadRecordMinutiae(tx15, Type9(tx15));
  EXPECT_TRUE(m15.notices.empty()) << m15.notices.front();
  ASSERT_EQ(m15.Chosen()->points.size(), 1u);
  // nativeX and nativeTheta hold the field's own numbers before any conversion.
  EXPECT_EQ(m15.Chosen()->points[0].nativeX, 1250);
  EXPECT_EQ(m15.Chosen()->points[0].nativeTheta, 112);
  EXPECT_EQ(m15.Chosen()->points[0].kind, Kind::kBifurcation);
}

TEST(MinutiaeSamples, ExtendedFeatureRecordsOfType9Efs) {
  const std::string bytes = Slurp("type9-efs.an2k");
  REQUIRE_SAMPLE(bytes, "type9-efs.an2k");
  const NistTransaction tx = ReadBytes(bytes);
  // The sample holds eight Type-9 records, each read on its own; the three arrays give the
  // expected counts per record by position.
  ASSERT_EQ(tx.Type(9)->list.size(), 8u);
  const size_t points[] = {60, 35, 68, 37, 54, 48, 53, 59};
  const size_t cores[] = {1, 1, 1, 1, 1, 1, 1, 2};
  const size_t deltas[] = {0, 0, 0, 0, 1, 0, 1, 1};
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx, i));
    EXPECT_TRUE(m.notices.empty()) << m.notices.front();
    ASSERT_NE(m.Chosen(), nullptr);
    EXPECT_EQ(m.Chosen()->coding, Coding::kEfs);
    EXPECT_EQ(m.Chosen()->points.size(), points[i]);
    EXPECT_EQ(m.Chosen()->cores.size(), cores[i]);
    EXPECT_EQ(m.Chosen()->deltas.size(), deltas[i]);
  }
  // 9.331 of the first record starts "1908<US>41<US>186<US>E".
  const minutiae::RecordMinutiae first = minutiae::ReadRecordMinutiae(tx, Type9(tx));
  const minutiae::Minutia& p = first.Chosen()->points[0];
  // x, y and theta equal the item's raw numbers, and E reads as a ridge ending.
  EXPECT_EQ(p.x, 1908);
  EXPECT_EQ(p.y, 41);
  EXPECT_EQ(p.theta, 186);
  EXPECT_EQ(p.kind, Kind::kRidgeEnding);
}

// The Type-9 here is placed on a Type-15 palm image at 500 ppi, so palm records are among the
// images searched.
TEST(MinutiaeSamples, PalmOfType9_15CarriesTheFingerMinutiae) {
  const std::string bytes = Slurp("type9-15.an2k");
  REQUIRE_SAMPLE(bytes, "type9-15.an2k");
  const NistTransaction tx = ReadBytes(bytes);
  const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, Type9(tx));
  EXPECT_TRUE(m.notices.empty()) << m.notices.front();
  ASSERT_TRUE(m.image);
  EXPECT_EQ(m.image->type, 15);
  EXPECT_EQ(m.image->idc, "1");  // as the engine keeps it
  EXPECT_NEAR(m.image->ppmmX, 500 / 25.4, 1e-9);
  EXPECT_EQ(m.Chosen()->points.size(), 28u);
}

#if VAZI_HAVE_XML
TEST(MinutiaeSamples, XmlType9RecordsReadLikeTraditionalOnes) {
  const std::string bytes = Slurp("All-Supported-Records-test-comp.xml");
  REQUIRE_SAMPLE(bytes, "All-Supported-Records-test-comp.xml");
  NistTransaction tx;
  std::string error;
  // The XML reader fills the same NistTransaction, so the minutiae reader runs on its records
  // unchanged. Records that yield no chosen coding pass without further checks.
  ASSERT_TRUE(NistReadXmlDocument(bytes.data(), bytes.size(), NIST_Engine_Limits(), tx, error)) << error;
  // Each record the XML reader makes of a minutiae package reads without a notice.
  for (const auto& rec : tx.Type(9)->list) {
    const minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(tx, *rec);
    EXPECT_TRUE(m.notices.empty()) << m.notices.front();
    if (m.Chosen()) {
      EXPECT_EQ(m.Chosen()->points.size(), 2u);
    }
  }
}
#endif
