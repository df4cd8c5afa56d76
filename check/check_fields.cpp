// Field checks of one record (presence, order, repetition, formats, version)
// and its image checks, both from the record as the checker read it.
#include <algorithm>

#include "check_internal.h"

namespace nist_check::detail {

namespace {

// Record separator: it divides a field value into subfields.
constexpr char kRS = 0x1E;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool AllOf(std::string_view v, bool (*pred)(char)) { return std::all_of(v.begin(), v.end(), pred); }

// Gregorian leap rule: a year divisible by 100 is leap only if also divisible by 400. month must
// be 1 to 12; RealDate checks that range before it calls this.
int DaysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// No sign or overflow handling. Callers pass at most four characters already checked to be digits.
int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// YYYYMMDD, or YYYY-MM-DD in the XML encoding, naming a day that exists.
bool RealDate(std::string_view v, bool xml) {
  std::string compact;
  if (xml) {
    if (v.size() != 10 || v[4] != '-' || v[7] != '-') return false;
    compact = std::string(v.substr(0, 4)) + std::string(v.substr(5, 2)) + std::string(v.substr(8, 2));
  } else {
    compact = std::string(v);
  }
  if (compact.size() != 8 || !AllOf(compact, IsDigit)) return false;
  const int year = Number(std::string_view(compact).substr(0, 4));
  const int month = Number(std::string_view(compact).substr(4, 2));
  const int day = Number(std::string_view(compact).substr(6, 2));
  return year >= 1000 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

// YYYYMMDDhhmmssZ.
bool RealGmt(std::string_view v) {
  if (v.size() != 15 || v[14] != 'Z' || !RealDate(v.substr(0, 8), false)) return false;
  const std::string_view t = v.substr(8, 6);
  if (!AllOf(t, IsDigit)) return false;
  return Number(t.substr(0, 2)) < 24 && Number(t.substr(2, 2)) < 60 && Number(t.substr(4, 2)) < 61;
}

// Whether a value is one the rule allows: numeric ranges "1-14,255" or texts "A|B".
bool Allowed(const std::string& allowed, std::string_view v) {
  if (allowed.empty()) return true;
  if (IsDigit(allowed[0])) {
    long long n = 0;
    if (!ParseNumber(v, n)) return false;
    size_t from = 0;
    while (from <= allowed.size()) {
      size_t comma = allowed.find(',', from);
      if (comma == std::string::npos) comma = allowed.size();
      const std::string_view range = std::string_view(allowed).substr(from, comma - from);
      const size_t dash = range.find('-');
      long long lo = 0, hi = 0;
      if (dash == std::string_view::npos) {
        if (ParseNumber(range, lo) && n == lo) return true;
      } else if (ParseNumber(range.substr(0, dash), lo) && ParseNumber(range.substr(dash + 1), hi) && n >= lo &&
                 n <= hi) {
        return true;
      }
      from = comma + 1;
    }
    return false;
  }
  // Text mode: the value must equal one bar-separated alternative exactly, including case.
  size_t from = 0;
  while (from <= allowed.size()) {
    size_t bar = allowed.find('|', from);
    if (bar == std::string::npos) bar = allowed.size();
    if (std::string_view(allowed).substr(from, bar - from) == v) return true;
    from = bar + 1;
  }
  return false;
}

// Rule text for messages, with bars shown as commas.
std::string AllowedText(const std::string& allowed) {
  std::string out = allowed;
  std::replace(out.begin(), out.end(), '|', ',');
  return out;
}

// What is wrong with one value; "" when nothing is.
std::string ValueProblem(const FieldRule& rule, std::string_view v, bool xml) {
  if (v.empty()) return rule.minLength > 0 ? "is empty" : "";
  switch (rule.charClass) {
    case CharClass::kAny:
      break;
    case CharClass::kNumeric:
      if (!AllOf(v, IsDigit)) return "is not a number";
      break;
    case CharClass::kAlpha:
      if (!AllOf(v, IsAlpha)) return "holds characters other than letters";
      break;
    case CharClass::kAlphaNumeric:
      if (!AllOf(v, [](char c) { return IsAlpha(c) || IsDigit(c); })) return "holds characters other than letters and digits";
      break;
    case CharClass::kPrintable:
      if (!AllOf(v, [](char c) { return c >= 0x20 && c <= 0x7E; })) return "holds characters that are not printable";
      break;
    case CharClass::kDecimal: {
      // A lone "." is refused, while "1." and ".5" pass.
      const auto dots = std::count(v.begin(), v.end(), '.');
      if (dots > 1 || !AllOf(v, [](char c) { return IsDigit(c) || c == '.'; }) || v == ".")
        return "is not a number (digits with at most one period)";
      break;
    }
    // Dates return here, so the length limits are never applied to them. A GMT value returns
    // before both length and allowed checks, and in XML it is not checked at all.
    case CharClass::kDate:
      if (!RealDate(v, xml)) return xml ? "is not a real date (YYYY-MM-DD)" : "is not a real date (YYYYMMDD)";
      return Allowed(rule.allowed, v) ? "" : "is not one of " + AllowedText(rule.allowed);
    case CharClass::kGmt:
      if (xml) return "";
      if (!RealGmt(v)) return "is not a time YYYYMMDDhhmmssZ";
      return "";
    case CharClass::kHex:
      if (!AllOf(v, IsHex)) return "is not hexadecimal";
      break;
  }
  // The length is clamped to 2^30 so the conversion to int cannot overflow.
  const int n = static_cast<int>(std::min<size_t>(v.size(), 1 << 30));
  if ((rule.minLength > 0 && n < rule.minLength) || (rule.maxLength > 0 && n > rule.maxLength)) {
    // Wording examples: minLength 8 with maxLength 8 gives "8"; 2 with no maximum gives "2 or
    // more"; 1 with 20 gives "1 to 20".
    const std::string expected = rule.minLength == rule.maxLength
                                     ? std::to_string(rule.minLength)
                                     : std::to_string(rule.minLength) +
                                           (rule.maxLength > 0 ? " to " + std::to_string(rule.maxLength) : " or more");
    return "has " + std::to_string(n) + " characters, not " + expected;
  }
  if (!Allowed(rule.allowed, v)) return "is not one of " + AllowedText(rule.allowed);
  return "";
}

// A value split into its RS-separated subfields (numbers also by commas).
std::vector<std::string_view> Subfields(const FieldRule& rule, std::string_view v) {
  std::vector<std::string_view> parts;
  if (!rule.subfields) {
    parts.push_back(v);
    return parts;
  }
  size_t from = 0;
  for (size_t i = 0; i <= v.size(); ++i) {
    if (i == v.size() || v[i] == kRS || (rule.charClass == CharClass::kNumeric && v[i] == ',')) {
      parts.push_back(v.substr(from, i - from));
      from = i + 1;
    }
  }
  return parts;
}

// Names the standard for each known 1.002 value. nullptr marks a value that is not a version,
// which CheckVersion turns into version 0.
const char* VersionName(int version) {
  switch (version) {
    case 200: return "ANSI/NIST-CSL 1-1993";
    case 201: return "ANSI/NIST-ITL 1a-1997";
    case 300: return "ANSI/NIST-ITL 1-2000";
    case 400: return "ANSI/NIST-ITL 1-2007";
    case 500: return "ANSI/NIST-ITL 1-2011";
    case 501: return "ANSI/NIST-ITL 1-2011 Update:2013";
    case 502: return "ANSI/NIST-ITL 1-2011 Update:2015";
    default: return nullptr;
  }
}

// Zero-padded to four digits, so 400 becomes "0400", as the value is written in field 1.002.
std::string VersionText(int version) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", version);
  return text;
}

// The version that first defines a record type.
int TypeSince(int type) {
  if (type >= 1 && type <= 9) return 200;
  if (type == 10) return 201;
  if (type >= 13 && type <= 16) return 300;
  if (type == 17 || type == 99) return 400;
  if (type == 11 || type == 12) return 501;
  return 500;
}

// Types whose defined fields the table lists in full, and their user-defined range.
bool FullTable(int type, int& userFrom, int& userTo) {
  userFrom = userTo = 0;
  if (type == 1) return true;
  if (type == 10 || (type >= 13 && type <= 17) || type == 99) {
    userFrom = 200;
    userTo = 998;
    return true;
  }
  return false;
}

// Version 0, unknown, counts every type as defined, so no version message follows from the type.
bool TypeDefinedIn(int type, int version) { return version == 0 || TypeSince(type) <= version; }

}  // namespace

// XML runs are skipped. A missing or non-numeric 1.002 stops here without a message. An unknown
// number gets one info message and leaves run.version at 0, which turns off every version check in
// CheckFields.
void CheckVersion(Run& run, const RawRecord& type1, const std::vector<RawRecord>& records) {
  if (run.xml) return;
  const RawField* ver = type1.Field(2);
  long long v = 0;
  if (!ver || !ParseNumber(ver->Value(), v)) return;  // MISSING_FIELD or FIELD_FORMAT says why
  const char* name = VersionName(static_cast<int>(v));
  run.version = name ? static_cast<int>(v) : 0;
  run.Add(Severity::kInfo, "VERSION", &type1, 1, 2, ver->valueOffset,
          name ? "Version " + VersionText(run.version) + ": " + name
               : "Version " + Shown(ver->Value()) + " is not a version of the standard; fields are not checked against it");
  if (!run.version) return;
  // The set makes the message appear once per record type, not once per record.
  std::set<int> said;
  for (const RawRecord& r : records) {
    if (!IsKnownType(r.type) || TypeDefinedIn(r.type, run.version) || !said.insert(r.type).second) continue;
    run.Add(Severity::kInfo, "VERSION", &r, 0, 0, r.start,
            "Type-" + std::to_string(r.type) + " records are defined only since version " +
                VersionText(TypeSince(r.type)) + " (" + VersionName(TypeSince(r.type)) + "), not in " +
                VersionText(run.version));
  }
}

// Three passes over one record: the order and repetition of tags, then the mandatory fields, then
// each field's format and version.
void CheckFields(Run& run, const RawRecord& r) {
  const int type = r.type;
  // Order and repetition, as written.
  if (!r.binary && !run.xml && !r.fields.empty()) {
    const RawField& first = r.fields.front();
    // A tagged record must open with its own LEN field, number 1 of its type.
    if (first.tagType != type || first.number != 1)
      run.Add(Severity::kWarning, "FIELD_ORDER", &r, first.tagType, first.number, first.tagOffset,
              "The record begins with field " + TagText(first.tagType, first.number) + ", not with its LEN " +
                  TagText(type, 1));
    std::set<int> seen;
    int previous = 0;
    // Foreign tags are reported and then left out of the order tracking.
    for (const RawField& f : r.fields) {
      if (f.tagType != type) {
        run.Add(Severity::kError, "FOREIGN_TAG", &r, f.tagType, f.number, f.tagOffset,
                "A field tagged " + TagText(f.tagType, f.number) + " stands inside this Type-" + std::to_string(type) +
                    " record; its value \"" + Shown(f.Value()) + "\" belongs to no field of it");
        continue;
      }
      // A repeat is reported for each extra occurrence. Order compares against the largest number
      // seen so far, so in 1, 3, 2, 4 only 2 is flagged.
      if (!seen.insert(f.number).second) {
        run.Add(Severity::kWarning, "REPEATED_FIELD", &r, type, f.number, f.tagOffset,
                "Field " + TagText(type, f.number) + " occurs more than once in the record");
      } else if (f.number < previous) {
        run.Add(Severity::kWarning, "FIELD_ORDER", &r, type, f.number, f.tagOffset,
                "Field " + TagText(type, f.number) + " follows field " + TagText(type, previous) +
                    "; fields must be in ascending order");
      }
      previous = std::max(previous, f.number);
    }
  }

  // Mandatory fields.
  if (!run.xml && !(r.binary && r.fields.empty())) {
    for (const FieldRule* rule : run.RulesOf(type)) {
      if (!rule->mandatory || r.Field(rule->field)) continue;
      if (r.binary) continue;  // a binary header holds every field it has
      // The data field 999 counts as present when the record holds data.
      if (rule->field == 999 && r.hasData) continue;
      run.Add(Severity::kError, "MISSING_FIELD", &r, type, rule->field, r.start,
              rule->field == 999 ? "The record has no data field " + TagText(type, 999)
                                 : "Mandatory field " + TagText(type, rule->field) + " " + rule->mnemonic +
                                       " is absent");
    }
  }

  // Formats and the version.
  int userFrom = 0, userTo = 0;
  const bool fullTable = FullTable(type, userFrom, userTo);
  const bool versionApplies = run.version > 0 && TypeDefinedIn(type, run.version) && !r.binary;
  std::set<int> checked;
  for (const RawField& f : r.fields) {
    // Only the first occurrence of each field number is checked; repeats were reported above.
    if (f.tagType != type || !checked.insert(f.number).second) continue;
    // In XML, LEN fields and Type-1 fields 2 and 3 are not checked.
    if (run.xml && (f.number == 1 || (type == 1 && (f.number == 2 || f.number == 3)))) continue;
    const FieldRule* rule = run.Rule(type, f.number);
    const std::string_view v = f.Value();
    if (rule && f.number != 999) {
      // Stops at the first failing subfield, so a field gets at most one FIELD_FORMAT message.
      // When the value was split, the failing part is named as well.
      for (std::string_view part : Subfields(*rule, v)) {
        std::string problem = ValueProblem(*rule, part, run.xml);
        if (problem.empty()) continue;
        std::string message = TagText(type, f.number) + (rule->mnemonic.empty() ? "" : " " + rule->mnemonic) +
                              " \"" + Shown(v) + "\"";
        if (part.size() != v.size()) message += ": the value \"" + Shown(part) + "\"";
        run.Add(rule->formatSeverity, "FIELD_FORMAT", &r, type, f.number, f.valueOffset, message + " " + problem);
        break;
      }
    } else if (!rule && v.empty() && f.number != 999) {
      run.Add(Severity::kWarning, "FIELD_FORMAT", &r, type, f.number, f.valueOffset,
              "Field " + TagText(type, f.number) + " is empty");
    }
    // Without a known version, or for binary records, none of these messages appear. A field with
    // no rule is flagged only in fully listed types, outside their user range.
    if (versionApplies) {
      if (rule && rule->sinceVersion > run.version) {
        run.Add(Severity::kInfo, "VERSION", &r, type, f.number, f.tagOffset,
                "Field " + TagText(type, f.number) + " " + rule->mnemonic + " is defined only since version " +
                    VersionText(rule->sinceVersion) + ", not in " + VersionText(run.version));
      } else if (!rule && fullTable && !(f.number >= userFrom && f.number <= userTo)) {
        run.Add(Severity::kInfo, "VERSION", &r, type, f.number, f.tagOffset,
                "Field " + TagText(type, f.number) + " is not defined in version " + VersionText(run.version));
      }
    }
  }
}

// Needs the image callback and a model record. The callback's facts decide which of the checks
// below run.
void CheckImage(Run& run, const RawRecord& r) {
  if (!run.input.images || !*run.input.images || !r.model) return;
  const int type = r.type;
  // Defaults: width 6, height 7, compression 11, and no depth field. Types 3 to 8 use their own
  // numbers, and types 13 to 17 and 19 read the depth from field 12.
  int hllField = 6, vllField = 7, depthField = 0, compressionField = 11;
  if (type >= 3 && type <= 6) {
    compressionField = 8;
  } else if (type == 7) {
    hllField = 7;
    vllField = 8;
    compressionField = 9;
  } else if (type == 8) {
    compressionField = 4;
  } else if ((type >= 13 && type <= 17) || type == 19) {
    depthField = 12;
  }
  long long depth = 0;
  const RawField* depthValue = depthField ? r.Field(depthField) : nullptr;
  const bool haveDepth = depthValue && ParseNumber(depthValue->Value(), depth);
  const ImageFacts facts = (*run.input.images)(*r.model);
  if (!facts.picture) return;
  // -1 when the record has no known data offset. Binary records have no field 999, so their data
  // messages use type 0 and field 0.
  const long long dataOffset = r.dataOffset >= 0 ? r.dataOffset : -1;
  const int dataField = r.binary ? 0 : 999;
  const long long dataSize = static_cast<long long>(r.model->ImageBytes().size());
  // When decoding is not known yet, only the pixel comparisons wait; the depth, raw size and
  // compression label checks still run.
  if (!facts.decodeKnown) {
    // Not decoded yet: what follows from the pixels waits for the decode.
  } else if (!facts.decoded) {
    run.Add(Severity::kError, "IMAGE_UNDECODABLE", &r, dataField ? type : 0, dataField, dataOffset,
            "The image data (" + std::to_string(dataSize) + " bytes" +
                (facts.label.empty() ? "" : ", " + facts.label) + ") could not be decoded" +
                (facts.failure.empty() ? "" : ": " + facts.failure));
  } else {
    const struct {
      int field;
      int decoded;
      const char* name;
    } sides[] = {{hllField, facts.width, "width"}, {vllField, facts.height, "height"}};
    for (const auto& side : sides) {
      const RawField* f = r.Field(side.field);
      long long said = 0;
      // Skipped when the field is absent, not a number, or agrees with the decoded size.
      if (!f || !ParseNumber(f->Value(), said) || said == side.decoded) continue;
      run.Add(Severity::kWarning, "GEOMETRY_MISMATCH", &r, type, side.field, f->valueOffset,
              TagText(type, side.field) + " says " + std::to_string(said) + " pixels, but the decoded image's " +
                  side.name + " is " + std::to_string(side.decoded));
    }
  }
  // Flags a depth of 8 or less on colour data, and 24 or more on gray data. A depth of 16 is never
  // flagged, and raw data is left to the size check below.
  if (haveDepth && facts.channels && !facts.rawBits) {
    const bool colour = facts.channels >= 3;
    if ((depth <= 8 && colour) || (depth >= 24 && !colour))
      run.Add(Severity::kWarning, "GEOMETRY_MISMATCH", &r, type, depthField, depthValue->valueOffset,
              TagText(type, depthField) + " says " + std::to_string(depth) + " bits per pixel, but the image data is " +
                  (colour ? "in colour (" + std::to_string(facts.channels) + " components)" : "gray (one component)"));
  }
  // Uncompressed data: its size follows from the geometry.
  const RawField* hll = r.Field(hllField);
  const RawField* vll = r.Field(vllField);
  long long w = 0, h = 0;
  if (facts.rawBits && hll && vll && ParseNumber(hll->Value(), w) && ParseNumber(vll->Value(), h) && w > 0 && h > 0) {
    // For 8-bit raw data, a depth of 8 or more from the record replaces the bit count, for example
    // 24 for three components. 1-bit rows round up to whole bytes: width 10 takes 2 bytes. 500 x
    // 600 at 8 bits expects 300,000 bytes.
    const long long bits = facts.rawBits == 8 && haveDepth && depth >= 8 ? depth : facts.rawBits;
    const long long expected = (facts.rawBits == 1 ? (w + 7) / 8 : w * (bits / 8)) * h;
    if (expected != dataSize)
      run.Add(Severity::kWarning, "GEOMETRY_MISMATCH", &r, dataField ? type : 0, dataField, dataOffset,
              "The uncompressed image data holds " + std::to_string(dataSize) + " bytes, but " +
                  std::to_string(w) + " x " + std::to_string(h) + " pixels at " + std::to_string(bits) +
                  (bits == 1 ? " bit" : " bits") + " per pixel take " + std::to_string(expected));
  }
  if (facts.labelMismatch) {
    // Points at the compression field when it exists, otherwise at the data offset with type and
    // field 0.
    const RawField* f = r.Field(compressionField);
    run.Add(Severity::kWarning, "COMPRESSION_MISMATCH", &r, f ? type : 0, f ? compressionField : 0,
            f ? f->valueOffset : dataOffset,
            (f ? TagText(type, compressionField) + " says " : std::string("The record says ")) +
                (facts.label.empty() ? "\"" + Shown(f ? f->Value() : "") + "\"" : facts.label) + ", but the data is " +
                (facts.data.empty() ? "something else" : facts.data));
  }
}

// Builds check records from an in-memory transaction instead of from file bytes. Type-1 comes
// first from its grid and has no model, so CheckImage passes it over. The other types follow in
// kNistRecordTypes order, their fields in grid order, with the IDC taken from field 2.
std::vector<RawRecord> RecordsFromModel(const NistTransaction& tx) {
  std::vector<RawRecord> records;
  RawRecord type1;
  type1.type = 1;
  for (const auto& [row, value] : tx.type1Grid.Values()) {
    RawField f;
    f.tagType = 1;
    f.number = row;
    f.found = value;
    type1.fields.push_back(f);
  }
  records.push_back(std::move(type1));
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    const RecordTypeState* s = tx.Type(type);
    if (!s) continue;
    for (size_t i = 0; i < s->list.size(); ++i) {
      const NistRecord& rec = *s->list[i];
      RawRecord r;
      r.type = type;
      r.index = static_cast<int>(i);
      r.binary = IsBinaryType(type);
      r.hasData = !rec.ImageBytes().empty();
      r.idc = rec.fieldGrid.Value(2);
      r.hasIdc = !r.idc.empty();
      r.model = &rec;
      for (const auto& [row, value] : rec.fieldGrid.Values()) {
        RawField f;
        f.tagType = type;
        f.number = row;
        f.found = value;
        r.fields.push_back(f);
      }
      records.push_back(std::move(r));
    }
  }
  return records;
}

}  // namespace nist_check::detail
