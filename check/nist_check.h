// The transaction checker: walks a transaction's bytes and its record model
// and lists every problem it finds, each with its place. Plain C++ (no Qt):
// the command-line tool, the tests and the fuzz target use it as it is, and
// the image checks come in through an ImageProbe the caller supplies.
//
// Reentrant: everything a check needs is passed in and every finding is
// returned; the rule tables are constant.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nist_model.h"

namespace nist_check {

enum class Severity { kError, kWarning, kInfo };

// "error", "warning", "info".
const char* SeverityName(Severity severity);

struct Finding {
  Severity severity = Severity::kError;
  std::string code;                // LEN_MISMATCH, …
  std::optional<int> type;         // record type
  std::optional<int> index;        // position among the records of its type
  std::optional<std::string> idc;  // the record's IDC as written
  // The field as "T.NNN": its tag's record type and number (a stray tag may
  // name another type than its record's).
  std::optional<int> fieldType;
  std::optional<int> fieldNumber;
  std::optional<long long> offset;  // byte offset in the file
  std::string message;

  // "T.NNN", or "" without a field.
  std::string FieldText() const;
};

// ---------------------------------------------------------------------------
// Rules as data

enum class CharClass {
  kAny,           // anything but the separators FS and GS
  kNumeric,       // digits
  kAlpha,         // letters
  kAlphaNumeric,  // letters and digits
  kPrintable,     // printable ASCII (blank included)
  kDecimal,       // digits with at most one period ("19.69")
  kDate,          // a real date, YYYYMMDD (YYYY-MM-DD in the XML encoding)
  kGmt,           // YYYYMMDDhhmmssZ
  kHex,           // hexadecimal digits
};

// One row of a record type's field table. An agency profile adds rows of the
// same shape (and replaces a built-in row of the same type and field).
struct FieldRule {
  int type = 0;
  int field = 0;
  std::string mnemonic;
  CharClass charClass = CharClass::kAny;
  int minLength = 0;  // of each value; 0: no bound
  int maxLength = 0;  // 0: no bound
  bool mandatory = false;
  int sinceVersion = 200;  // the 1.002 version that defines the field, as a number (0300 -> 300)
  // Allowed values: numeric ranges "1-14,255" for numeric fields, texts
  // "NONE|WSQ20|JPEGB" otherwise; empty allows any value of the class.
  std::string allowed;
  bool subfields = false;                      // RS-separated values, each checked alone
  Severity formatSeverity = Severity::kWarning;  // of a FIELD_FORMAT finding on this field
};

// How many records of a type a transaction may hold.
struct RecordCountRule {
  int type = 0;
  int min = 0;
  int max = -1;  // -1: no upper bound
};

// Extra rules, such as an agency's mandatory Type-2 fields and allowed record
// counts. Rows are added to the built-in tables; a row of the same type and
// field replaces the built-in one.
struct CheckProfile {
  std::string name;
  std::vector<FieldRule> fields;
  std::vector<RecordCountRule> recordCounts;
};

// The built-in table, every type's rows in field order.
const std::vector<FieldRule>& BuiltInFieldRules();

// ---------------------------------------------------------------------------
// Image checks

// What the caller's image decode says about one record.
struct ImageFacts {
  bool picture = false;   // the record's data is meant to be a picture
  bool decodeKnown = true;  // false: not decoded yet, so decoded, width, height and failure say nothing
  bool decoded = false;   // and a picture was made of it
  int width = 0;
  int height = 0;
  int channels = 0;       // what the data declares: 1 gray, 3 colour; 0 not known
  int rawBits = 0;        // uncompressed data: 8 gray (per sample), 1 binary; 0 otherwise
  std::string failure;    // why no picture was made
  std::string label;      // what the compression field says the data is
  std::string data;       // what the data is by its content; "" when not recognised
  bool labelMismatch = false;  // label and data disagree
};

using ImageProbe = std::function<ImageFacts(const NistRecord& record)>;

// ---------------------------------------------------------------------------
// The check

enum class Encoding { kTraditional, kXml };

struct CheckInput {
  const NistTransaction* transaction = nullptr;
  // The bytes of a traditional transaction (the transaction's own when empty).
  std::string_view bytes;
  Encoding encoding = Encoding::kTraditional;
  const CheckProfile* profile = nullptr;  // extra rules; none when null
  const ImageProbe* images = nullptr;     // no image checks when null
  // Findings beyond this many are dropped and counted in one last finding.
  size_t maxFindings = 10000;
};

std::vector<Finding> CheckTransaction(const CheckInput& input);

// Counts by severity.
struct FindingCounts {
  int errors = 0, warnings = 0, infos = 0;
};
FindingCounts CountFindings(const std::vector<Finding>& findings);

// "error LEN_MISMATCH type 2 #0 2.001 @1234: message" (absent parts left out).
std::string FormatFinding(const Finding& finding);

// {"file": …, "findings": [{"severity", "code", "type", "index", "idc",
// "field", "offset", "message"}]}; absent parts null. Byte strings map byte
// for byte to U+0000–U+00FF.
std::string FindingsJson(std::string_view fileName, const std::vector<Finding>& findings);

// Bytes as a JSON string, each byte read as Latin-1 (transaction text has no
// declared encoding); control bytes escaped. What every command-line JSON
// output of a transaction's text writes.
std::string JsonQuoted(std::string_view bytes);

// Every code with its severity and one line on what it means (the viewer's
// tool tips; the README lists the same).
struct CodeInfo {
  const char* code;
  Severity severity;  // the code's own; FIELD_FORMAT takes its rule's
  const char* meaning;
};
const std::vector<CodeInfo>& FindingCodes();

}  // namespace nist_check
