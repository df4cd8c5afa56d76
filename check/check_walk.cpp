// The structural walk of a traditional transaction. It reads the bytes itself,
// independently of the reader: where each record really ends, the tags in the
// order written, repeated and stray ones, and what CNT says against what is
// there. Every read is bounded by the bytes' size.
#include <cstring>

#include "check_internal.h"

namespace nist_check::detail {

namespace {

// Separators of the traditional encoding: FS closes a record and GS a field, while RS splits CNT
// into entries and US splits each entry into its type and IDC.
constexpr char kFS = 0x1C;
constexpr char kGS = 0x1D;
constexpr char kRS = 0x1E;
constexpr char kUS = 0x1F;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at p (at most maxDigits of them) as a number; false when none.
bool DigitsAt(std::string_view b, size_t& p, int maxDigits, long long& value) {
  value = 0;
  int n = 0;
  while (p < b.size() && IsDigit(b[p])) {
    // A run longer than maxDigits fails outright rather than stopping short, so "1234." with
    // maxDigits 3 is no number; at most nine digits are ever accumulated, so value cannot
    // overflow.
    if (n == maxDigits) return false;
    value = value * 10 + (b[p] - '0');
    ++p;
    ++n;
  }
  return n > 0;
}

// The tag "T.NNN:" at p; `after` is the offset after its colon.
bool TagAt(std::string_view b, size_t p, int& type, int& field, size_t& after) {
  long long t = 0, f = 0;
  if (!DigitsAt(b, p, 3, t) || p >= b.size() || b[p] != '.') return false;
  ++p;
  if (!DigitsAt(b, p, 9, f) || p >= b.size() || b[p] != ':') return false;
  type = static_cast<int>(t);
  field = static_cast<int>(f);
  after = p + 1;
  return true;
}

// The comparison is by number, so "2.01:" and "2.001:" both match field 1.
bool TagIs(std::string_view b, size_t p, int type, int field) {
  int t = 0, f = 0;
  size_t after = 0;
  return TagAt(b, p, t, f, after) && t == type && f == field;
}

// The next GS or FS at or after p; npos when none.
size_t NextSeparator(std::string_view b, size_t p) {
  for (; p < b.size(); ++p)
    if (b[p] == kGS || b[p] == kFS) return p;
  return std::string_view::npos;
}

// The caller must make sure four bytes exist at p; every caller checks the size first.
uint32_t BigEndian32(std::string_view b, size_t p) {
  return (uint32_t{static_cast<unsigned char>(b[p])} << 24) | (uint32_t{static_cast<unsigned char>(b[p + 1])} << 16) |
         (uint32_t{static_cast<unsigned char>(b[p + 2])} << 8) | uint32_t{static_cast<unsigned char>(b[p + 3])};
}

unsigned Byte(std::string_view b, size_t p) { return static_cast<unsigned char>(b[p]); }

// One CNT entry as ListEntries splits it; for the first entry the IDC slot holds the count of the
// other records.
struct Entry {
  int type = -1;
  std::string idc;
  long long idcValue = -1;  // -1: not a number
};

// Whether a record listed as `e` can begin at p: its tag for a tagged type,
// a sane header for a binary one.
bool PlausibleStart(std::string_view b, size_t p, const Entry& e) {
  if (p >= b.size()) return false;
  if (!IsBinaryType(e.type)) return TagIs(b, p, e.type, 1);
  const size_t h = static_cast<size_t>(BinaryHeaderSize(e.type));
  // Checking the room before reading keeps BigEndian32 and the later header bytes inside the
  // bytes, since every header size is at least 12.
  if (b.size() - p < h) return false;
  const uint32_t len = BigEndian32(b, p);
  if (len < h || len > b.size() - p) return false;
  if (e.idcValue >= 0 && Byte(b, p + 4) != e.idcValue) return false;
  if (e.type <= 6) {
    const unsigned fgp = Byte(b, p + 6);
    if (Byte(b, p + 5) > 29 || (fgp > 15 && fgp != 255) || Byte(b, p + 12) > 1 || Byte(b, p + 17) > 6) return false;
  } else if (e.type == 8) {
    if (Byte(b, p + 5) > 1 || Byte(b, p + 6) > 2 || Byte(b, p + 7) > 1) return false;
  }
  return true;
}

// Whether any record seems to begin at p: a tag of field 1.
bool AnyTaggedRecordAt(std::string_view b, size_t p, int& type) {
  int field = 0;
  size_t after = 0;
  return TagAt(b, p, type, field, after) && field == 1;
}

// For example Plural(1, "byte is", "bytes are") gives "1 byte is" and 3 gives "3 bytes are".
std::string Plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Reads the records in the order CNT lists them: Walk drives the loop, Tagged or Binary reads one
// record from its start offset, and both hand the search for a data field's end to DataEnd, which
// shares one scan budget across all records.
class Walker {
 public:
  // The budget is eight bytes per byte of input plus 1 MiB, so a 1000-byte file allows 1,056,576
  // bytes of boundary search in all.
  explicit Walker(Run& run)
      : run_(run), b_(run.bytes), scanBudget_(8 * static_cast<long long>(run.bytes.size()) + (1 << 20)) {}

  std::vector<RawRecord> Walk();

 private:
  // Reads a tagged record of `type` at p. `next` is the entry CNT lists after
  // it (nullptr for the last), used to find where its data ends.
  RawRecord Tagged(size_t p, int type, const Entry* next);
  RawRecord Binary(size_t p, int type, const Entry* next);
  // Where a record whose length only its LEN tells really ends; -1 unknown.
  // minEnd: the least end it can have; tagged: its last byte must be FS.
  long long DataEnd(RawRecord& r, long long minEnd, bool tagged, const Entry* next);
  void ListEntries(const RawRecord& type1, std::vector<Entry>& entries);

  Run& run_;
  std::string_view b_;
  std::map<int, int> counts_;  // records per type so far
  // Bytes the searches for record boundaries may still look at: a file of many
  // records with false lengths must not cost its size once per record.
  long long scanBudget_;
};

RawRecord Walker::Tagged(size_t p, int type, const Entry* next) {
  RawRecord r;
  r.type = type;
  // The index counts records of this type read before it, so the first Type-2 gets 0 whatever
  // comes between.
  r.index = counts_[type]++;
  r.start = static_cast<long long>(p);
  bool truncated = false;
  // Each turn reads one field; the loop ends at an FS, at the end of the bytes, or by returning at
  // a data field 999.
  for (;;) {
    if (p >= b_.size()) {
      truncated = true;
      break;
    }
    RawField f;
    size_t after = 0;
    // A field without a tag is reported with at most its first 12 bytes and skipped to its
    // separator; an FS there still closes the record.
    if (!TagAt(b_, p, f.tagType, f.number, after)) {
      const size_t q = NextSeparator(b_, p);
      run_.Add(Severity::kError, "BAD_TAG", &r, 0, 0, static_cast<long long>(p),
               "A field begins with \"" + Shown(b_.substr(p, std::min<size_t>(12, (q == std::string_view::npos ? b_.size() : q) - p))) +
                   "\", not with a tag \"" + std::to_string(type) + ".NNN:\"; the field is passed over");
      if (q == std::string_view::npos) {
        truncated = true;
        break;
      }
      p = q + 1;
      if (b_[q] == kFS) {
        r.end = static_cast<long long>(p);
        break;
      }
      continue;
    }
    f.tagOffset = static_cast<long long>(p);
    f.valueOffset = static_cast<long long>(after);
    // Only a field 1 that is the record's first field sets LEN; a value that is not a number
    // leaves r.len below zero for DataEnd to report.
    if (f.tagType == type && f.number == 1 && r.len < 0 && r.fields.empty()) {
      const size_t q = NextSeparator(b_, after);
      long long len = 0;
      if (ParseNumber(b_.substr(after, (q == std::string_view::npos ? b_.size() : q) - after), len)) r.len = len;
    }
    // The first field 2 is taken as the IDC, except in Type-1.
    if (f.tagType == type && f.number == 2 && type != 1 && !r.hasIdc) {
      const size_t q = NextSeparator(b_, after);
      r.idc = std::string(b_.substr(after, (q == std::string_view::npos ? b_.size() : q) - after));
      r.hasIdc = true;
    }
    // The data of field 999 may hold separator bytes, so its end is not the next FS but what
    // DataEnd finds from LEN and the start of the next record.
    if (f.tagType == type && f.number == 999 && HasDataField(type)) {
      const size_t q = NextSeparator(b_, after);
      // A text field 999 before the real one, as some writers leave: the data
      // is the last field 999.
      if (q != std::string_view::npos && b_[q] == kGS && TagIs(b_, q + 1, type, 999)) {
        f.found = b_.substr(after, q - after);
        r.fields.push_back(f);
        p = q + 1;
        continue;
      }
      r.hasData = true;
      r.dataOffset = static_cast<long long>(after);
      r.fields.push_back(f);
      // minEnd is one byte past the colon, room for at least the closing FS; the stored value
      // leaves that FS out, hence end - 1.
      const long long end = DataEnd(r, static_cast<long long>(after) + 1, true, next);
      if (end > 0) {
        r.end = end;
        r.fields.back().found = b_.substr(after, static_cast<size_t>(end - 1) - after);
      } else {
        // With no end known the field's value runs to the end of the bytes.
        r.fields.back().found = b_.substr(after);
      }
      // Returning here passes over the truncation and LEN checks below, as DataEnd has already
      // reported the end it found or could not find.
      return r;
    }
    const size_t q = NextSeparator(b_, after);
    if (q == std::string_view::npos) {
      f.found = b_.substr(after);
      r.fields.push_back(f);
      truncated = true;
      break;
    }
    f.found = b_.substr(after, q - after);
    r.fields.push_back(f);
    p = q + 1;
    if (b_[q] == kFS) {
      r.end = static_cast<long long>(p);
      break;
    }
  }
  // An end of -1 tells Walk to read no further records.
  if (truncated) {
    run_.Add(Severity::kError, "TRUNCATED", &r, 0, 0, static_cast<long long>(b_.size()),
             "The file ends inside this record: its last field has no closing separator (FS)");
    r.end = -1;
    return r;
  }
  const RawField* lenField = r.Field(1);
  // For example a record starting at 0 whose LEN says 100 and whose FS is its 98th byte ends at
  // 98, and the message gives 98 bytes.
  if (r.len >= 0 && r.end >= 0 && r.start + r.len != r.end) {
    run_.Add(Severity::kError, "LEN_MISMATCH", &r, type, 1, lenField ? lenField->valueOffset : r.start,
             "LEN says " + std::to_string(r.len) + " bytes, but the record ends with its FS after " +
                 std::to_string(r.end - r.start) + " bytes (at byte offset " + std::to_string(r.end) + ")");
  }
  return r;
}

// First LEN's end is taken if the next listed record can begin there; otherwise the bytes are
// searched for that start, and any disagreement is reported; -1 is returned when no end can be
// settled.
long long Walker::DataEnd(RawRecord& r, long long minEnd, bool tagged, const Entry* next) {
  const long long size = static_cast<long long>(b_.size());
  const RawField* lenField = r.Field(1);
  const long long lenOffset = lenField ? lenField->valueOffset : r.start;
  const long long declared = r.len >= 0 ? r.start + r.len : -1;
  // minEnd is never below 1, so e - 1 stays inside the bytes; binary data needs no FS.
  auto endsWithFs = [&](long long e) { return !tagged || b_[static_cast<size_t>(e - 1)] == kFS; };
  // For the last listed record an end is consistent at the end of the bytes or where any tagged
  // record begins, the latter being reported by Walk as a record CNT does not list.
  auto consistent = [&](long long e) {
    if (e < minEnd || e > size || !endsWithFs(e)) return false;
    if (!next) {
      int t = 0;
      return e == size || AnyTaggedRecordAt(b_, static_cast<size_t>(e), t);
    }
    return PlausibleStart(b_, static_cast<size_t>(e), *next);
  };
  if (declared >= 0 && consistent(declared)) return declared;

  // LEN does not lead to the next record: find where this one really ends.
  long long found = -1;
  if (!next) {
    // With no record listed after it, the end of the bytes is the only candidate; for binary data
    // it is refused when LEN reaches past the bytes, so that case falls through to the truncation
    // report.
    if (size >= minEnd && endsWithFs(size) && (tagged || declared < 0 || declared < size)) found = size;
  } else if (scanBudget_ > 0) {
    const long long from = minEnd;
    for (long long e = minEnd; e <= size; ++e) {
      if (tagged) {
        const void* fs = std::memchr(b_.data() + (e - 1), kFS, static_cast<size_t>(size - (e - 1)));
        if (!fs) break;
        e = static_cast<const char*>(fs) - b_.data() + 1;
      }
      if (e < size && PlausibleStart(b_, static_cast<size_t>(e), *next)) {
        found = e;
        break;
      }
      if (e - from > scanBudget_) break;
    }
    // The distance scanned is charged even when nothing was found, and once the budget is spent
    // later searches are skipped.
    scanBudget_ -= (found >= 0 ? found : size) - from;
  }
  const std::string what = tagged ? "its data field" : "its image data";
  if (found >= 0) {
    // A found end equal to LEN's own end is not reported, so only a LEN that is missing or wrong
    // yields a finding.
    if (declared != found)
      run_.Add(Severity::kError, "LEN_MISMATCH", &r, tagged ? r.type : 0, tagged ? 1 : 0, lenOffset,
               r.len < 0 ? "LEN is no number; the record ends at byte offset " + std::to_string(found) + " (" +
                               std::to_string(found - r.start) + " bytes)"
                         : "LEN says " + std::to_string(r.len) + " bytes, but " +
                               (next ? "the next record begins" : "the file ends") + " after " +
                               std::to_string(found - r.start) + " bytes (at byte offset " + std::to_string(found) +
                               ")");
    return found;
  }
  if (declared > size) {
    run_.Add(Severity::kError, "TRUNCATED", &r, 0, 0, size,
             "The file ends inside this record: LEN says " + std::to_string(r.len) + " bytes, " +
                 Plural(declared - size, "byte is", "bytes are") + " missing");
    return -1;
  }
  // LEN is in range and ends where it should but the next record does not look right there: LEN is
  // kept, and the walk reports that record's own faults.
  if (declared >= minEnd && endsWithFs(declared)) return declared;  // the next record speaks for itself
  run_.Add(Severity::kError, "LEN_MISMATCH", &r, tagged ? r.type : 0, tagged ? 1 : 0, lenOffset,
           r.len < 0 ? "LEN is no number and where " + what + " ends cannot be told"
                     : "LEN says " + std::to_string(r.len) + " bytes, but no record boundary is there and where " +
                           what + " ends cannot be told");
  return -1;
}

// Builds the binary header's fields from fixed byte offsets, numbered as the tagged fields would
// be, each holding its own decimal text.
RawRecord Walker::Binary(size_t p, int type, const Entry* next) {
  RawRecord r;
  r.type = type;
  r.binary = true;
  r.index = counts_[type]++;
  r.start = static_cast<long long>(p);
  const size_t h = static_cast<size_t>(BinaryHeaderSize(type));
  // Walk only calls this with p inside the bytes, so the subtraction cannot wrap.
  if (b_.size() - p < h) {
    run_.Add(Severity::kError, "TRUNCATED", &r, 0, 0, static_cast<long long>(b_.size()),
             "The file ends inside this record's " + std::to_string(h) + "-byte header (" +
                 Plural(static_cast<long long>(b_.size() - p), "byte is", "bytes are") + " there)");
    return r;
  }
  auto add = [&](int number, size_t offset, std::string text) {
    RawField f;
    f.tagType = type;
    f.number = number;
    f.tagOffset = f.valueOffset = static_cast<long long>(p + offset);
    f.ownsText = true;
    f.text = std::move(text);
    r.fields.push_back(std::move(f));
  };
  // A big-endian two-byte value as decimal text.
  auto word = [&](size_t offset) { return std::to_string(Byte(b_, p + offset) << 8 | Byte(b_, p + offset + 1)); };
  auto byte = [&](size_t offset) { return std::to_string(Byte(b_, p + offset)); };
  r.len = BigEndian32(b_, p);
  add(1, 0, std::to_string(r.len));
  add(2, 4, byte(4));
  r.idc = byte(4);
  r.hasIdc = true;
  if (type <= 6) {
    add(3, 5, byte(5));
    std::string fgp;
    // The six header bytes from offset 6 become one value with RS between them, as subfields would
    // be written.
    for (size_t i = 0; i < 6; ++i) fgp += (i ? std::string(1, kRS) : std::string()) + byte(6 + i);
    add(4, 6, fgp);
    add(5, 12, byte(12));
    add(6, 13, word(13));
    add(7, 15, word(15));
    add(8, 17, byte(17));
  } else if (type == 7) {
    add(7, 28, word(28));
    add(8, 30, word(30));
    add(9, 32, byte(32));
  } else if (type == 8) {
    add(3, 5, byte(5));
    add(4, 6, byte(6));
    add(5, 7, byte(7));
    add(6, 8, word(8));
    add(7, 10, word(10));
  }
  r.hasData = true;
  r.dataOffset = static_cast<long long>(p + h);
  // The end may be -1, which stops the walk.
  r.end = DataEnd(r, static_cast<long long>(p + h), false, next);
  return r;
}

// Only one FIELD_FORMAT finding is made for the whole CNT, through `reported`; an entry without a
// US or with a non-numeric type is dropped, and one with a non-numeric IDC is kept with idcValue
// -1.
void Walker::ListEntries(const RawRecord& type1, std::vector<Entry>& entries) {
  const RawField* cnt = type1.Field(3);
  if (!cnt) return;  // MISSING_FIELD says so
  const std::string_view v = cnt->Value();
  std::vector<std::string_view> parts;
  size_t from = 0;
  // Running i up to the size closes the last part, so an empty CNT yields one empty part, which
  // has no US and is dropped.
  for (size_t i = 0; i <= v.size(); ++i) {
    if (i == v.size() || v[i] == kRS) {
      parts.push_back(v.substr(from, i - from));
      from = i + 1;
    }
  }
  bool reported = false;
  auto bad = [&](const std::string& message) {
    if (reported) return;
    reported = true;
    run_.Add(Severity::kError, "FIELD_FORMAT", &type1, 1, 3, cnt->valueOffset, message);
  };
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const size_t us = part.find(kUS);
    long long type = 0, idc = 0;
    if (us == std::string_view::npos || part.find(kUS, us + 1) != std::string_view::npos) {
      bad("CNT entry " + std::to_string(i + 1) + " \"" + Shown(part) +
          "\" is not a record type and an IDC separated by one US");
      if (us == std::string_view::npos) continue;
    }
    const std::string_view typeText = part.substr(0, us);
    // With a single US the find gives npos and substr takes the rest of the part; with a second US
    // only the text between the first two is the IDC.
    const std::string_view idcText = part.substr(us + 1, part.find(kUS, us + 1) - us - 1);
    if (!ParseNumber(typeText, type)) {
      bad("CNT entry " + std::to_string(i + 1) + " has the record type \"" + Shown(typeText) + "\", not a number");
      continue;
    }
    if (!ParseNumber(idcText, idc)) {
      bad("CNT entry " + std::to_string(i + 1) + " has the " + (i == 0 ? "count" : "IDC") + " \"" + Shown(idcText) +
          "\", not a number");
      idc = -1;
    }
    entries.push_back({static_cast<int>(type), std::string(idcText), idc});
  }
}

// Reads Type-1 at offset 0, lists CNT's entries, then reads each listed record from the previous
// one's end, reporting every disagreement between CNT and the bytes, and finally what follows the
// last listed record.
std::vector<RawRecord> Walker::Walk() {
  std::vector<RawRecord> records;
  const size_t size = b_.size();
  if (size == 0) {
    run_.Add(Severity::kError, "TRUNCATED", nullptr, 0, 0, 0, "The file is empty");
    return records;
  }
  int firstType = 0;
  // A file starting with a 1.NNN tag other than field 1 is reported but still read as Type-1; any
  // other start ends the walk with that single record-less finding.
  if (!AnyTaggedRecordAt(b_, 0, firstType) || firstType != 1) {
    int t = 0, f = 0;
    size_t after = 0;
    const bool tag = TagAt(b_, 0, t, f, after);
    run_.Add(Severity::kError, tag ? "FIELD_ORDER" : "BAD_TAG", nullptr, tag ? t : 0, tag ? f : 0, 0,
             tag ? "The file begins with field " + TagText(t, f) + ", not with the Type-1 record's LEN 1.001"
                 : "The file does not begin with a tag \"1.001:\"; it is not a traditional ANSI/NIST-ITL transaction");
    if (!tag || t != 1) return records;
  }
  RawRecord type1 = Tagged(0, 1, nullptr);
  records.push_back(type1);
  if (type1.end < 0) return records;

  std::vector<Entry> entries;
  ListEntries(type1, entries);
  const RawField* cnt = type1.Field(3);
  // The first entry's IDC slot is the count of entries after it, so "1<US>3" must be followed by
  // three entries.
  if (!entries.empty()) {
    if (entries[0].type != 1) {
      run_.Add(Severity::kError, "CNT_MISMATCH", &records[0], 1, 3, cnt->valueOffset,
               "The first CNT entry lists Type-" + std::to_string(entries[0].type) +
                   ", not Type-1 with the count of the other records");
    } else if (entries[0].idcValue >= 0 && entries[0].idcValue != static_cast<long long>(entries.size() - 1)) {
      run_.Add(Severity::kError, "CNT_MISMATCH", &records[0], 1, 3, cnt->valueOffset,
               "CNT says " + Plural(entries[0].idcValue, "record follows", "records follow") + " Type-1, but lists " +
                   std::to_string(entries.size() - 1));
    }
  }

  size_t p = static_cast<size_t>(type1.end);
  // The first entry is passed over only when it is the Type-1 entry; otherwise it is read as a
  // record.
  const size_t first = !entries.empty() && entries[0].type == 1 ? 1 : 0;
  bool stopped = false;
  for (size_t k = first; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    const Entry* next = k + 1 < entries.size() ? &entries[k + 1] : nullptr;
    if (p >= size) {
      const size_t left = entries.size() - k;
      std::string message = "The file ends before the " + Plural(static_cast<long long>(left), "record", "records") +
                            " CNT still lists: Type-" + std::to_string(e.type) + " (IDC " + Shown(e.idc) + ")";
      if (left > 1) message += " and " + std::to_string(left - 1) + " more";
      run_.Add(Severity::kError, "TRUNCATED", nullptr, 0, 0, static_cast<long long>(size), message);
      stopped = true;
      break;
    }
    int tagType = 0;
    int tagField = 0;
    size_t after = 0;
    const bool tagged = TagAt(b_, p, tagType, tagField, after);
    const std::string here = " at byte offset " + std::to_string(p);
    int readAs = e.type;
    // These branches decide the type each record is read as: the tag found at p overrides CNT
    // where one exists, and the walk stops where neither can be trusted to find the record's end.
    if (e.type == 1) {
      run_.Add(Severity::kError, "CNT_MISMATCH", nullptr, 0, 0, static_cast<long long>(p),
               "CNT entry " + std::to_string(k + 1) + " lists a second Type-1 record");
      if (!tagged) {
        stopped = true;
        break;
      }
      readAs = tagType;
    } else if (!IsKnownType(e.type)) {
      run_.Add(Severity::kWarning, "UNKNOWN_TYPE", nullptr, 0, 0, static_cast<long long>(p),
               "CNT entry " + std::to_string(k + 1) + " lists Type-" + std::to_string(e.type) +
                   ", a record type the reader does not know");
      if (!tagged || tagType != e.type) {
        stopped = true;
        break;
      }
    } else if (IsBinaryType(e.type)) {
      if (tagged) {
        run_.Add(Severity::kError, "CNT_MISMATCH", nullptr, tagType, tagField, static_cast<long long>(p),
                 "CNT lists a binary Type-" + std::to_string(e.type) + " record here, but a tagged Type-" +
                     std::to_string(tagType) + " record begins" + here);
        readAs = tagType;
      }
    } else if (!tagged) {
      run_.Add(Severity::kError, "CNT_MISMATCH", nullptr, 0, 0, static_cast<long long>(p),
               "CNT lists a tagged Type-" + std::to_string(e.type) + " record here, but no tag begins" + here);
      stopped = true;
      break;
    } else if (tagType != e.type) {
      run_.Add(Severity::kError, "CNT_MISMATCH", nullptr, tagType, tagField, static_cast<long long>(p),
               "CNT lists a Type-" + std::to_string(e.type) + " record here, but a Type-" + std::to_string(tagType) +
                   " record begins" + here);
      readAs = tagType;
    }
    // A record is read as binary only when its type is binary and no tag begins at p.
    RawRecord r = IsBinaryType(readAs) && !tagged ? Binary(p, readAs, next) : Tagged(p, readAs, next);
    // IDCs are compared only when the record was read as the type CNT lists and both IDCs are
    // numbers, and a mismatch is only a warning.
    if (readAs == e.type && r.hasIdc && e.idcValue >= 0) {
      long long idc = 0;
      if (ParseNumber(r.idc, idc) && idc != e.idcValue) {
        const RawField* f = r.Field(2);
        run_.Add(Severity::kWarning, "IDC_MISMATCH", &r, r.type, 2, f ? f->valueOffset : r.start,
                 "The record's IDC is " + Shown(r.idc) + ", but its CNT entry lists IDC " + Shown(e.idc));
      }
    }
    records.push_back(std::move(r));
    // The reference is taken after the push because r has been moved from.
    const RawRecord& last = records.back();
    if (last.end < 0) {
      stopped = true;
      break;
    }
    p = static_cast<size_t>(last.end);
  }
  // Bytes after the last listed record are either unlisted records or trailing data.
  if (!stopped && p < size) {
    int t = 0;
    if (AnyTaggedRecordAt(b_, p, t)) {
      // Count them, as far as their separators tell.
      int more = 0;
      size_t q = p;
      // The count hops from FS to FS while each piece begins with a field-1 tag, up to 1000.
      while (q < size && AnyTaggedRecordAt(b_, q, t) && more < 1000) {
        ++more;
        const void* fs = std::memchr(b_.data() + q, kFS, size - q);
        if (!fs) break;
        q = static_cast<size_t>(static_cast<const char*>(fs) - b_.data()) + 1;
      }
      run_.Add(Severity::kError, "CNT_MISMATCH", nullptr, 0, 0, static_cast<long long>(p),
               "A Type-" + std::to_string(AnyTaggedRecordAt(b_, p, t) ? t : 0) + " record begins at byte offset " +
                   std::to_string(p) + " after the records CNT lists; CNT does not list it" +
                   (more > 1 ? " (nor " + std::to_string(more - 1) + " more after it)" : ""));
    } else {
      run_.Add(Severity::kWarning, "TRAILING_DATA", nullptr, 0, 0, static_cast<long long>(p),
               Plural(static_cast<long long>(size - p), "byte follows", "bytes follow") +
                   " the last record CNT lists and form no record");
    }
  }
  return records;
}

}  // namespace

// A fresh Walker per call starts the per-type counts and the scan budget anew.
std::vector<RawRecord> WalkTraditional(Run& run) { return Walker(run).Walk(); }

}  // namespace nist_check::detail
