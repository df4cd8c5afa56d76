// The checker on small transactions with one defect each, on the sample
// corpus (without images) and the two written forms of a finding.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "nist_check.h"
#include "nist_engine.h"
#include "transaction_builder.h"

using namespace nist_check;
using tb::FS;
using tb::GS;
using tb::RS;
using tb::US;

namespace {

// Parses with default limits and checks the parsed transaction. `input.transaction` points at the
// local `tx`, so the check must finish before this function returns.
std::vector<Finding> Check(const std::string& bytes, const CheckProfile* profile = nullptr) {
  const NistTransaction tx = NistReadTraditional(std::make_shared<const std::string>(bytes), NistLimits{});
  CheckInput input;
  input.transaction = &tx;
  input.profile = profile;
  return CheckTransaction(input);
}

// Every code but the version's, as "severity CODE T.NNN", in order.
std::vector<std::string> Problems(const std::vector<Finding>& findings) {
  // Drops VERSION findings because a clean transaction still carries one. The field text is added
  // only when it is not empty, so a finding without a field reads like "error TRUNCATED".
  std::vector<std::string> out;
  for (const Finding& f : findings)
    if (f.code != "VERSION")
      out.push_back(std::string(SeverityName(f.severity)) + " " + f.code + (f.FieldText().empty() ? "" : " " + f.FieldText()));
  return out;
}

// ---- A clean transaction, its parts built one by one so that a case can
// spoil exactly one of them.
const std::string kImage(16, '\x80');

// CNT is passed in so that a case can spoil it alone. Field 5 is a real leap day;
// DateThatDoesNotExist swaps in the same day of a year without one.
tb::Fields Type1Fields(const std::string& cnt) {
  return {{2, "0400"},     {3, cnt},        {4, "CAR"},   {5, "20240229"}, {7, "DAI000000"},
          {8, "ORI000000"}, {9, "TCN-0001"}, {11, "19.69"}, {12, "19.69"}};
}

// Builds CNT as "1", US, the count, then RS type US IDC for each entry. A `count` of 0 or more
// replaces the real number, so the header can disagree with its own list. For example,
// CntCountDisagrees passes 4 with three entries.
std::string Cnt(const std::vector<std::pair<std::string, std::string>>& entries, int count = -1) {
  std::string cnt = "1" + US + std::to_string(count >= 0 ? count : static_cast<int>(entries.size()));
  for (const auto& [type, idc] : entries) cnt += RS + type + US + idc;
  return cnt;
}

// The records that follow Type-1 in `Parts`, in the same order. Their IDCs must equal each
// record's own field 2 for the clean transaction to have no findings.
const std::vector<std::pair<std::string, std::string>> kEntries{{"2", "00"}, {"4", "01"}, {"10", "02"}};

tb::Fields Type2Fields() { return {{2, "00"}, {3, "SMITH"}, {4, "JOHN"}}; }

// Field 999 carries the 16 image bytes and sorts last, so removing or reordering the others leaves
// the data field in place.
tb::Fields Type10Fields() {
  return {{2, "02"},  {3, "FACE"}, {4, "SRC0001"}, {5, "20231231"}, {6, "4"},     {7, "4"},
          {8, "1"},   {9, "500"},  {10, "500"},    {11, "NONE"},    {12, "GRAY"}, {999, kImage}};
}

// A `lenOverride` of -1 leaves the length to the builder. The `fgp` bytes are the finger
// positions; FingerPositionNoCode changes only the first.
std::string Type4(int64_t lenOverride = -1, std::vector<uint8_t> fgp = {1, 255, 255, 255, 255, 255}) {
  return tb::Fingerprint(4, 1, kImage, 4, 4, 0, fgp, lenOverride);
}

// One member per record, so a case copies the whole and replaces one. `Bytes` joins them in CNT
// order, and `tail` adds an extra record or stray bytes after Type-10.
struct Parts {
  std::string t1 = tb::Tagged(1, Type1Fields(Cnt(kEntries)));
  std::string t2 = tb::Tagged(2, Type2Fields());
  std::string t4 = Type4();
  std::string t10 = tb::Tagged(10, Type10Fields());
  std::string tail;
  std::string Bytes() const { return t1 + t2 + t4 + t10 + tail; }
};

// A record's fields with one replaced (or added).
tb::Fields With(tb::Fields fields, int number, const std::string& value) {
  // Replaces the first field with that number. If there is none, it appends at the end, which
  // keeps fields ascending only when the new number is the highest.
  for (auto& f : fields)
    if (f.first == number) {
      f.second = value;
      return fields;
    }
  fields.push_back({number, value});
  return fields;
}

// Removes every field with that number, not just the first.
tb::Fields Without(tb::Fields fields, int number) {
  std::erase_if(fields, [number](const auto& f) { return f.first == number; });
  return fields;
}

// The record's bytes with LEN replaced by `len` (the same number of digits kept
// when possible, so only the value is wrong).
std::string WithLen(int type, const tb::Fields& fields, long long len) {
  // Field 1 is put first with the given number, and the record is built raw, so it keeps exactly
  // this LEN instead of a computed one.
  tb::Fields all{{1, std::to_string(len)}};
  all.insert(all.end(), fields.begin(), fields.end());
  return tb::TaggedRaw(type, all);
}

// A Type-2 record "2.001:LEN" + rest, LEN counting the whole.
std::string Type2Raw(const std::string& rest) {
  // LEN counts its own digits, so the loop repeats until the value settles. With a 20-byte rest:
  // "0" gives 27, then 28, then 28 again. Four rounds cover any change in digit count.
  std::string len = "0";
  for (int i = 0; i < 4; ++i) len = std::to_string(6 + len.size() + rest.size());
  return "2.001:" + len + rest;
}

struct DefectCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> expected;  // "severity CODE[ T.NNN]", every finding but VERSION
};

// Every case starts from the same clean `Parts` and changes one record, so each expected list
// names only the defect it plants.
std::vector<DefectCase> DefectCases() {
  std::vector<DefectCase> cases;
  auto add = [&cases](const char* name, const Parts& p, std::vector<std::string> expected) {
    cases.push_back({name, p.Bytes(), std::move(expected)});
  };
  Parts p;
  {
    Parts d = p;
    // Five bytes too many make the Type-1 length reach past its own FS.
    d.t1 = WithLen(1, Type1Fields(Cnt(kEntries)), static_cast<long long>(p.t1.size()) + 5);
    add("Type1LenPastItsFS", d, {"error LEN_MISMATCH 1.001"});
  }
  {
    Parts d = p;
    d.t2 = WithLen(2, Type2Fields(), static_cast<long long>(p.t2.size()) - 3);
    add("TaggedLenShortOfItsFS", d, {"error LEN_MISMATCH 2.001"});
  }
  {
    Parts d = p;
    // The image's 16 bytes plus more, so the binary length runs into the Type-10 that follows. No
    // field is named because a binary record has no tag.
    d.t4 = Type4(18 + 16 + 7);
    add("BinaryLenPastTheNextRecord", d, {"error LEN_MISMATCH"});
  }
  {
    Parts d = p;
    d.t10 = WithLen(10, Type10Fields(), static_cast<long long>(p.t10.size()) - 4);
    add("DataRecordLenShortOfTheFileEnd", d, {"error LEN_MISMATCH 10.001"});
  }
  {
    Parts d = p;
    // Cutting the last six bytes leaves the file ending inside Type-10.
    d.t10 = p.t10.substr(0, p.t10.size() - 6);
    add("FileEndsInsideTheLastRecord", d, {"error TRUNCATED"});
  }
  {
    Parts d = p;
    auto entries = kEntries;
    // CNT lists a fourth record that the bytes never hold.
    entries.push_back({"4", "03"});
    d.t1 = tb::Tagged(1, Type1Fields(Cnt(entries)));
    add("FileEndsBeforeAListedRecord", d, {"error TRUNCATED"});
  }
  {
    Parts d = p;
    d.t1 = tb::Tagged(1, Type1Fields(Cnt(kEntries, 4)));
    add("CntCountDisagrees", d, {"error CNT_MISMATCH 1.003"});
  }
  {
    Parts d = p;
    // CNT says 13 where a Type-10 stands, so the finding falls on the record actually read, at
    // 10.001.
    d.t1 = tb::Tagged(1, Type1Fields(Cnt({{"2", "00"}, {"4", "01"}, {"13", "02"}})));
    add("CntListsAnotherType", d, {"error CNT_MISMATCH 10.001"});
  }
  {
    Parts d = p;
    // The tail adds a Type-2 with IDC 05, which CNT does not list.
    d.tail = tb::Tagged(2, With(Type2Fields(), 2, "05"));
    add("RecordCntDoesNotList", d, {"error CNT_MISMATCH"});
  }
  {
    Parts d = p;
    // Only the IDC differs, so this is a warning at the record's IDC field, not a CNT error.
    d.t1 = tb::Tagged(1, Type1Fields(Cnt({{"2", "00"}, {"4", "01"}, {"10", "05"}})));
    add("IdcDiffersFromCnt", d, {"warning IDC_MISMATCH 10.002"});
  }
  {
    Parts d = p;
    d.t2 = tb::Tagged(2, {{2, "00"}, {3, "SMITH"}, {3, "SMYTHE"}, {4, "JOHN"}});
    add("FieldTwice", d, {"warning REPEATED_FIELD 2.003"});
  }
  {
    Parts d = p;
    d.t2 = tb::Tagged(2, {{2, "00"}, {4, "JOHN"}, {3, "SMITH"}});
    add("FieldsDescending", d, {"warning FIELD_ORDER 2.003"});
  }
  {
    Parts d = p;
    // IDC before LEN; LEN still right.
    const std::string body = "2.002:00" + GS + "2.003:SMITH" + GS + "2.001:";
    std::string len = "0";
    // The same settling loop as in `Type2Raw`. The extra 1 counts the FS that closes the record.
    for (int i = 0; i < 4; ++i) len = std::to_string(body.size() + len.size() + 1);
    d.t2 = body + len + FS;
    // Two findings follow, in this order: the record opens with IDC instead of LEN, and LEN then
    // comes after a higher number.
    add("RecordNotOpeningWithLen", d, {"warning FIELD_ORDER 2.002", "warning FIELD_ORDER 2.001"});
  }
  {
    Parts d = p;
    d.t1 = tb::Tagged(1, Without(Type1Fields(Cnt(kEntries)), 7));
    add("Type1WithoutDai", d, {"error MISSING_FIELD 1.007"});
  }
  {
    Parts d = p;
    d.t10 = tb::Tagged(10, Without(Type10Fields(), 6));
    add("ImageRecordWithoutHll", d, {"error MISSING_FIELD 10.006"});
  }
  {
    Parts d = p;
    d.t10 = tb::Tagged(10, Without(Type10Fields(), 999));
    add("ImageRecordWithoutData", d, {"error MISSING_FIELD 10.999"});
  }
  {
    Parts d = p;
    d.t1 = tb::Tagged(1, With(Type1Fields(Cnt(kEntries)), 5, "20230229"));
    add("DateThatDoesNotExist", d, {"warning FIELD_FORMAT 1.005"});
  }
  {
    Parts d = p;
    d.t1 = tb::Tagged(1, With(Type1Fields(Cnt(kEntries)), 11, "19,69"));
    add("ResolutionNotANumber", d, {"warning FIELD_FORMAT 1.011"});
  }
  {
    Parts d = p;
    d.t2 = tb::Tagged(2, With(Type2Fields(), 2, "100"));
    // CNT carries the same IDC 100, so only its range is wrong and no IDC mismatch appears.
    d.t1 = tb::Tagged(1, Type1Fields(Cnt({{"2", "100"}, {"4", "01"}, {"10", "02"}})));
    add("IdcOutOfRange", d, {"error FIELD_FORMAT 2.002"});
  }
  {
    Parts d = p;
    d.t10 = tb::Tagged(10, With(Type10Fields(), 9, "5x0"));
    add("PixelScaleNotANumber", d, {"warning FIELD_FORMAT 10.009"});
  }
  {
    Parts d = p;
    d.t4 = Type4(-1, {16, 255, 255, 255, 255, 255});
    add("FingerPositionNoCode", d, {"warning FIELD_FORMAT 4.004"});
  }
  {
    Parts d = p;
    d.t10 = tb::Tagged(10, With(Type10Fields(), 11, "JPG"));
    add("CompressionNoCode", d, {"error FIELD_FORMAT 10.011"});
  }
  {
    Parts d = p;
    // Type-25 is both listed and present, so the only finding is that the reader does not know the
    // type.
    d.t1 = tb::Tagged(1, Type1Fields(Cnt({{"2", "00"}, {"4", "01"}, {"10", "02"}, {"25", "03"}})));
    d.tail = tb::Tagged(25, {{2, "03"}});
    add("TypeTheReaderSkips", d, {"warning UNKNOWN_TYPE"});
  }
  {
    Parts d = p;
    // The raw builder lets a malformed tag through. `rest` starts with GS because LEN is the first
    // field.
    d.t2 = Type2Raw(GS + "2.002:00" + GS + "2.0x3:SMITH" + FS);
    add("FieldWithoutATag", d, {"error BAD_TAG"});
  }
  {
    Parts d = p;
    d.t2 = Type2Raw(GS + "2.002:00" + GS + "13.005:20240101" + GS + "2.003:SMITH" + FS);
    add("TagOfAnotherType", d, {"error FOREIGN_TAG 13.005"});
  }
  {
    Parts d = p;
    // Two bytes after the final FS are not a record.
    d.tail = "\r\n";
    add("BytesAfterTheLastRecord", d, {"warning TRAILING_DATA"});
  }
  {
    Parts d = p;
    // The empty field 5 is appended after 4, so order stays ascending and only its format is
    // reported.
    d.t2 = tb::Tagged(2, With(Type2Fields(), 5, ""));
    add("EmptyField", d, {"warning FIELD_FORMAT 2.005"});
  }
  return cases;
}

// Lets gtest print the case name instead of its bytes when a case fails.
void PrintTo(const DefectCase& c, std::ostream* os) { *os << c.name; }

class Defects : public ::testing::TestWithParam<DefectCase> {};

TEST(CleanTransaction, HasNothingButItsVersion) {
  const std::vector<Finding> findings = Check(Parts().Bytes());
  EXPECT_EQ(Problems(findings), std::vector<std::string>{});
  ASSERT_FALSE(findings.empty());
  // The only finding is VERSION at 1.002; its offset is counted from the start of the file.
  EXPECT_EQ(FormatFinding(findings[0]), "info VERSION type 1 #0 1.002 @16: Version 0400: ANSI/NIST-ITL 1-2007");
}

// Each defect gives its code at its field, and nothing else.
TEST_P(Defects, GiveTheirCodeAlone) {
  const DefectCase& c = GetParam();
  EXPECT_EQ(Problems(Check(c.bytes)), c.expected);
}

// The case names become test names, so they must stay unique and made of letters only.
INSTANTIATE_TEST_SUITE_P(OneEach, Defects, ::testing::ValuesIn(DefectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Defects, PlaceTheFindingOnTheRecordAndByte) {
  Parts d;
  d.t2 = tb::Tagged(2, {{2, "00"}, {4, "JOHN"}, {3, "SMITH"}});
  const std::vector<Finding> findings = Check(d.Bytes());
  const auto it = std::find_if(findings.begin(), findings.end(), [](const Finding& f) { return f.code == "FIELD_ORDER"; });
  ASSERT_NE(it, findings.end());
  EXPECT_EQ(*it->type, 2);
  EXPECT_EQ(*it->index, 0);
  EXPECT_EQ(*it->idc, "00");
  // The offset is absolute: Type-1's size plus the tag's place inside Type-2, so it points at
  // "2.003:", not at the field's value.
  EXPECT_EQ(*it->offset, static_cast<long long>(d.t1.size() + d.t2.find("2.003:")));
}

TEST(Profile, AddsMandatoryFieldsAndRecordCounts) {
  CheckProfile profile;
  profile.name = "Agency A";
  FieldRule name;
  name.type = 2;
  name.field = 18;
  name.mnemonic = "NAM";
  name.mandatory = true;
  profile.fields.push_back(name);
  FieldRule surname;  // replaces nothing built in: Type-2 is the agency's
  surname.type = 2;
  surname.field = 3;
  surname.mnemonic = "SUR";
  surname.charClass = CharClass::kAlpha;
  surname.maxLength = 3;
  profile.fields.push_back(surname);
  // Type-4 records must number 2 to 14. `Parts` holds one, which gives RECORD_COUNT and the
  // message checked below.
  profile.recordCounts.push_back({4, 2, 14});
  const std::vector<Finding> findings = Check(Parts().Bytes(), &profile);
  // Profile findings come in this order: the missing field, then the surname rule's format, then
  // the record count last.
  EXPECT_EQ(Problems(findings), (std::vector<std::string>{"error MISSING_FIELD 2.018", "warning FIELD_FORMAT 2.003",
                                                          "error RECORD_COUNT"}));
  EXPECT_EQ(findings.back().message, "The transaction holds 1 Type-4 records; Agency A allows 2 to 14");
}

// ---- Hostile shapes: findings, within bounds, and quickly.
TEST(Hostile, ManyProblemsAreCutAtTheLimit) {
  // LEN is a bare 0, and 3000 repeats of 2.003 each give a finding. With `maxFindings` at 100, the
  // list stops there and one TOO_MANY_FINDINGS is added, giving 101.
  std::string t2 = "2.001:0" + GS + "2.002:00";
  for (int i = 0; i < 3000; ++i) t2 += GS + "2.003:X";
  t2 += FS;
  const std::vector<std::pair<std::string, std::string>> entries{{"2", "00"}};
  const std::string bytes = tb::Tagged(1, Type1Fields(Cnt(entries))) + t2;
  const NistTransaction tx = NistReadTraditional(std::make_shared<const std::string>(bytes), NistLimits{});
  CheckInput input;
  input.transaction = &tx;
  input.maxFindings = 100;
  const std::vector<Finding> findings = CheckTransaction(input);
  ASSERT_EQ(findings.size(), 101u);
  EXPECT_EQ(findings.back().code, "TOO_MANY_FINDINGS");
}

TEST(Hostile, ShapesThatAreNoTransaction) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not a tag", "GIF89a\x01\x02"},
      {"tag only", "1.001:"},
      {"Type-1 without FS", "1.001:30" + GS + "1.003:1" + US + "1"},
      {"CNT of garbage", "1.001:20" + GS + "1.003:" + US + US + RS + "x" + FS},
      {"CNT listing far more", tb::Tagged(1, Type1Fields(Cnt({{"4", "1"}, {"4", "2"}, {"4", "3"}})))},
      {"binary LEN beyond 4 GB", tb::Tagged(1, Type1Fields(Cnt({{"4", "01"}}))) + std::string("\xFF\xFF\xFF\xFF\x01", 5)},
      {"tagged LEN huge", tb::Tagged(1, Type1Fields(Cnt({{"10", "01"}}))) + "10.001:999999999" + GS + "10.999:xy" + FS},
  };
  // Each shape must parse without failing and give at least one error. How many errors there are
  // is not checked.
  for (const auto& [name, bytes] : cases) {
    const std::vector<Finding> findings = Check(bytes);
    EXPECT_GT(CountFindings(findings).errors, 0) << name;
  }
}

// Thousands of binary records none of which is where CNT's entry for it says
// (another IDC): each search for the next record is bounded, so the whole
// check stays linear in the file's size.
TEST(Hostile, ManyFalseLengthsStayLinear) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string records;
  for (int i = 0; i < 4000; ++i) {
    // CNT's IDCs cycle through 1 to 90, and none equals the records' own. Each of the 4000 records
    // is still found and gives exactly one IDC_MISMATCH.
    entries.push_back({"4", std::to_string(i % 90 + 1)});
    records += tb::Fingerprint(4, static_cast<uint8_t>(200), std::string(200, '\x55'), 10, 20, 0,
                               {1, 255, 255, 255, 255, 255});
  }
  const std::string bytes = tb::Tagged(1, Type1Fields(Cnt(entries))) + records;
  const std::vector<Finding> findings = Check(bytes);
  EXPECT_EQ(std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.code == "IDC_MISMATCH"; }),
            4000);
}

// ---- The written forms
TEST(Output, LineAndJsonShowEveryPartOrNull) {
  Finding full;
  full.severity = Severity::kError;
  full.code = "LEN_MISMATCH";
  full.type = 2;
  full.index = 0;
  // A lone Latin-1 byte: the line form keeps it as is, while the JSON form writes it as UTF-8 (C3
  // A9).
  full.idc = "0\xE9";
  full.fieldType = 2;
  full.fieldNumber = 1;
  full.offset = 1234;
  full.message = "LEN says \"5\"";
  // With no record, field or offset set, the line form leaves those parts out, and the JSON writes
  // each as null.
  Finding bare;
  bare.severity = Severity::kWarning;
  bare.code = "TRAILING_DATA";
  bare.message = "2 bytes";
  EXPECT_EQ(FormatFinding(full), "error LEN_MISMATCH type 2 #0 2.001 @1234: LEN says \"5\"");
  EXPECT_EQ(FormatFinding(bare), "warning TRAILING_DATA: 2 bytes");
  EXPECT_EQ(FindingsJson("a.an2", {full, bare}),
            "{\n  \"file\": \"a.an2\",\n  \"findings\": [\n"
            "    {\"severity\": \"error\", \"code\": \"LEN_MISMATCH\", \"type\": 2, \"index\": 0, \"idc\": \"0\xC3\xA9\", "
            "\"field\": \"2.001\", \"offset\": 1234, \"message\": \"LEN says \\\"5\\\"\"},\n"
            "    {\"severity\": \"warning\", \"code\": \"TRAILING_DATA\", \"type\": null, \"index\": null, \"idc\": null, "
            "\"field\": null, \"offset\": null, \"message\": \"2 bytes\"}\n  ]\n}\n");
  // With no findings, the JSON still has both keys and an empty array.
  EXPECT_EQ(FindingsJson("b", {}), "{\n  \"file\": \"b\",\n  \"findings\": []\n}\n");
}

// ---- The sample corpus, structure and fields only (the image checks have
// their own test where the decoders are).
std::string Slurp(const std::string& name) {
  // A missing sample reads as an empty string; the corpus tests take that as their cue to skip.
  std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CorpusCase {
  const char* file;
  std::vector<std::string> problems;  // every finding but VERSION, in order
};

// The expected findings for each sample, in the order the checker gives them. An empty list means
// only VERSION findings.
const CorpusCase kCorpus[] = {
    {"face_jpb_DOM_GMT_DCS.an2", {}},
    {"sign_raw.an2", {}},
    {"sign_vec.an2", {}},
    {"type3.an2k", {}},
    {"type4-slaps.an2k", {}},
    {"type9.an2k", {}},
    {"type9-13.an2k", {"warning REPEATED_FIELD 2.034", "error FOREIGN_TAG 13.005"}},
    {"type9-15.an2k", {"warning IDC_MISMATCH 9.002"}},
    {"type9-efs.an2k", {"warning FIELD_ORDER 9.326", "warning FIELD_ORDER 9.314", "warning FIELD_ORDER 9.315"}},
    {"type_3_wvu.an2", {}},
    {"type_5_wvu.an2", {}},
    {"type_6_wvu.an2", {}},
    {"valid1.1.an2", {}},
    {"valid1.2.an2", {}},
    {"valid1.3.an2", {}},
    {"valid1.4.an2", {}},
    {"valid1.5.an2", {"warning REPEATED_FIELD 13.999"}},
    {"valid1.6.an2", {"warning REPEATED_FIELD 13.999"}},
    {"valid1.7.an2", {"warning REPEATED_FIELD 14.999"}},
    {"valid1.8.an2", {}},
    {"valid1.9.an2", {}},
    {"valid1.10.an2", {}},
    {"valid1.11.an2",
     {"warning REPEATED_FIELD 10.999", "warning REPEATED_FIELD 14.999", "warning REPEATED_FIELD 14.999",
      "warning REPEATED_FIELD 14.999", "warning FIELD_FORMAT 15.013", "warning REPEATED_FIELD 15.999",
      "warning REPEATED_FIELD 16.999"}},
    {"valid1.13.an2", {}},
    {"valid1.14.an2", {}},
    {"valid1.15.an2", {}},
    {"valid1.16.an2",
     {"warning REPEATED_FIELD 10.999", "warning REPEATED_FIELD 14.999", "warning REPEATED_FIELD 14.999",
      "warning REPEATED_FIELD 14.999", "warning REPEATED_FIELD 15.999",
      "warning REPEATED_FIELD 16.999"}},
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, GivesItsFindings) {
  const CorpusCase& c = GetParam();
  const std::string bytes = Slurp(c.file);
  // Skips rather than fails, so a build without the corpus still passes. An empty sample file is
  // skipped the same way.
  if (bytes.empty()) GTEST_SKIP() << "sample missing: " << c.file;
  EXPECT_EQ(Problems(Check(bytes)), c.problems);
}

INSTANTIATE_TEST_SUITE_P(Samples, Corpus, ::testing::ValuesIn(kCorpus), [](const auto& info) {
  std::string name = info.param.file;
  // gtest names allow only letters, digits and underscores, so "type9-13.an2k" becomes
  // "type9_13_an2k".
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// Files of a version before a record type or field was defined say so, as information.
TEST(CorpusVersion, NamesTypesAndFieldsTheVersionLacks) {
  const std::string bytes = Slurp("valid1.9.an2");
  if (bytes.empty()) GTEST_SKIP() << "sample missing";
  std::vector<std::string> lines;
  for (const Finding& f : Check(bytes))
    if (f.code == "VERSION") lines.push_back(FormatFinding(f));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "info VERSION type 1 #0 1.002 @14: Version 0201: ANSI/NIST-ITL 1a-1997",
                       "info VERSION type 10 #0 10.013 @350087: Field 10.013 SAP is defined only since version 0300, not in 0201",
                       "info VERSION type 14 #0 @374975: Type-14 records are defined only since version 0300 (ANSI/NIST-ITL 1-2000), not in 0201",
                       "info VERSION type 17 #0 @404085: Type-17 records are defined only since version 0400 (ANSI/NIST-ITL 1-2007), not in 0201"}));
}

}  // namespace
