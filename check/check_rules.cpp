// The built-in field tables and the list of finding codes. Data only: an agency
// profile adds rows of the same shape.
#include "check_internal.h"

namespace nist_check {

namespace {

// Single-letter severities keep each row short; W is also the default format severity a Row takes
// when none is passed.
constexpr Severity E = Severity::kError;
constexpr Severity W = Severity::kWarning;
constexpr Severity I = Severity::kInfo;

using C = CharClass;

// Shorthands for the common shapes, so that the table reads as one row a field.
struct Row {
  // The FieldRule this row fills in; MakeTable moves it out into the final table, so a Row exists
  // only while the table is being built.
  FieldRule rule;
  // Arguments follow the table columns in order. Omitted trailing ones mean no allowed-code list
  // (""), no subfields and warning severity. For example, Header's LEN row passes E explicitly so
  // that a bad LEN becomes an error.
  Row(int type, int field, const char* mnemonic, C cls, int minLength, int maxLength, bool mandatory, int since,
      const char* allowed = "", bool subfields = false, Severity severity = W) {
    rule.type = type;
    rule.field = field;
    rule.mnemonic = mnemonic;
    rule.charClass = cls;
    rule.minLength = minLength;
    rule.maxLength = maxLength;
    rule.mandatory = mandatory;
    rule.sinceVersion = since;
    rule.allowed = allowed;
    rule.subfields = subfields;
    // The severity of this field's FIELD_FORMAT findings. FindingCodes lists FIELD_FORMAT as a
    // warning, so rows passing E are the vital fields where a bad value is an error instead.
    rule.formatSeverity = severity;
  }
};

// Named values for the mandatory column, so a row reads M or O rather than a bare true or false.
constexpr bool M = true;   // mandatory
constexpr bool O = false;  // optional

// A comma-separated list of single values and ranges. It is shared by the IMP field of types 3 to
// 6, 9, 13 to 15 and 19.
constexpr const char* kImpressions = "0-8,10-15,20-29";
// Codes separated by '|'. The tagged list is used for CGA through VariableResolution, so by types
// 13 to 16 and 19. The face list, which has no WSQ entries, is used by types 10 and 17.
constexpr const char* kTaggedCompressions = "NONE|WSQ|WSQ20|JPEGB|JPEGL|JP2|JP2L|PNG";
constexpr const char* kFaceCompressions = "NONE|JPEGB|JPEGL|JP2|JP2L|PNG";
// Used by CSP in types 10 and 17, and by type 16's optional field 13.
constexpr const char* kColourSpaces = "GRAY|RGB|SRGB|YCC|SYCC|UNK";

// LEN and IDC of a tagged type, defined since `since`.
void Header(std::vector<Row>& rows, int type, int since) {
  // Both header fields are mandatory from `since` and report format errors at error severity. The
  // tagged IDC allows at most 2 characters, while the binary rows below allow 3.
  rows.push_back({type, 1, "LEN", C::kNumeric, 1, 10, M, since, "", false, E});
  rows.push_back({type, 2, "IDC", C::kNumeric, 1, 2, M, since, "0-99", false, E});
}

// Fields 3 to 13 of the variable-resolution image types (13 to 16, 19).
void VariableResolution(std::vector<Row>& rows, int type, int since, const char* f3, const char* date,
                        const char* f13, const char* positions) {
  // Each call adds LEN, IDC, fields 3 to 13, 16, 17, 20 and 999 for one type. Callers then append
  // any type-specific fields after 999.
  Header(rows, type, since);
  // Type 16's field 3 takes the given mnemonic as free text of up to 35 characters. Every other
  // type gets a numeric field checked against kImpressions.
  if (type == 16)
    rows.push_back({type, 3, f3, C::kAny, 1, 35, M, since});
  else
    rows.push_back({type, 3, f3, C::kNumeric, 1, 2, M, since, kImpressions});
  rows.push_back({type, 4, "SRC", C::kPrintable, 1, 35, M, since});
  rows.push_back({type, 5, date, C::kDate, 8, 8, M, since});
  rows.push_back({type, 6, "HLL", C::kNumeric, 1, 5, M, since, "1-99999", false, E});
  rows.push_back({type, 7, "VLL", C::kNumeric, 1, 5, M, since, "1-99999", false, E});
  rows.push_back({type, 8, "SLC", C::kNumeric, 1, 1, M, since, "0-2"});
  rows.push_back({type, 9, "HPS", C::kNumeric, 1, 5, M, since});
  rows.push_back({type, 10, "VPS", C::kNumeric, 1, 5, M, since});
  rows.push_back({type, 11, "CGA", C::kAlphaNumeric, 1, 5, M, since, kTaggedCompressions, false, E});
  rows.push_back({type, 12, "BPX", C::kNumeric, 1, 2, M, since, "1-64"});
  // Type 16's field 13 is an optional CSP defined only from 400, whatever `since` is. Other types
  // get a mandatory subfield list checked against `positions`. Type 16 therefore ignores f13 and
  // positions, which is why it is called with "".
  if (type == 16)
    rows.push_back({type, 13, "CSP", C::kAlpha, 1, 4, O, 400, kColourSpaces});
  else
    rows.push_back({type, 13, f13, C::kNumeric, 1, 3, M, since, positions, true});
  rows.push_back({type, 16, "SHPS", C::kNumeric, 1, 5, O, since, "1-99999"});
  rows.push_back({type, 17, "SVPS", C::kNumeric, 1, 5, O, since, "1-99999"});
  rows.push_back({type, 20, "COM", C::kAny, 1, 126, O, since});
  // Every type built by VariableResolution gets a mandatory DATA field.
  rows.push_back({type, 999, "DATA", C::kAny, 0, 0, M, since});
}

// Rows are appended in the order written, not sorted by type or field. For example, type 13's
// fields 14, 15 and 24 come after its 999.
std::vector<FieldRule> MakeTable() {
  std::vector<Row> rows;

  // Type-1: transaction information.
  rows.push_back({1, 1, "LEN", C::kNumeric, 1, 10, M, 200, "", false, E});
  // The version codes share one numeric scale with the `since` column. A 4-digit VER of "0400"
  // parses as 400, which falls in the list. The same scale is used for field 13 of type 10 (300)
  // or type 99 (400).
  rows.push_back({1, 2, "VER", C::kNumeric, 4, 4, M, 200, "200-201,300,400,500-502"});
  // CNT is one of the few Type-1 fields whose bad format is an error, alongside LEN.
  rows.push_back({1, 3, "CNT", C::kAny, 1, 0, M, 200, "", false, E});
  rows.push_back({1, 4, "TOT", C::kAlphaNumeric, 1, 16, M, 200});
  rows.push_back({1, 5, "DAT", C::kDate, 8, 8, M, 200});
  rows.push_back({1, 6, "PRY", C::kNumeric, 1, 1, O, 200, "1-9"});
  rows.push_back({1, 7, "DAI", C::kPrintable, 1, 35, M, 200});
  rows.push_back({1, 8, "ORI", C::kPrintable, 1, 35, M, 200});
  rows.push_back({1, 9, "TCN", C::kPrintable, 1, 40, M, 200});
  rows.push_back({1, 10, "TCR", C::kPrintable, 1, 40, O, 200});
  // NSR and NTR must be exactly 5 characters of the decimal class.
  rows.push_back({1, 11, "NSR", C::kDecimal, 5, 5, M, 200});
  rows.push_back({1, 12, "NTR", C::kDecimal, 5, 5, M, 200});
  rows.push_back({1, 13, "DOM", C::kAny, 1, 0, O, 300});
  // GMT uses the same 15-character class as type 99's BCD.
  rows.push_back({1, 14, "GMT", C::kGmt, 15, 15, O, 300});
  rows.push_back({1, 15, "DCS", C::kAny, 1, 0, O, 300});
  rows.push_back({1, 16, "APS", C::kAny, 1, 0, O, 500});
  rows.push_back({1, 17, "ANM", C::kAny, 1, 0, O, 500});
  rows.push_back({1, 18, "GNS", C::kAny, 1, 0, O, 500});

  // Type-2: user-defined text; only its header is common ground.
  Header(rows, 2, 200);

  // Types 3 to 6: the binary fingerprint header, its bytes read as numbers.
  for (int type = 3; type <= 6; ++type) {
    rows.push_back({type, 1, "LEN", C::kNumeric, 1, 10, M, 200, "", false, E});
    rows.push_back({type, 2, "IDC", C::kNumeric, 1, 3, M, 200, "0-99", false, E});
    rows.push_back({type, 3, "IMP", C::kNumeric, 1, 3, M, 200, kImpressions});
    // FGP is checked as a subfield list against the allowed values.
    rows.push_back({type, 4, "FGP", C::kNumeric, 1, 3, M, 200, "0-15,255", true});
    rows.push_back({type, 5, "ISR", C::kNumeric, 1, 3, M, 200, "0-1"});
    rows.push_back({type, 6, "HLL", C::kNumeric, 1, 5, M, 200, "1-65535", false, E});
    rows.push_back({type, 7, "VLL", C::kNumeric, 1, 5, M, 200, "1-65535", false, E});
    // The range depends on the loop variable: types 3 and 4 allow "0-6", while types 5 and 6 allow
    // only "0-1".
    rows.push_back({type, 8, "GCA", C::kNumeric, 1, 3, M, 200, type <= 4 ? "0-6" : "0-1", false, E});
  }
  // Type-7: user-defined image; only LEN and IDC are common ground.
  rows.push_back({7, 1, "LEN", C::kNumeric, 1, 10, M, 200, "", false, E});
  rows.push_back({7, 2, "IDC", C::kNumeric, 1, 3, M, 200, "0-99", false, E});
  // Type-8: signature.
  rows.push_back({8, 1, "LEN", C::kNumeric, 1, 10, M, 200, "", false, E});
  rows.push_back({8, 2, "IDC", C::kNumeric, 1, 3, M, 200, "0-99", false, E});
  rows.push_back({8, 3, "SIG", C::kNumeric, 1, 3, M, 200, "0-1"});
  // SRT is the only Type-8 field beyond the header whose format finding is an error.
  rows.push_back({8, 4, "SRT", C::kNumeric, 1, 3, M, 200, "0-2", false, E});
  rows.push_back({8, 5, "ISR", C::kNumeric, 1, 3, M, 200, "0-1"});
  // Unlike the other image types, Type-8 HLL and VLL allow 0 and report only warnings.
  rows.push_back({8, 6, "HLL", C::kNumeric, 1, 5, M, 200, "0-65535"});
  rows.push_back({8, 7, "VLL", C::kNumeric, 1, 5, M, 200, "0-65535"});

  // Type-9: minutiae.
  Header(rows, 9, 200);
  rows.push_back({9, 3, "IMP", C::kNumeric, 1, 2, M, 200, kImpressions});
  rows.push_back({9, 4, "FMT", C::kAlpha, 1, 1, M, 200, "S|U"});
  rows.push_back({9, 5, "OFR", C::kAny, 1, 0, O, 200});
  // Type-9's FGP is optional, unlike the binary types, and has its own range list.
  rows.push_back({9, 6, "FGP", C::kNumeric, 1, 2, O, 200, "0-16,19-38", true});
  rows.push_back({9, 7, "FPC", C::kAny, 1, 0, O, 200});
  rows.push_back({9, 8, "CRP", C::kAny, 1, 0, O, 200});
  rows.push_back({9, 9, "DLT", C::kAny, 1, 0, O, 200});
  rows.push_back({9, 10, "MIN", C::kNumeric, 1, 3, O, 200});
  rows.push_back({9, 11, "RDG", C::kNumeric, 1, 1, O, 200, "0-1"});
  rows.push_back({9, 12, "MRC", C::kAny, 1, 0, O, 200});

  // Type-10: face, SMT.
  Header(rows, 10, 201);
  rows.push_back({10, 3, "IMT", C::kAlpha, 1, 0, M, 201, "FACE|SCAR|MARK|TATTOO"});
  rows.push_back({10, 4, "SRC", C::kPrintable, 1, 35, M, 201});
  rows.push_back({10, 5, "PHD", C::kDate, 8, 8, M, 201});
  rows.push_back({10, 6, "HLL", C::kNumeric, 1, 5, M, 201, "1-99999", false, E});
  rows.push_back({10, 7, "VLL", C::kNumeric, 1, 5, M, 201, "1-99999", false, E});
  rows.push_back({10, 8, "SLC", C::kNumeric, 1, 1, M, 201, "0-2"});
  rows.push_back({10, 9, "HPS", C::kNumeric, 1, 5, M, 201});
  rows.push_back({10, 10, "VPS", C::kNumeric, 1, 5, M, 201});
  rows.push_back({10, 11, "CGA", C::kAlphaNumeric, 1, 5, M, 201, kFaceCompressions, false, E});
  rows.push_back({10, 12, "CSP", C::kAlpha, 1, 4, M, 201, kColourSpaces});
  rows.push_back({10, 13, "SAP", C::kNumeric, 1, 2, O, 300});
  // The ternary picks the mnemonic for each of the three field numbers in turn.
  for (int f : {20, 21, 22}) rows.push_back({10, f, f == 20 ? "POS" : f == 21 ? "POA" : "PXS", C::kAny, 1, 0, O, 300});
  // Indexed by f - 23, so the array needs one name for each of fields 23 to 30. Extending the loop
  // without extending the array reads past its end.
  const char* face2007[] = {"PAS", "SQS", "SPA", "SXS", "SEC", "SHC", "FFP", "DMM"};
  for (int f = 23; f <= 30; ++f) rows.push_back({10, f, face2007[f - 23], C::kAny, 1, 0, O, 400});
  const char* smt[] = {"SMT", "SMS", "SMD", "COL"};
  for (int f = 40; f <= 43; ++f) rows.push_back({10, f, smt[f - 40], C::kAny, 1, 0, O, 300});
  rows.push_back({10, 999, "DATA", C::kAny, 0, 0, M, 201});

  // Types 13 to 16: variable-resolution images.
  VariableResolution(rows, 13, 300, "IMP", "LCD", "FGP", "0-16,19-38");
  rows.push_back({13, 14, "SPD", C::kAny, 1, 0, O, 400});
  rows.push_back({13, 15, "PPC", C::kAny, 1, 0, O, 400});
  rows.push_back({13, 24, "LQM", C::kAny, 1, 0, O, 400});
  VariableResolution(rows, 14, 300, "IMP", "TCD", "FGP", "0-15,19,40-50");
  // The array holds two names, indexed by f - 14 for fields 14 and 15.
  const char* tenprint2007[] = {"PPD", "PPC"};
  for (int f = 14; f <= 15; ++f) rows.push_back({14, f, tenprint2007[f - 14], C::kAny, 1, 0, O, 400});
  rows.push_back({14, 18, "AMP", C::kAny, 1, 0, O, 400});
  // Five names cover fields 21 to 25, indexed by f - 21.
  const char* tenprintQuality[] = {"SEG", "NQM", "SQM", "FQM", "ASEG"};
  for (int f = 21; f <= 25; ++f) rows.push_back({14, f, tenprintQuality[f - 21], C::kAny, 1, 0, O, 400});
  rows.push_back({14, 30, "DMM", C::kAny, 1, 0, O, 400});
  VariableResolution(rows, 15, 300, "IMP", "PCD", "PLP", "20-38");
  rows.push_back({15, 24, "PQM", C::kAny, 1, 0, O, 400});
  rows.push_back({15, 30, "DMM", C::kAny, 1, 0, O, 400});
  // Type 16 passes empty f13 and positions, since its field 13 is built as CSP instead.
  VariableResolution(rows, 16, 300, "UDI", "UTD", "", "");
  rows.push_back({16, 24, "UQS", C::kAny, 1, 0, O, 400});
  rows.push_back({16, 30, "DMM", C::kAny, 1, 0, O, 400});

  // Type-17: iris.
  Header(rows, 17, 400);
  rows.push_back({17, 3, "FID", C::kNumeric, 1, 1, M, 400, "0-2"});
  rows.push_back({17, 4, "SRC", C::kPrintable, 1, 35, M, 400});
  rows.push_back({17, 5, "ICD", C::kDate, 8, 8, M, 400});
  rows.push_back({17, 6, "HLL", C::kNumeric, 1, 5, M, 400, "1-99999", false, E});
  rows.push_back({17, 7, "VLL", C::kNumeric, 1, 5, M, 400, "1-99999", false, E});
  rows.push_back({17, 8, "SLC", C::kNumeric, 1, 1, M, 400, "0-2"});
  rows.push_back({17, 9, "HPS", C::kNumeric, 1, 5, M, 400});
  rows.push_back({17, 10, "VPS", C::kNumeric, 1, 5, M, 400});
  rows.push_back({17, 11, "CGA", C::kAlphaNumeric, 1, 5, M, 400, kFaceCompressions, false, E});
  rows.push_back({17, 12, "BPX", C::kNumeric, 1, 2, M, 400, "1-64"});
  rows.push_back({17, 13, "CSP", C::kAlpha, 1, 4, M, 400, kColourSpaces});
  // Thirteen names for fields 14 to 26, indexed by f - 14. The array and the loop bounds must
  // change together.
  const char* iris[] = {"RAE", "RAU", "IPC", "DUI", "GUI", "MMS", "ECL", "COM", "SHPS", "SVPS", "IQS", "ALS", "IRD"};
  for (int f = 14; f <= 26; ++f) rows.push_back({17, f, iris[f - 14], C::kAny, 1, 0, O, 400});
  rows.push_back({17, 30, "DMM", C::kAny, 1, 0, O, 400});
  rows.push_back({17, 999, "DATA", C::kAny, 0, 0, M, 400});

  // Types 11, 12, 18, 20 to 22, 98: their header is the common ground here.
  for (int type : {11, 12}) Header(rows, type, 501);
  for (int type : {18, 20, 21, 22, 98}) Header(rows, type, 500);
  // Type-19: plantar, laid out like the palm record.
  VariableResolution(rows, 19, 500, "IMP", "PCD", "FGP", "60-79");

  // Type-99: CBEFF biometric data.
  Header(rows, 99, 400);
  rows.push_back({99, 4, "SRC", C::kPrintable, 1, 35, M, 400});
  rows.push_back({99, 5, "BCD", C::kGmt, 15, 15, M, 400});
  rows.push_back({99, 100, "HDV", C::kNumeric, 4, 4, M, 400});
  // BTY, BFO and BFT use the hex class with fixed lengths of 8, 4 and 4.
  rows.push_back({99, 101, "BTY", C::kHex, 8, 8, M, 400});
  rows.push_back({99, 102, "BDQ", C::kAny, 1, 0, O, 400});
  rows.push_back({99, 103, "BFO", C::kHex, 4, 4, M, 400});
  rows.push_back({99, 104, "BFT", C::kHex, 4, 4, M, 400});
  rows.push_back({99, 999, "BDB", C::kAny, 0, 0, M, 400});

  std::vector<FieldRule> table;
  table.reserve(rows.size());
  // Moving each rule out leaves the Row vector holding empty shells, which is fine because rows is
  // discarded on return.
  for (Row& r : rows) table.push_back(std::move(r.rule));
  return table;
}

}  // namespace

const std::vector<FieldRule>& BuiltInFieldRules() {
  // A function-local static is built on the first call, with thread-safe initialisation since
  // C++11. Later calls return the same vector, so the reference stays valid for the whole program.
  static const std::vector<FieldRule> table = MakeTable();
  return table;
}

const std::vector<CodeInfo>& FindingCodes() {
  // Each entry gives a code, its listed severity and a one-line meaning. FIELD_FORMAT's listed
  // warning is the default, which rows with E raise to an error.
  static const std::vector<CodeInfo> codes = {
      {"LEN_MISMATCH", E, "a record's LEN differs from where the record really ends"},
      {"TRUNCATED", E, "the file ends inside a record, or before records that CNT lists"},
      {"CNT_MISMATCH", E, "CNT's count or entries disagree with the records present"},
      {"RECORD_COUNT", E, "more or fewer records of a type than the profile allows"},
      {"BAD_TAG", E, "a field does not begin with a readable tag \"T.NNN:\""},
      {"FOREIGN_TAG", E, "a field tagged with another record type inside a record"},
      {"MISSING_FIELD", E, "a mandatory field is absent"},
      {"IMAGE_UNDECODABLE", E, "the record's image data cannot be decoded"},
      {"FIELD_FORMAT", W, "a value of the wrong character class, length or code (error where the field is vital)"},
      {"IDC_MISMATCH", W, "a record's IDC differs from its CNT entry"},
      {"REPEATED_FIELD", W, "a field number occurs twice in a record"},
      {"FIELD_ORDER", W, "tagged fields out of ascending order, or a record whose first field is not its LEN"},
      {"UNKNOWN_TYPE", W, "a record type the reader skipped"},
      {"GEOMETRY_MISMATCH", W, "HLL/VLL or bit depth differ from the decoded image"},
      {"COMPRESSION_MISMATCH", W, "the compression field says one thing and the data is another"},
      {"TRAILING_DATA", W, "bytes after the last record that form no record"},
      {"NOT_WELL_FORMED", E, "an XML file that is not well-formed XML (no other check can run)"},
      {"VERSION", I, "the version in 1.002, and any record type or field that version does not define"},
      {"TOO_MANY_FINDINGS", I, "the list was cut; the count of the findings left out"},
  };
  return codes;
}

}  // namespace nist_check
