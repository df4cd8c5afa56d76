// Queries, engine lifecycle and the code tables.
#include <gtest/gtest.h>

#include "nist_engine.h"
#include "transaction_builder.h"

using namespace tb;

namespace {

// Installs a message presenter that collects every presented message into messages. The destructor
// removes it, so later code never calls back into a destroyed object. Declare it after any
// NIST_Engine_Create whose messages should not be captured.
struct Captured {
  std::vector<std::string> messages;
  Captured() {
    SetNISTMessagePresenter([this](const std::string& m) { messages.push_back(m); });
  }
  ~Captured() { SetNISTMessagePresenter(nullptr); }
  // Returns an empty string when nothing was presented.
  std::string last() const { return messages.empty() ? "" : messages.back(); }
};

// ReadRecordTxtField returns null when a query fails. Mapping null to "<null>" lets tests compare
// with EXPECT_EQ on strings instead of handing a null pointer to std::string.
std::string Query(int type, int idc, int field, const char* name) {
  const char* v = ReadRecordTxtField(type, idc, field, name);
  return v ? v : "<null>";
}

// The CNT lists a Type-2 record (IDC 0), two Type-4 records sharing IDC 3 and a Type-10 record
// (IDC 5). The second set of fields puts TCN-42 at Type-1 field 9. The Type-2 record's own IDC
// field is empty.
void LoadSample() {
  Read(Type1({{2, "0"}, {4, "3"}, {4, "3"}, {10, "5"}}, {{9, "TCN-42"}}) + Tagged(2, {{2, ""}, {30, "NAME"}}) +
       Fingerprint(4, 3, "a", 0, 0, 1, {1, 2, 3}) + Fingerprint(4, 3, "b", 0, 0, 1, {9}) +
       Tagged(10, {{2, "5"}, {3, "FACE"}}));
}

}  // namespace

// NIST_Engine_Create resets the engine without reading anything. The existence check then returns
// 0 and presents the not-yet-read message, the query returns null, and no type is flagged present.
TEST(Queries, BeforeAnyReadNothingIsLoaded) {
  NIST_Engine_Create();
  Captured c;
  EXPECT_EQ(CheckIfRecordTypeExists(1), 0);
  EXPECT_EQ(c.last(), "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.");
  EXPECT_EQ(Query(1, 0, 1, ""), "<null>");
  for (int t : kNistRecordTypes) EXPECT_EQ(NistType(t)->present, 0);
}

// A field number of -1 makes the query look the field up by its name instead.
TEST(Queries, TypeOne) {
  LoadSample();
  Captured c;
  EXPECT_EQ(Query(1, 0, -1, "TCN"), "TCN-42");
  EXPECT_EQ(nist_last_error_message, "OK. No error");
  // Field 19 is rejected for Type-1, and the message names the number.
  EXPECT_EQ(Query(1, 0, 19, "x"), "<null>");
  EXPECT_EQ(c.last(), "Error: Type-1 record field number 19 is invalid.\nUnable to Read Type-1 Record");
  EXPECT_EQ(Query(1, 0, -1, "XYZ"), "<null>");
  EXPECT_EQ(c.last(), "Error: Type-1 record with name XYZ was not found in NIST file.\nUnable to Read Type-1 Record");
}

TEST(Queries, FingerprintRecordsByIdcAndName) {
  LoadSample();
  Captured c;
  // Name lookup also works for Type-4, here returning finger position 2.
  EXPECT_EQ(Query(4, 3, -1, "FGP2"), "2");
  // The three positions given to Fingerprint come back padded to six entries, with 255 in each
  // empty slot.
  EXPECT_EQ(Query(4, 3, 4, ""), "1,2,3,255,255,255");  // the first of two with IDC 3
  // item_selected holds the list index of the record the last query matched; 0 is the first of the
  // two IDC-3 records.
  EXPECT_EQ(item_selected, 0);
  EXPECT_EQ(Query(4, 3, -1, "GCA"), "1");
  // No Type-4 record has IDC 7, so the query fails with a message naming that IDC.
  EXPECT_EQ(Query(4, 7, 1, ""), "<null>");
  EXPECT_EQ(c.last(),
            "Error: Type-4 record with supplied IDC (Image Designation Character) = 7 was not found in NIST "
            "file.\nUnable to Read Type-4 Record");
  // Field number 9 is refused for Type-4 records.
  EXPECT_EQ(Query(4, 3, 9, ""), "<null>");
  EXPECT_EQ(c.last(), "Error: Type-4 record field number 9 is invalid.\nUnable to Read Type-4 Record");
  EXPECT_EQ(Query(10, 5, -1, "IMT"), "FACE");
}

TEST(Queries, TypeTwoHoldsValuesOnlyAndEmptyIdcComparesAsOne) {
  LoadSample();
  Captured c;
  // The Type-2 record's IDC field is empty, yet a query for IDC 1 finds it by field number. A
  // lookup by the name NAM finds nothing.
  EXPECT_EQ(Query(2, 1, 30, ""), "NAME");
  EXPECT_EQ(Query(2, 1, -1, "NAM"), "<null>");
  EXPECT_EQ(c.last(), "Error: Type-2 record with name NAM was not found in NIST file.\nUnable to Read Type-2 Record");
  // Asking for a record type the transaction lacks fails before any IDC or field is checked.
  EXPECT_EQ(Query(7, 1, 1, ""), "<null>");
  EXPECT_EQ(c.last(), "Error: Record Type-7 was not found in NIST file.\nUnable to Read Record");
}

// clearNist zeroes the counts, the type4record flag and the Type-1 values but keeps the Type-1
// codes. It leaves Type-4 objects in their list while type4record_binary_has_changed is 0. After
// AllNistHasChanged(1), a second clearNist empties the list.
TEST(Engine, ClearNistKeepsObjectsWhileTheirFlagIsZero) {
  Read(Type1({{4, "1"}, {4, "2"}, {4, "3"}}) + Fingerprint(4, 1, "a") + Fingerprint(4, 2, "b") +
       Fingerprint(4, 3, "c"));
  ASSERT_EQ(t4FileCount, 3);
  EXPECT_EQ(type4record_binary_has_changed, 0);
  clearNist();
  EXPECT_EQ(list_type4_high_resolution_grayscale_fingerprint_image.size(), 3u);
  EXPECT_EQ(t4FileCount, 0);
  EXPECT_EQ(type4record, 0);
  EXPECT_EQ(StringGridInternal1.Value(4), "");
  EXPECT_EQ(StringGridInternal1.Code(4), "TOT");
  // Sets the changed flags, which the second clearNist needs before it will drop the records.
  AllNistHasChanged(1);
  clearNist();
  EXPECT_TRUE(list_type4_high_resolution_grayscale_fingerprint_image.empty());
}

// With nist_error_handler at 1 a message is presented. At 0 it is only stored in
// nist_last_error_message.
TEST(Engine, ErrorHandlerStoresAndPresentsOnlyWhenAsked) {
  NIST_Engine_Create();
  Captured c;
  NISTErrorHandler("Error: one");
  EXPECT_EQ(c.messages.size(), 1u);
  nist_error_handler = 0;
  NISTErrorHandler("Error: two");
  // Restored right away so that later tests in this binary get their messages presented.
  nist_error_handler = 1;
  EXPECT_EQ(c.messages.size(), 1u);
  EXPECT_EQ(nist_last_error_message, "Error: two");
}

// Limits take effect only at the next NIST_Engine_Create, because that is when the tables are
// sized. The third limit sets the Type-2 template to 5000 rows, 0 through 4999. Field 4999 is
// stored; field 5000 lies past the last row.
TEST(Engine, LimitsReplaceTheDefaultsBeforeTheTablesAreSized) {
  NIST_Engine_SetLimits({4096, 2048, 5000});
  NIST_Engine_Create();
  EXPECT_EQ(StringGridInternal2_template.rows(), 5000);
  Read(Type1({{2, "0"}}) + Tagged(2, {{2, "0"}, {4999, "last"}, {5000, "x"}}));
  EXPECT_EQ(list_type2_user_defined_descriptive_text_record.at(0)->fieldGrid.Value(4999), "last");
  // Empty limits bring back the defaults, 16384 Type-2 rows, so later tests see the usual sizes.
  NIST_Engine_SetLimits({});
  NIST_Engine_Create();
  EXPECT_EQ(StringGridInternal2_template.rows(), 16384);
}

// Set(field, start, end) records one field's span, and unset fields take the end of the nearest
// set field before them. Fields 2 and 3 take field 1's end of 15. Fields after 4 take 40. Field 0,
// with nothing set before it, gives 0.
TEST(PositionTables, GapsTakeTheEndOfTheFieldBefore) {
  PositionTables p(20);
  p.Set(1, 10, 15);
  p.Set(4, 30, 40);
  EXPECT_EQ(p.fieldStart(2), 15);
  EXPECT_EQ(p.fieldEnd(3), 15);
  EXPECT_EQ(p.fieldStart(4), 30);
  EXPECT_EQ(p.fieldEnd(19), 40);
  EXPECT_EQ(p.fieldEnd(0), 0);
}

// The result wraps to a signed 32-bit value: "ffffffff" gives -1, and "100000000" keeps only its
// low 32 bits, giving 0. Empty input gives 0, and "01f4" is 1*256 + 15*16 + 4 = 500.
TEST(Tables, HexToDecimal) {
  const std::pair<const char*, const char*> cases[] = {
      {"0000001e", "30"}, {"FF", "255"}, {"ffffffff", "-1"}, {"100000000", "0"}, {"", "0"}, {"01f4", "500"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ConvertHexStringToDecimalString(in), out) << in;
}

TEST(Tables, CodeTexts) {
  // Codes outside the tables, including negative ones, map to "Unknown" in both compression
  // tables.
  EXPECT_EQ(ConvertGrayscaleColorImageCompressionCodeIntoStr(1), "WSQ");
  EXPECT_EQ(ConvertGrayscaleColorImageCompressionCodeIntoStr(7), "Unknown");
  EXPECT_EQ(ConvertGrayscaleColorImageCompressionCodeIntoStr(-1), "Unknown");
  EXPECT_EQ(ConvertBinaryImageCompressionCodeIntoStr(1), "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)");
  EXPECT_EQ(ConvertBinaryImageCompressionCodeIntoStr(2), "Unknown");
  EXPECT_EQ(ConvertFingerPositionCodeIntoStr("19"), "EJI or tip");
  EXPECT_EQ(ConvertFingerPositionCodeIntoStr("255"), "Empty");
  // Unlisted finger positions give an empty string, and so does "01", even though it has a leading
  // zero.
  EXPECT_EQ(ConvertFingerPositionCodeIntoStr("15"), "");
  EXPECT_EQ(ConvertFingerPositionCodeIntoStr("01"), "");
  // The impression table returns an empty string for "9" but "Unknown" for "29".
  EXPECT_EQ(ConvertFingerImpressionTypeCodeIntoStr("9"), "");
  EXPECT_EQ(ConvertFingerImpressionTypeCodeIntoStr("29"), "Unknown");
}

// Type2FieldNameReload relabels the shared Type-2 template in place. A row with no entry in the
// chosen naming gets its own number as code and "User-defined field" as description. Each reload
// clears the previous naming's entries, so row 2027 goes back to "2027".
TEST(Tables, TypeTwoNamings) {
  NIST_Engine_Create();
  const GridLabels& t = StringGridInternal2_template;
  Type2FieldNameReload(2);
  // Row 16383 is the last row under the default limit of 16384.
  for (int row : {8, 50, 66, 68, 90, 97, 100, 2000, 2028, 16383}) {
    EXPECT_EQ(t.code[static_cast<size_t>(row)], std::to_string(row)) << row;
    EXPECT_EQ(t.description[static_cast<size_t>(row)], "User-defined field");
  }
  EXPECT_EQ(t.code[33], "FPC");
  EXPECT_EQ(t.code[34], "FPC");
  EXPECT_EQ(t.code[2027], "DATUM_ID");
  Type2FieldNameReload(1);
  EXPECT_EQ(t.code[3], "SYS");
  EXPECT_EQ(t.code[2027], "2027");  // no FBI entry left behind
  EXPECT_EQ(t.code[85], "ARI");
  // Naming 7 gives row 3 a numeric code, so none of the earlier names survive this reload.
  Type2FieldNameReload(7);
  EXPECT_EQ(t.code[3], "3");
}

// Rows a type does not name show their number as code, as row 500 of Type-11 does. Type-18 grids
// have 999 rows.
TEST(Tables, GridLabelsOfTheModernTypes) {
  EXPECT_EQ(NistGridLabels(11)->code[4], "SRC");
  EXPECT_EQ(NistGridLabels(11)->description[4], "Source agency; //SRC");
  EXPECT_EQ(NistGridLabels(11)->code[500], "500");
  EXPECT_EQ(NistGridLabels(12)->code[990], "T10C");
  EXPECT_EQ(NistGridLabels(20)->code[11], "CGA");
  EXPECT_EQ(NistGridRows(18), 999);
  EXPECT_EQ(NistGridLabels(1)->columnWidths[1], 400);
}

// Types 18 and 20 are read, checked for presence and queried like the older types.
TEST(Queries, ModernTypesAreCovered) {
  Read(Type1({{18, "1"}, {20, "2"}}) + Tagged(18, {{2, "1"}, {4, "LAB-7"}}) +
       Tagged(20, {{2, "2"}, {11, "PNG"}, {999, "x"}}));
  Captured c;
  EXPECT_EQ(CheckIfRecordTypeExists(18), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(22), 0);
  // The name SRC resolves to Type-18 field 4, where the value LAB-7 was stored.
  EXPECT_EQ(Query(18, 1, -1, "SRC"), "LAB-7");
  EXPECT_EQ(Query(20, 2, 11, ""), "PNG");
  // Type-20 field 11 is also copied into the record's CGA member.
  EXPECT_EQ(list_type20_source_representation_record.at(0)->CGA, "PNG");
}
