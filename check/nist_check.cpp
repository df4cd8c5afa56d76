// The check as a whole: its run, the order of its parts, and the two forms a
// finding is written in.
#include <algorithm>
#include <cstdio>

#include "check_internal.h"

namespace nist_check {

namespace detail {

// Record types 3 to 8 are the binary ones the walk reads by header.
bool IsBinaryType(int type) { return type >= 3 && type <= 8; }

// The record types whose field 999 holds data.
bool HasDataField(int type) {
  return (type >= 10 && type <= 22) || type == 98 || type == 99;
}

bool IsKnownType(int type) { return NistTypeIndex(type) >= 0; }

// Type 7 has a 33-byte header, type 8 a 12-byte one and types 3 to 6 an 18-byte one.
int BinaryHeaderSize(int type) { return type == 7 ? 33 : type == 8 ? 12 : 18; }

// Only one to nine plain digits pass, with no sign or spaces, which keeps the value below 10^9;
// value may be partly written when false is returned.
bool ParseNumber(std::string_view text, long long& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Separators are shown by name, other control bytes and bytes from 0x7F up as \xHH, and after
// maxLength bytes "..." ends the text, so "A" then RS shows as "A<RS>".
std::string Shown(std::string_view value, size_t maxLength) {
  std::string out;
  size_t n = 0;
  for (const char ch : value) {
    if (n++ == maxLength) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case 0x1C: out += "<FS>"; break;
      case 0x1D: out += "<GS>"; break;
      case 0x1E: out += "<RS>"; break;
      case 0x1F: out += "<US>"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\x%02X", c);
          out += esc;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

// Fields get at least three digits: 2 and 1 give "2.001", 10 and 1000 give "10.1000".
std::string TagText(int type, int field) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", type, field);
  return text;
}

// A profile rule replaces the built-in one with the same type and field; byType_ lists each type's
// rules by field number, as the map is ordered by type then field.
Run::Run(const CheckInput& in) : input(in) {
  xml = in.encoding == Encoding::kXml;
  bytes = in.bytes;
  // Traditional input given only as a parsed transaction is checked on the transaction's own
  // bytes.
  if (bytes.empty() && !xml && in.transaction && in.transaction->bytes) bytes = *in.transaction->bytes;
  for (const FieldRule& rule : BuiltInFieldRules()) rules_[{rule.type, rule.field}] = &rule;
  if (in.profile)
    for (const FieldRule& rule : in.profile->fields) rules_[{rule.type, rule.field}] = &rule;
  for (const auto& [key, rule] : rules_) byType_[key.first].push_back(rule);
}

const FieldRule* Run::Rule(int type, int field) const {
  const auto it = rules_.find({type, field});
  return it == rules_.end() ? nullptr : it->second;
}

const std::vector<const FieldRule*>& Run::RulesOf(int type) const {
  // A static empty list lets the returned reference outlive the call for types without rules.
  static const std::vector<const FieldRule*> none;
  const auto it = byType_.find(type);
  return it == byType_.end() ? none : it->second;
}

void Run::Add(Finding finding) {
  // Past maxFindings a finding is only counted, and Take adds one info finding with the count.
  if (findings_.size() >= input.maxFindings) {
    ++dropped_;
    return;
  }
  findings_.push_back(std::move(finding));
}

void Run::Add(Severity severity, const char* code, const RawRecord* record, int fieldType, int field,
              long long offset, std::string message) {
  Finding f;
  f.severity = severity;
  f.code = code;
  if (record) {
    f.type = record->type;
    f.index = record->index;
    if (record->hasIdc) f.idc = record->idc;
  }
  if (field > 0) {
    f.fieldType = fieldType;
    f.fieldNumber = field;
  }
  // Offsets are kept only for traditional input, as byte offsets mean nothing for XML.
  if (offset >= 0 && !xml) f.offset = offset;
  f.message = std::move(message);
  Add(std::move(f));
}

std::vector<Finding> Run::Take() {
  std::vector<Finding> out = std::move(findings_);
  if (dropped_) {
    Finding f;
    f.severity = Severity::kInfo;
    f.code = "TOO_MANY_FINDINGS";
    f.message = std::to_string(dropped_) + " more findings were left out";
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace detail

using namespace detail;

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    default: return "info";
  }
}

std::string Finding::FieldText() const {
  return fieldType && fieldNumber ? TagText(*fieldType, *fieldNumber) : std::string();
}

// Builds the raw records (from the model for XML, by the walk otherwise), runs the version check,
// then the field and image checks per record, then the profile's record counts, and returns the
// findings in file order.
std::vector<Finding> CheckTransaction(const CheckInput& input) {
  Run run(input);
  const NistTransaction* tx = input.transaction;
  std::vector<RawRecord> records;
  if (run.xml) {
    if (tx) records = RecordsFromModel(*tx);
  } else {
    records = WalkTraditional(run);
    // The reader's record of each one, where the reader got to it.
    if (tx) {
      for (RawRecord& r : records) {
        // A raw record is linked to the reader's record only when the index matches and both start
        // at the same byte; Type-1 is never linked.
        const RecordTypeState* s = r.type != 1 ? tx->Type(r.type) : nullptr;
        if (s && r.index < static_cast<int>(s->list.size()) &&
            s->list[static_cast<size_t>(r.index)]->recordStart == r.start)
          r.model = s->list[static_cast<size_t>(r.index)].get();
      }
    }
  }
  if (!records.empty() && records[0].type == 1) CheckVersion(run, records[0], records);
  for (const RawRecord& r : records) {
    CheckFields(run, r);
    CheckImage(run, r);
  }
  if (input.profile) {
    for (const RecordCountRule& rule : input.profile->recordCounts) {
      const auto n = std::count_if(records.begin(), records.end(), [&](const RawRecord& r) { return r.type == rule.type; });
      // A max below zero means no upper limit; for min 1 and max 1 the message says "allows 1".
      if (n >= rule.min && (rule.max < 0 || n <= rule.max)) continue;
      Finding f;
      f.severity = Severity::kError;
      f.code = "RECORD_COUNT";
      f.type = rule.type;
      f.message = "The transaction holds " + std::to_string(n) + " Type-" + std::to_string(rule.type) +
                  " records; " + (input.profile->name.empty() ? "the profile" : input.profile->name) + " allows " +
                  (rule.max < 0 ? std::to_string(rule.min) + " or more"
                   : rule.min == rule.max ? std::to_string(rule.min)
                                          : std::to_string(rule.min) + " to " + std::to_string(rule.max));
      run.Add(std::move(f));
    }
  }
  std::vector<Finding> findings = run.Take();
  // File order: the parts of the check report record by record, the walk first.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.offset.has_value() != b.offset.has_value()) return a.offset.has_value();
    return a.offset.has_value() && *a.offset < *b.offset;
  });
  return findings;
}

FindingCounts CountFindings(const std::vector<Finding>& findings) {
  FindingCounts counts;
  for (const Finding& f : findings) {
    if (f.severity == Severity::kError)
      ++counts.errors;
    else if (f.severity == Severity::kWarning)
      ++counts.warnings;
    else
      ++counts.infos;
  }
  return counts;
}

std::string FormatFinding(const Finding& f) {
  std::string line = std::string(SeverityName(f.severity)) + " " + f.code;
  if (f.type) {
    line += " type " + std::to_string(*f.type);
    // The index is printed whenever present, so the first record shows "#0", as in "error
    // LEN_MISMATCH type 2 #0 2.001 @12: ...".
    if (f.index) line += " #" + std::to_string(*f.index);
  }
  if (!f.FieldText().empty()) line += " " + f.FieldText();
  if (f.offset) line += " @" + std::to_string(*f.offset);
  return line + ": " + f.message;
}

namespace {

template <typename T>
std::string JsonNumber(const std::optional<T>& v) {
  return v ? std::to_string(*v) : "null";
}

}  // namespace

std::string JsonQuoted(std::string_view bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else if (c < 0x80) {
          out += ch;
        } else {
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
  }
  return out + "\"";
}

std::string FindingsJson(std::string_view fileName, const std::vector<Finding>& findings) {
  std::string out = "{\n  \"file\": " + JsonQuoted(fileName) + ",\n  \"findings\": [";
  bool first = true;
  for (const Finding& f : findings) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    const std::string field = f.FieldText();
    out += "{\"severity\": \"" + std::string(SeverityName(f.severity)) + "\", \"code\": \"" + f.code +
           "\", \"type\": " + JsonNumber(f.type) + ", \"index\": " + JsonNumber(f.index) +
           ", \"idc\": " + (f.idc ? JsonQuoted(*f.idc) : "null") +
           ", \"field\": " + (field.empty() ? "null" : JsonQuoted(field)) + ", \"offset\": " + JsonNumber(f.offset) +
           ", \"message\": " + JsonQuoted(f.message) + "}";
  }
  // With no findings the array closes on the same line as "findings": [ and the result is "[]".
  out += first ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace nist_check
