// Record decoders: binary headers, Type-9 minutiae, tagged image records.
#include <gtest/gtest.h>

#include "nist_engine.h"
#include "transaction_builder.h"

using namespace tb;

namespace {

// Gives the first decoded record of a type; at(0) throws when none was kept, so a missing record
// fails the test instead of reading an empty list.
const NistRecord& First(int type) { return *NistType(type)->list.at(0); }

}  // namespace

// ---------------------------------------------------------------------------
// Binary records

TEST(BinaryRecords, FingerprintHeader) {
  // The second record has no image and only two positions, which Fingerprint pads to six with 255.
  const auto messages = Read(Type1({{4, "3"}, {4, "4"}}) + Fingerprint(4, 3, "pixels", 500, 600, 1) +
                             Fingerprint(4, 4, "", 1, 1, 0, {2, 7}));
  // The streamed text is evaluated only when the assertion fails, so front() is never called on an
  // empty vector.
  ASSERT_TRUE(messages.empty()) << messages.front();
  const NistRecord& r = First(4);
  // LEN = 18-byte header + 6 bytes of "pixels" = 24.
  EXPECT_EQ(r.LEN, 24);
  EXPECT_EQ(r.IDC, "3");
  EXPECT_EQ(r.FGP1, "1");
  EXPECT_EQ(r.FGP6, "255");
  EXPECT_EQ(r.FGP, "1,255,255,255,255,255");
  EXPECT_EQ(r.HLL, "500");
  EXPECT_EQ(r.VLL, "600");
  EXPECT_EQ(r.GCA, "1");
  EXPECT_EQ(r.fieldGrid.Value(4), "1,255,255,255,255,255");
  EXPECT_EQ(r.fieldGrid.Value(6), "500");
  EXPECT_EQ(r.fieldGrid.Code(8), "GCA");
  EXPECT_EQ(r.fieldGrid.RowCount(), 9);
  EXPECT_EQ(r.ImageBytes(), "pixels");
  EXPECT_EQ(r.recordEnd, r.recordStart + 24);
  // The next record starts LEN bytes after this one.
  EXPECT_EQ(list_type4_high_resolution_grayscale_fingerprint_image[1]->recordStart, r.recordEnd);
  // The second record's positions {2, 7}, padded to six entries, read back as
  // "2,7,255,255,255,255".
  EXPECT_EQ(list_type4_high_resolution_grayscale_fingerprint_image[1]->FGP, "2,7,255,255,255,255");
}

TEST(BinaryRecords, UserDefinedAndSignatureHeaders) {
  // A 33-byte header (4-byte LEN, three bytes, ten zero bytes, eleven 0x01 bytes, two 2-byte
  // sizes, one more byte) plus "ab", so LEN = 33 + 2 = 35.
  const std::string t7 = BigEndian(33 + 2, 4) + "\x02\x05\x06" + std::string(10, '\0') + std::string(11, '\x01') +
                         BigEndian(2, 2) + BigEndian(1, 2) + std::string(1, '\0') + "ab";
  // A 12-byte header ending in HLL 256 and VLL 64 as 2-byte words, plus "z": LEN = 13.
  const std::string t8 = BigEndian(12 + 1, 4) + std::string("\x03\x01\x00\x00", 4) + BigEndian(256, 2) +
                         BigEndian(64, 2) + "z";
  const auto messages = Read(Type1({{7, "2"}, {8, "3"}}) + t7 + t8);
  ASSERT_TRUE(messages.empty()) << messages.front();
  const NistRecord& r7 = First(7);
  EXPECT_EQ(r7.PCN, "0000000000");
  EXPECT_EQ(r7.IMR, "11111111111");
  EXPECT_EQ(r7.HLL, "2");
  EXPECT_EQ(r7.fieldGrid.RowCount(), 1000);
  EXPECT_EQ(r7.ImageBytes(), "ab");
  const NistRecord& r8 = First(8);
  EXPECT_EQ(r8.SIG, "1");
  EXPECT_EQ(r8.SRT, "0");
  EXPECT_EQ(r8.HLL, "256");
  EXPECT_EQ(r8.VLL, "64");
  EXPECT_EQ(r8.fieldGrid.Code(4), "SRT");
  EXPECT_EQ(r8.ImageBytes(), "z");
}

// LEN 1000 runs past the buffer: the record keeps the 3 image bytes that exist, and the second
// Type-4 that Type-1 announces finds nothing left to read.
TEST(BinaryRecords, LengthPastTheEndIsCutAndTheNextRecordReports) {
  const auto messages = Read(Type1({{4, "1"}, {4, "2"}}) + Fingerprint(4, 1, "abc", 0, 0, 0, {}, 1000));
  ASSERT_EQ(t4FileCount, 1);
  EXPECT_EQ(First(4).imageDataLength, 3);
  EXPECT_TRUE(Contains(messages, "Error reading Type-4 record: position >= buffer_length"));
}

// A bad binary record, the message prefix it must cause, and whether it must end the buffer, in
// which case no Type-4 is appended after it.
struct BadBinary {
  const char* name;
  std::string record;
  const char* messagePrefix;
  bool lastInFile;
};

class BinaryRejects : public ::testing::TestWithParam<BadBinary> {};

// Neither count may rise: reading stops at the bad Type-3 instead of going on to the valid Type-4
// behind it.
TEST_P(BinaryRejects, ReportAndStop) {
  const BadBinary& c = GetParam();
  const auto messages =
      Read(Type1({{3, "1"}, {4, "1"}}) + c.record + (c.lastInFile ? std::string() : Fingerprint(4, 1, "x")));
  EXPECT_TRUE(ContainsPrefix(messages, c.messagePrefix)) << (messages.empty() ? "" : messages.front());
  EXPECT_TRUE(Contains(messages, "Error: unable to decode Record Type = 3, IDC = 1\nExiting.."));
  EXPECT_EQ(t3FileCount, 0);
  EXPECT_EQ(t4FileCount, 0);
}

// LEN 17 is one byte short of the 18-byte header; the five raw bytes end the buffer before a full
// header, so that case is last in the file.
INSTANTIATE_TEST_SUITE_P(
    Engine, BinaryRejects,
    ::testing::Values(BadBinary{"LenBelowHeader", Fingerprint(3, 1, "", 0, 0, 0, {}, 17),
                                "Error: Type-3 record invalid length (LEN) = 17", false},
                      BadBinary{"LenTooLarge", Fingerprint(3, 1, "", 0, 0, 0, {}, 0x80000000LL),
                                "Error: Type-3 record invalid length (LEN) = 2147483648", false},
                      BadBinary{"TruncatedHeader", std::string("\x00\x00\x00\x20\x01", 5),
                                "Error: Type-3 record header is truncated", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Type-9

TEST(Type9, StandardMinutiae) {
  // Minutiae are split by RS and their items by US; the 11-digit item is cut 4 + 4 + 3 into
  // columns 1 to 3, and the second minutia's extra items "3,4" and "5,6" share column 6.
  const std::string mrc = "001" + US + "00010002090" + US + "50" + US + "A" + RS + "002" + US + "01230456180" + US +
                          "60" + US + "B" + US + "3,4" + US + "5,6" + RS + "003" + US + "99998888359" + US + "0" +
                          US + "D";
  // Field 10 gives 3 minutiae, so the table has 4 rows: row 0 for headers, then one row per
  // minutia.
  const auto messages =
      Read(Type1({{9, "1"}}) + Tagged(9, {{2, "01"}, {3, "0"}, {4, "S"}, {10, "3"}, {12, mrc}}));
  ASSERT_TRUE(messages.empty()) << messages.front();
  const NistRecord& r = First(9);
  // IDC keeps its leading zero here, whereas the Type-14 test reads "07" back as "7".
  EXPECT_EQ(r.IDC, "01");
  EXPECT_EQ(r.FMT, "S");
  // headerFieldPresent is indexed by field number: field 4 was given, field 5 was not.
  EXPECT_EQ(r.headerFieldPresent[4], 1);
  EXPECT_EQ(r.headerFieldPresent[5], 0);
  EXPECT_EQ(r.fieldGrid.Value(4), "S");
  EXPECT_EQ(r.fieldGrid.Value(12), mrc);
  ASSERT_TRUE(r.minutiaeGrid);
  const MinutiaeTable& t = *r.minutiaeGrid;
  ASSERT_EQ(t.RowCount(), 4);
  EXPECT_EQ(t.headers[3], "Theta value");
  EXPECT_EQ(t.rows[1][0], "001");
  EXPECT_EQ(t.rows[1][1], "0001");
  EXPECT_EQ(t.rows[1][2], "0002");
  EXPECT_EQ(t.rows[1][3], "090");
  EXPECT_EQ(t.rows[1][4], "50");
  EXPECT_EQ(t.rows[1][5], "A");
  // The first minutia ends after "A", so its column 6 stays empty.
  EXPECT_EQ(t.rows[1][6], "");
  EXPECT_EQ(t.rows[2][6], "3,45,6");  // ridge-count items run together
  EXPECT_EQ(t.rows[3][1], "9999");
  EXPECT_EQ(minutiae_decoded, 1);
}

// Field 10 says 2 but five minutiae follow; the table must grow past the 3 rows field 10 gives, so
// the fifth gets row 5.
TEST(Type9, MoreMinutiaeThanMinGrowTheTable) {
  std::string mrc;
  for (int i = 1; i <= 5; ++i) mrc += (i > 1 ? RS : "") + std::to_string(i) + US + "00010002090" + US + "1" + US + "A" + US;
  Read(Type1({{9, "1"}}) + Tagged(9, {{2, "1"}, {4, "S"}, {10, "2"}, {12, mrc}}));
  const MinutiaeTable& t = *First(9).minutiaeGrid;
  ASSERT_GE(t.RowCount(), 6);
  EXPECT_EQ(t.rows[5][0], "5");
}

// With FMT "U" the table keeps its 4 rows from field 10, but field 12 fills no cell or header.
TEST(Type9, UserFormatKeepsAnEmptyTable) {
  Read(Type1({{9, "1"}}) + Tagged(9, {{2, "1"}, {4, "U"}, {10, "3"}, {12, "a" + US + "b"}}));
  const MinutiaeTable& t = *First(9).minutiaeGrid;
  EXPECT_EQ(t.RowCount(), 4);
  EXPECT_EQ(t.rows[1][0], "");
  EXPECT_EQ(t.headers[0], "");
}

// The user-defined fields present choose the label added to row 4: field 20 alone gives one label,
// adding field 130 gives another; FMT itself keeps the bare "U".
TEST(Type9, VendorRangesLabelTheFormatRow) {
  auto messages = Read(Type1({{9, "1"}}) + Tagged(9, {{2, "1"}, {4, "U"}, {20, "x"}}));
  EXPECT_EQ(First(9).fieldGrid.Value(4), "U (IAFIS)");
  EXPECT_EQ(First(9).fieldGrid.Value(20), "x");
  EXPECT_EQ(First(9).FMT, "U");

  messages = Read(Type1({{9, "1"}}) + Tagged(9, {{2, "1"}, {4, "U"}, {20, "x"}, {130, "y"}, {3, "0"}}));
  EXPECT_EQ(First(9).fieldGrid.Value(4), "U (M1-378)");

  // Without field 4 and with the bad tag 1000 reported, row 4 still shows the unknown-vendor label
  // and the record is still counted.
  messages = Read(Type1({{9, "1"}}) + Tagged(9, {{2, "1"}, {1000, "x"}, {3, "0"}}));
  EXPECT_EQ(First(9).fieldGrid.Value(4), "U (Unknown Vendor)");
  EXPECT_TRUE(Contains(messages, "Type-9 record Error detected on tag 1000"));
  EXPECT_EQ(t9FileCount, 1);
}

TEST(Type9, FirstTagNotLenIsRejectedWithoutTouchingEarlierRecords) {
  const std::string good = Tagged(9, {{2, "1"}, {4, "S"}});
  const auto messages = Read(Type1({{9, "1"}, {9, "2"}}) + good + TaggedRaw(9, {{2, "2"}, {4, "U"}}));
  ASSERT_EQ(t9FileCount, 1);
  EXPECT_EQ(First(9).FMT, "S");
  EXPECT_EQ(First(9).IDC, "1");
  EXPECT_TRUE(ContainsPrefix(messages, "Error: Type-9 record does not begin with field 9.001"));
}

// A non-numeric LEN ends the whole read, so the Type-4 after it is not counted either.
TEST(Type9, NonNumericLenStopsTheDecode) {
  const auto messages = Read(Type1({{9, "1"}, {4, "2"}}) + TaggedRaw(9, {{1, "abc"}, {2, "1"}}) + Fingerprint(4, 2, "x"));
  EXPECT_TRUE(ContainsPrefix(messages, "Error: Type-9 record invalid length (LEN) = abc"));
  EXPECT_EQ(t9FileCount, 0);
  EXPECT_EQ(t4FileCount, 0);
}

TEST(Type9, LenMovesTheReaderWhateverSeparatorsFollow) {
  std::string rec = Tagged(9, {{2, "1"}, {4, "S"}});
  // realLen is 25, so the claimed LEN of 30 keeps two digits; the 25 written bytes plus "JUNK!"
  // make exactly 30, and the Type-4 is found only if the reader jumps by LEN.
  const int realLen = static_cast<int>(rec.size());
  // Claim 5 bytes more and pad with junk the reader must jump over.
  std::string claimed = TaggedRaw(9, {{1, std::to_string(realLen + 5)}, {2, "1"}, {4, "S"}});
  claimed += "JUNK!";
  Read(Type1({{9, "1"}, {4, "2"}}) + claimed + Fingerprint(4, 2, "x"));
  EXPECT_EQ(t4FileCount, 1);
}

// ---------------------------------------------------------------------------
// Tagged image records

TEST(TaggedImages, DataFieldKeepsSeparatorsAndGeometryIsCopied) {
  // Length 12 takes in the literal's terminating zero, so the data holds FS, GS, RS and US and
  // ends in a zero byte.
  const std::string data("\xFF\x4F\x1C\x1D\x1E\x1F data", 12);
  const auto messages = Read(Type1({{14, "07"}}) + Tagged(14, {{2, "07"}, {6, "800"}, {7, "750"}, {8, "1"},
                                                              {9, "500"}, {10, "500"}, {11, "JP2"}, {999, data}}));
  ASSERT_TRUE(messages.empty()) << messages.front();
  const NistRecord& r = First(14);
  EXPECT_EQ(r.IDC, "7");
  EXPECT_EQ(r.HLL, "800");
  EXPECT_EQ(r.VLL, "750");
  EXPECT_EQ(r.CGA, "JP2");
  EXPECT_EQ(r.ImageBytes(), data);
  // The data runs from imageFieldStart to just before the record's closing FS, which the - 1
  // leaves out.
  EXPECT_EQ(r.imageDataLength, r.LEN - (r.imageFieldStart - r.recordStart) - 1);
  EXPECT_EQ(r.fieldGrid.Code(11), "CGA");
  EXPECT_EQ(r.fieldGrid.Value(999), "");
}

// The Type-4 behind the record without a data field must still be read.
TEST(TaggedImages, RecordWithoutDataFieldIsListed) {
  Read(Type1({{10, "1"}, {4, "2"}}) + Tagged(10, {{2, "1"}, {3, "FACE"}}) + Fingerprint(4, 2, "x"));
  ASSERT_EQ(t10FileCount, 1);
  EXPECT_EQ(First(10).imageData, nullptr);
  EXPECT_TRUE(First(10).ImageBytes().empty());
  EXPECT_EQ(t4FileCount, 1);
}

TEST(TaggedImages, LabelsAndUserDefinedRows) {
  Read(Type1({{13, "1"}, {99, "2"}}) + Tagged(13, {{2, "1"}, {200, "udf"}, {999, "x"}}) +
       Tagged(99, {{2, "2"}, {100, "0101"}, {999, "cbeff"}}));
  const NistRecord& r13 = First(13);
  EXPECT_EQ(r13.fieldGrid.Value(200), "udf");
  EXPECT_EQ(r13.fieldGrid.Code(200), "200");
  EXPECT_EQ(r13.fieldGrid.Description(200), "User-defined field");
  EXPECT_EQ(r13.fieldGrid.Code(199), "");
  EXPECT_EQ(r13.fieldGrid.Description(18), "Reserved for future definition");
  const NistRecord& r99 = First(99);
  EXPECT_EQ(r99.fieldGrid.Value(100), "0101");
  EXPECT_EQ(r99.fieldGrid.Code(100), "HDV");
  EXPECT_EQ(r99.ImageBytes(), "cbeff");
}

// The Type-14 is counted, but reading stops there, so the Type-4 after it is never reached.
TEST(TaggedImages, InvalidTagStopsAfterTheRecord) {
  const auto messages = Read(Type1({{14, "1"}, {4, "2"}}) + Tagged(14, {{2, "1"}, {1000, "x"}, {999, "d"}}) +
                             Fingerprint(4, 2, "x"));
  EXPECT_TRUE(Contains(messages, "Error: Type-14 record invalid tag = 1000"));
  EXPECT_EQ(t14FileCount, 1);
  EXPECT_EQ(t4FileCount, 0);
}

TEST(TaggedImages, LenPastTheEndCutsTheData) {
  std::string rec = TaggedRaw(15, {{1, "100000"}, {2, "1"}, {999, "0123456789"}});
  Read(Type1({{15, "1"}}) + rec);
  ASSERT_EQ(t15FileCount, 1);
  // Up to the end of the buffer: the data and its FS.
  EXPECT_EQ(First(15).ImageBytes(), std::string("0123456789") + FS);
}

TEST(TaggedImages, FirstTagNotLenIsRejected) {
  const auto messages = Read(Type1({{10, "1"}, {10, "2"}}) + Tagged(10, {{2, "1"}}) + TaggedRaw(10, {{2, "2"}, {999, "x"}}));
  ASSERT_EQ(t10FileCount, 1);
  EXPECT_EQ(First(10).IDC, "1");
  EXPECT_TRUE(ContainsPrefix(messages, "Error: Type-10 record does not begin with field 10.001"));
}

// LEN 19 = "10.001:19" + GS (10 bytes) + "10.002:1" + GS (9 bytes), so "13.003:x" lies past the
// record's end; the Type-10 count stays 0 while type10record is 1.
TEST(TaggedImages, ForeignTagEndsTheRecordUnlisted) {
  // LEN ends the record just before the foreign tag.
  const std::string rec = "10.001:19" + GS + "10.002:1" + GS + "13.003:x" + FS;
  const auto messages = Read(Type1({{10, "1"}}) + rec);
  EXPECT_TRUE(Contains(messages, "Error: Type-10 invalid message type = 13"));
  EXPECT_EQ(t10FileCount, 0);
  EXPECT_EQ(type10record, 1);
}

// Only the last 999 field is binary; its GS, the text "14.998:x" and its FS must not end the
// field, and no message may be reported.
TEST(TaggedImages, TextFieldNineNineNineBeforeTheDataIsPassedOver) {
  const std::string data("\xFF\xD8\x1D" "14.998:x\x1C", 12);
  const auto messages = Read(Type1({{14, "1"}}) + Tagged(14, {{2, "1"}, {999, "011011"}, {999, "4732"}, {999, data}}));
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_EQ(t14FileCount, 1);
  EXPECT_EQ(First(14).ImageBytes(), data);
}

// ---------------------------------------------------------------------------
// A tag of another type inside a record, before the end its LEN gives

namespace {

// "T.001:LEN<GS>" + body, with LEN counting the whole record.
std::string WithLen(int type, const std::string& body) {
  // LEN counts its own digits, so each width is tried until the total has it: type 10 with a
  // 10-byte body gives 7 + 1 + 1 + 10 = 19 at one digit (too wide) and 20 at two, which fits.
  const std::string head = std::to_string(type) + ".001:";
  for (int digits = 1; digits < 10; ++digits) {
    const int len = static_cast<int>(head.size()) + digits + 1 + static_cast<int>(body.size());
    if (static_cast<int>(std::to_string(len).size()) == digits) return head + std::to_string(len) + GS + body;
  }
  return {};
}

struct StrayCase {
  const char* name;
  int type;
  std::string body;     // fields after LEN; holds the stray tag 13.005
  int strayRow;         // where the stray value is kept (0: nowhere)
  int laterField;       // a field after the stray tag that must still be read
  std::string laterValue;
};

class StrayTags : public ::testing::TestWithParam<StrayCase> {};

}  // namespace

// The record must be read to its LEN with one message naming the stray tag, the fields after it
// kept, and the tag saved in strayFields.
TEST_P(StrayTags, AreReportedAndTheRecordIsReadToItsLen) {
  const StrayCase& c = GetParam();
  const std::string record = WithLen(c.type, c.body);
  const std::string file = Type1({{c.type, "1"}}) + record;
  const auto messages = Read(file);
  // The offset is that of "13.005:" in the whole buffer, Type-1 included.
  const std::string prefix = "Error: Type-" + std::to_string(c.type) + " record #0 holds a tag of another record type, 13.005, at byte offset " +
                             std::to_string(file.find("13.005:"));
  EXPECT_TRUE(ContainsPrefix(messages, prefix)) << (messages.empty() ? "" : messages.front());
  EXPECT_EQ(messages.size(), 1u) << messages.back();
  ASSERT_EQ(NistType(c.type)->list.size(), 1u);
  const NistRecord& r = First(c.type);
  EXPECT_EQ(r.fieldGrid.Value(c.laterField), c.laterValue);
  EXPECT_EQ(r.recordEnd, static_cast<int>(file.size()));
  ASSERT_EQ(r.strayFields.size(), 1u);
  EXPECT_EQ(r.strayFields[0].tagType, 13);
  EXPECT_EQ(r.strayFields[0].tagField, 5);
  EXPECT_EQ(r.strayFields[0].value, "stray");
  // strayRow 0 skips this check; otherwise the stray value fills that row and carries a note.
  if (c.strayRow) {
    EXPECT_EQ(r.fieldGrid.Value(c.strayRow), "stray");
    EXPECT_EQ(r.fieldGrid.Note(c.strayRow), "stray tag 13.005");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, StrayTags,
    ::testing::Values(
        StrayCase{"Type2", 2, "2.002:1" + GS + "13.005:stray" + GS + "2.030:after" + FS, 5, 30, "after"},
        StrayCase{"Type9", 9, "9.002:1" + GS + "9.004:S" + GS + "13.005:stray" + GS + "9.010:1" + GS + "9.012:001" + US +
                                  "00010002090" + US + "0" + US + "A" + FS,
                  5, 12, "001" + US + "00010002090" + US + "0" + US + "A"},
        // A real field of that number wins its row; the stray value stays in strayFields.
        StrayCase{"Type14RowTaken", 14, "14.002:1" + GS + "14.005:20240101" + GS + "13.005:stray" + GS + "14.011:NONE" + GS +
                                          "14.999:data" + FS,
                  0, 11, "NONE"}),
    [](const auto& info) { return std::string(info.param.name); });

// Read by path rather than through Read, so nist_error_handler stays as it was; MIN 28 gives 29
// rows, one header row plus one per minutia.
TEST(StrayTags, TheType9MinutiaeOfTheCorpusFileAreRead) {
  const auto messages = [] {
    std::vector<std::string> m;
    SetNISTMessagePresenter([&m](const std::string& s) { m.push_back(s); });
    ReadBinaryNistFile(std::string(VAZI_CORPUS_DIR) + "/type9-13.an2k");
    // The presenter holds a reference to the local m, so it is removed before m goes out of scope.
    SetNISTMessagePresenter(nullptr);
    return m;
  }();
  ASSERT_EQ(t9FileCount, 1);
  const NistRecord& r = First(9);
  EXPECT_EQ(r.MIN, "28");
  ASSERT_TRUE(r.minutiaeGrid);
  EXPECT_EQ(r.minutiaeGrid->RowCount(), 29);
  EXPECT_EQ(r.fieldGrid.Value(5), "EXISTING IMAGE" + US + "A");
  EXPECT_EQ(t13FileCount, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("13.005"), std::string::npos);
}
