// Edits on a read transaction: the record layout taken from the read, the
// tagged-record tokenizer and serialiser, binary header patches, CNT rebuilt,
// and the check that the new bytes read back as the edited model.
#include "nist_writer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <optional>
#include <set>

namespace {

// FS ends a record and GS separates fields. In CNT, RS separates entries and US the two items of
// one entry.
constexpr char FS = 0x1C;
constexpr char GS = 0x1D;
constexpr char RS = 0x1E;
constexpr char US = 0x1F;

// A short name for the decimal text of an int, used throughout this file to build messages and
// field values.
std::string T(int n) { return std::to_string(n); }

// Types 3 to 8 are binary, with a fixed header of numbers and no text tags; every other type is
// tagged.
bool IsBinaryType(int type) { return type >= 3 && type <= 8; }
// Tagged types whose field 999 holds data running to the end LEN gives.
bool HasDataField(int type) { return type != 1 && type != 2 && type != 9 && !IsBinaryType(type); }

// Type-1 appears once in a transaction, so it is named without an index.
std::string RecordName(RecordRef ref) {
  return ref.type == 1 ? std::string("Type-1 record") : "Type-" + T(ref.type) + " record #" + T(ref.index);
}

// The field is zero-padded to three digits: (4, 6) gives "4.006:", while field 1000 gives
// "4.1000:".
std::string TagText(int type, int field) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%03d:", type, field);
  return buf;
}

// ---------------------------------------------------------------------------
// Tagged records: fields as written, and the data tail kept as it is

struct TaggedField {
  // The type written in the tag, which can differ from the record's own type; such a tag is kept
  // as written on output.
  int type = 0;
  int field = 0;
  std::string tag;  // as written, colon included
  std::string value;
};

struct TaggedRecord {
  std::vector<TaggedField> fields;  // in file order, up to the data tail
  // From the first own field-999 tag of a data record to the record's end,
  // verbatim (FS included); empty when the record has no data field.
  std::string_view tail;
  // The offset of the tail within the record, where RewriteRecord starts looking for the data
  // field when an image is replaced.
  size_t tailStart = 0;  // offset of the tail in the record
  // Bytes after the closing FS that LEN still counts (no data tail).
  std::string_view afterFs;
};

// Reads at most maxDigits digits. It fails when no digit is there or the number passes INT_MAX. On
// success pos ends after the last digit read.
bool Digits(std::string_view s, size_t& pos, size_t maxDigits, int& value) {
  size_t n = 0;
  long long v = 0;
  while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  if (n == 0 || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// "t.f:" at pos; pos moves after the colon.
bool ParseTag(std::string_view s, size_t& pos, int& type, int& field) {
  // p is a working copy, so a tag that fails to parse leaves pos where it was; "10.999:" gives
  // type 10 and field 999.
  size_t p = pos;
  if (!Digits(s, p, 2, type) || p >= s.size() || s[p] != '.') return false;
  ++p;
  if (!Digits(s, p, 9, field) || p >= s.size() || s[p] != ':') return false;
  pos = p + 1;
  return true;
}

// pos is taken by value, so this only looks ahead and moves nothing.
bool TagIs(std::string_view s, size_t pos, int type, int field) {
  int t = 0, f = 0;
  return ParseTag(s, pos, t, f) && t == type && f == field;
}

// Takes a tagged record apart the way the reader reads it. False (with a
// reason) for a record the strict form below does not describe; such a record
// is kept as it is but not rewritten.
bool Tokenize(std::string_view r, int type, int maxValue, TaggedRecord& out, std::string& reason) {
  // Each field runs from its tag to the next FS or GS; an FS ends the record. Only the record's
  // own field 999 in a data type starts the tail, so a 999 of another type is an ordinary field.
  size_t pos = 0;
  out = TaggedRecord{};
  while (pos < r.size()) {
    const size_t tagStart = pos;
    int t = 0, f = 0;
    if (!ParseTag(r, pos, t, f)) {
      reason = "a field at byte " + T(static_cast<int>(tagStart)) + " of the record does not start with a tag";
      return false;
    }
    if (t == type && f == 999 && HasDataField(type)) {
      out.tailStart = tagStart;
      out.tail = r.substr(tagStart);
      return true;
    }
    size_t end = pos;
    while (end < r.size() && r[end] != FS && r[end] != GS) ++end;
    // No separator after the last value means the field runs past the record's length.
    if (end >= r.size()) {
      reason = "its last field does not end within the record's length";
      return false;
    }
    // maxValue is the longest value the reader takes; a longer one is refused rather than
    // rewritten shorter.
    if (static_cast<long long>(end - pos) > maxValue) {
      reason = "field " + T(t) + "." + T(f) + " is longer than the reader takes";
      return false;
    }
    // The tag keeps the text as written, colon included, so tags of other types can be written
    // back unchanged.
    out.fields.push_back({t, f, std::string(r.substr(tagStart, pos - tagStart)), std::string(r.substr(pos, end - pos))});
    pos = end + 1;
    // An FS ends the record; any bytes after it that LEN still covered are kept for Serialize.
    if (r[end] == FS) {
      out.afterFs = r.substr(pos);
      return true;
    }
  }
  // Reached when the record runs out after a GS, or is empty, without ever seeing an FS.
  reason = "it does not end with a field separator";
  return false;
}

// The count of decimal digits: 0 and 9 give 1, 10 gives 2, 1000 gives 4.
int64_t DigitCount(int64_t v) {
  int64_t d = 1;
  while (v >= 10) {
    v /= 10;
    ++d;
  }
  return d;
}

// The record with LEN computed: fields ascending by number (own LEN fields
// dropped), own tags as T.NNN, other types' tags as written, the data tail
// last.
std::string Serialize(int type, std::vector<TaggedField> fields, std::string_view tail, std::string_view afterFs,
                      std::string& lenText) {
  // The sort is stable, so repeated field numbers, and tags of other types with the same number,
  // keep their file order.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const TaggedField& a, const TaggedField& b) { return a.field < b.field; });
  std::string body;
  for (const TaggedField& f : fields) {
    // The record's own LEN is dropped here because it is recomputed below.
    if (f.type == type && f.field == 1) continue;
    body += GS;
    // Own tags are normalised, so "4.6:" comes out as "4.006:".
    body += f.type == type ? TagText(type, f.field) : f.tag;
    body += f.value;
  }
  // The tail already ends with its own FS. Without a tail, an FS is added and the bytes LEN
  // covered after it follow.
  if (!tail.empty()) {
    body += GS;
    body.append(tail);
  } else {
    body += FS;
    body.append(afterFs);
  }
  const std::string lenTag = TagText(type, 1);
  // LEN counts the whole record, its own digits included. For a tag of 4 bytes and a body of 95,
  // NistTaggedLength(99) is 101.
  const int64_t len = NistTaggedLength(static_cast<int64_t>(lenTag.size() + body.size()));
  lenText = std::to_string(len);
  return lenTag + lenText + body;
}

// ---------------------------------------------------------------------------
// Binary headers

enum class HeaderKind { kLen, kByte, kWord, kFingerPositions, kByteDigits };

// row is the field number shown for the header value; offset and size locate it in the header
// bytes.
struct HeaderField {
  int row;
  int offset;
  int size;
  HeaderKind kind;
};

// Each size is the end of the last field in that type's table: 17 + 1 = 18, 32 + 1 = 33 and 10 + 2
// = 12.
int HeaderSize(int type) { return type == 7 ? 33 : type == 8 ? 12 : 18; }

// Types 3 to 6 share one layout; only Types 7 and 8 have their own.
const std::vector<HeaderField>& HeaderOf(int type) {
  static const std::vector<HeaderField> fingerprint{
      {1, 0, 4, HeaderKind::kLen},   {2, 4, 1, HeaderKind::kByte},  {3, 5, 1, HeaderKind::kByte},
      {4, 6, 6, HeaderKind::kFingerPositions}, {5, 12, 1, HeaderKind::kByte}, {6, 13, 2, HeaderKind::kWord},
      {7, 15, 2, HeaderKind::kWord}, {8, 17, 1, HeaderKind::kByte}};
  static const std::vector<HeaderField> userDefined{
      {1, 0, 4, HeaderKind::kLen},         {2, 4, 1, HeaderKind::kByte},         {3, 5, 1, HeaderKind::kByte},
      {4, 6, 1, HeaderKind::kByte},        {5, 7, 10, HeaderKind::kByteDigits}, {6, 17, 11, HeaderKind::kByteDigits},
      {7, 28, 2, HeaderKind::kWord},       {8, 30, 2, HeaderKind::kWord},        {9, 32, 1, HeaderKind::kByte}};
  static const std::vector<HeaderField> signature{
      {1, 0, 4, HeaderKind::kLen},  {2, 4, 1, HeaderKind::kByte}, {3, 5, 1, HeaderKind::kByte},
      {4, 6, 1, HeaderKind::kByte}, {5, 7, 1, HeaderKind::kByte}, {6, 8, 2, HeaderKind::kWord},
      {7, 10, 2, HeaderKind::kWord}};
  if (type == 7) return userDefined;
  if (type == 8) return signature;
  return fingerprint;
}

// nullptr when the type's header has no such row, which callers report as a missing field.
const HeaderField* HeaderFieldOf(int type, int row) {
  for (const HeaderField& f : HeaderOf(type))
    if (f.row == row) return &f;
  return nullptr;
}

// The lowest byte goes last; 1234 in two bytes is 04 D2. Bits beyond size bytes are dropped, so
// callers check the range first.
void PutBigEndian(std::string& bytes, size_t offset, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) {
    bytes[offset + static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

// Writes a header field's text into the header bytes; the text the reader
// will show for it goes to `shown`.
bool PatchHeader(std::string& bytes, int type, int row, std::string_view value, std::string& shown,
                 std::string& reason) {
  // On failure bytes may already hold earlier changes; callers then drop the bytes along with the
  // edit.
  const HeaderField* f = HeaderFieldOf(type, row);
  // The row is padded to three digits: row 4 gives "4.004".
  const std::string field = T(type) + "." + (row < 10 ? "00" : "0") + T(row);
  if (!f) {
    reason = "a Type-" + T(type) + " record has no field " + field;
    return false;
  }
  // The text must be a whole number in the range the header bytes can hold.
  auto number = [&](std::string_view text, int max, int& v) {
    if (!NistTextToInt(text, v) || v < 0 || v > max) {
      reason = "field " + field + " takes a number from 0 to " + T(max) + ", not \"" + std::string(text) + "\"";
      return false;
    }
    return true;
  };
  int v = 0;
  switch (f->kind) {
    // LEN cannot be set by hand; the header's length is written after the data is known.
    case HeaderKind::kLen:
      reason = "field " + field + " (LEN) is the writer's";
      return false;
    case HeaderKind::kByteDigits:
      reason = "field " + field + " is read as the digits of its bytes run together and cannot be written back";
      return false;
    case HeaderKind::kByte:
      if (!number(value, 255, v)) return false;
      bytes[static_cast<size_t>(f->offset)] = static_cast<char>(v);
      shown = T(v);
      return true;
    case HeaderKind::kWord:
      if (!number(value, 65535, v)) return false;
      PutBigEndian(bytes, static_cast<size_t>(f->offset), static_cast<uint64_t>(v), 2);
      shown = T(v);
      return true;
    // A comma list fills the six position bytes; "1,2" writes 1, 2, 255, 255, 255, 255, which is
    // also the text shown.
    case HeaderKind::kFingerPositions: {
      std::vector<int> positions;
      size_t start = 0;
      // The loop also runs on the text after the last comma, so a trailing comma produces an empty
      // item, which must pass the number check.
      while (start <= value.size()) {
        const size_t comma = std::min(value.find(',', start), value.size());
        if (!number(value.substr(start, comma - start), 255, v)) return false;
        positions.push_back(v);
        start = comma + 1;
      }
      if (positions.size() > 6) {
        reason = "field " + field + " (FGP) takes at most six finger positions";
        return false;
      }
      // Positions not given are filled with 255.
      positions.resize(6, 255);
      shown.clear();
      for (size_t i = 0; i < 6; ++i) {
        bytes[static_cast<size_t>(f->offset) + i] = static_cast<char>(positions[i]);
        if (i) shown += ',';
        shown += T(positions[i]);
      }
      return true;
    }
  }
  // Every header kind returns inside the switch; this return only covers a value outside the enum.
  return false;
}

// ---------------------------------------------------------------------------
// The transaction as pieces in file order

struct Piece {
  // The CNT entry as listed; it is written back unchanged when CNT is rebuilt.
  std::string typeText, idcText;  // the CNT entry
  int type = 0;                   // record type; 0 for a record of an unknown type, kept as it is
  // Finish uses this to look up the record in the old model and compare it.
  int oldIndex = -1;              // in the old lists; -1 for a new record or an unknown one
  std::string_view original;
  std::optional<std::string> bytes;  // new bytes of an edited or new record
  // New bytes when present, else the record's bytes in the old buffer.
  std::string_view Bytes() const { return bytes ? std::string_view(*bytes) : original; }

  // What reading the new bytes must give for an edited or new record.
  bool check = false;
  // The fields reading the new bytes must give, keyed by field number, and the image bytes that
  // record must hold.
  std::map<int, std::string> values;
  std::string image;
};

// The transaction as the writer rebuilds it: Type-1, the records in file order and any bytes after
// them, each as a view into the old buffer unless replaced.
struct Layout {
  std::string_view type1;
  std::optional<std::string> type1Bytes;
  std::map<int, std::string> type1Values;  // expected Type-1 values once rewritten
  std::vector<Piece> pieces;
  std::string_view trailing;  // after the last record, kept
  bool rebuildCnt = false;
  std::string countText;  // the first CNT entry's count as listed
};

// Out-of-range or empty spans give an empty view, and an end past the buffer is cut: bytes 90 to
// 120 of 100 bytes give 10 bytes.
std::string_view Clip(const std::string& bytes, int start, int end) {
  if (start < 0 || end <= start || static_cast<size_t>(start) >= bytes.size()) return {};
  const size_t e = std::min(bytes.size(), static_cast<size_t>(end));
  return std::string_view(bytes).substr(static_cast<size_t>(start), e - static_cast<size_t>(start));
}

// Pieces come from the CNT entries read; the first entry, when it is of type 1, holds the record
// count. Records must follow each other with no gap; a gap or overlap refuses the edit.
bool BuildLayout(const NistTransaction& tx, Layout& out, std::string& reason) {
  if (!NistCanEdit(tx, reason)) return false;
  const std::string& bytes = *tx.bytes;
  out = Layout{};
  out.type1 = Clip(bytes, 0, tx.t1Header.recordEnd);
  if (out.type1.empty()) {
    reason = "Error: the Type-1 record could not be read";
    return false;
  }
  // cursor is where the next record must start: right after Type-1 at first, then after each
  // record taken.
  int cursor = static_cast<int>(out.type1.size());
  bool first = true;
  for (const NistCntEntry& e : tx.cntEntries) {
    if (first) {
      first = false;
      // Only the very first entry can be the count entry; a type-1 entry further on is handled
      // like any other.
      if (NistTextToIntDef(e.typeText, 0) == 1) {
        out.countText = e.idcText;
        continue;
      }
    }
    // Entries never reached, or with no position, are skipped.
    if (!e.reached || e.start < 0) continue;
    // A partial read saves the records read whole before the one it stopped
    // at (or the one the file ends inside).
    if (e.status != 0 || (tx.partial && static_cast<size_t>(e.end) > bytes.size())) break;
    if (e.start != cursor) {
      reason = "Error: the records of this transaction do not follow one another as its CNT lists them";
      return false;
    }
    Piece p;
    p.typeText = e.typeText;
    p.idcText = e.idcText;
    // A record the reader did not place in a list has type 0, so no record reference can ever
    // match it.
    p.type = e.recordIndex >= 0 ? e.recordType : 0;
    p.oldIndex = e.recordIndex;
    p.original = Clip(bytes, e.start, e.end);
    if (p.original.empty()) {
      reason = "Error: a record of this transaction has no bytes of its own";
      return false;
    }
    // The cursor follows the clipped bytes, so a record cut short by the file's end would break
    // the next start check.
    cursor = e.start + static_cast<int>(p.original.size());
    out.pieces.push_back(std::move(p));
  }
  // A partial read keeps only the records read whole, so CNT must be rebuilt to list just those,
  // and any bytes after the cursor are dropped.
  if (tx.partial) {
    out.rebuildCnt = true;
  } else if (static_cast<size_t>(cursor) < bytes.size()) {
    out.trailing = std::string_view(bytes).substr(static_cast<size_t>(cursor));
  }
  return true;
}

// nullptr when the record lies after a partial read's stop, since such records get no piece.
Piece* FindPiece(Layout& layout, RecordRef ref) {
  for (Piece& p : layout.pieces)
    if (p.type == ref.type && p.oldIndex == ref.index) return &p;
  return nullptr;
}

// Keeps the width of a zero-padded count: "03" with 4 gives "04", "3" with 12 gives "12", and "09"
// with 123 gives "123".
std::string FormatLike(const std::string& old, int value) {
  std::string text = T(value);
  if (old.size() > text.size() && !old.empty() && old[0] == '0') text.insert(0, old.size() - text.size(), '0');
  return text;
}

// The count entry first, then one entry per kept piece, in file order.
std::string CntText(const Layout& layout) {
  const int count = static_cast<int>(layout.pieces.size());
  std::string cnt = "1";
  cnt += US;
  cnt += FormatLike(layout.countText, count);
  for (const Piece& p : layout.pieces) {
    cnt += RS;
    cnt += p.typeText;
    cnt += US;
    cnt += p.idcText;
  }
  return cnt;
}

// Type-1 with fields changed (and CNT rebuilt when asked).
bool RewriteType1(const NistTransaction& tx, Layout& layout, const std::map<int, std::string>& changes,
                  const NistLimits& limits, std::string& reason) {
  TaggedRecord rec;
  std::string why;
  // The same value limit as the reader, so any field the reader took can be rewritten.
  if (!Tokenize(layout.type1, 1, limits.maximumFieldLength - 1, rec, why)) {
    reason = "Error: the Type-1 record cannot be rewritten: " + why;
    return false;
  }
  // An empty value removes the field. A rebuilt CNT replaces 1.003 whatever the caller passed.
  std::map<int, std::string> set = changes;
  if (layout.rebuildCnt) set[3] = CntText(layout);
  std::vector<TaggedField> fields;
  // Every copy of a changed field is dropped, repeats included, before the new value is added
  // once.
  for (TaggedField& f : rec.fields)
    if (!(f.type == 1 && set.count(f.field))) fields.push_back(std::move(f));
  for (const auto& [field, value] : set)
    if (!value.empty()) fields.push_back({1, field, TagText(1, field), value});
  std::string lenText;
  layout.type1Bytes = Serialize(1, std::move(fields), {}, {}, lenText);
  // The expected values start from what was read, and change exactly as the fields do.
  layout.type1Values = tx.type1Grid.Values();
  for (const auto& [field, value] : set) {
    if (value.empty())
      layout.type1Values.erase(field);
    else
      layout.type1Values[field] = value;
  }
  // LEN's expected value is the one Serialize just computed.
  layout.type1Values[1] = lenText;
  return true;
}

// ---------------------------------------------------------------------------
// Assembling and checking

std::string StrayText(const NistRecord& r) {
  // One line per stray field with its tag, so two records compare equal only with the same stray
  // fields in the same order.
  std::string s;
  for (const StrayField& f : r.strayFields) s += T(f.tagType) + "." + T(f.tagField) + ":" + f.value + '\n';
  return s;
}

// Type-9 shows in row 4 the owner of its vendor fields (13 and up), which
// the reader derives; that row is not compared when such fields exist.
bool SameValues(int type, std::map<int, std::string> read, std::map<int, std::string> expected) {
  // rbegin is the highest field number, so this asks whether any field 13 or higher is present on
  // either side.
  if (type == 9 && ((!read.empty() && read.rbegin()->first >= 13) || (!expected.empty() && expected.rbegin()->first >= 13))) {
    read.erase(4);
    expected.erase(4);
  }
  return read == expected;
}

// Joins the pieces into new bytes and reads them back with the traditional reader. The result is
// accepted only if the read matches the old model changed by this edit alone. On success, tx is
// the new model and kept maps untouched records to their old references.
NistEditResult Finish(const NistTransaction& old, Layout& layout, const NistLimits& limits, RecordRef target) {
  NistEditResult result;
  std::string why;
  // Deleting, adding and saving a partial read change the record list, so Type-1 is rewritten for
  // its CNT even with no field changes.
  if (layout.rebuildCnt && !layout.type1Bytes && !RewriteType1(old, layout, {}, limits, why)) {
    result.reason = why;
    return result;
  }
  auto bytes = std::make_shared<std::string>();
  try {
    // The size is summed before any copy so that a result past INT_MAX is refused without
    // allocating it.
    size_t total = (layout.type1Bytes ? layout.type1Bytes->size() : layout.type1.size()) + layout.trailing.size();
    for (const Piece& p : layout.pieces) total += p.Bytes().size();
    if (total > static_cast<size_t>(INT_MAX)) {
      result.reason = "Error: the transaction would pass 2 GB";
      return result;
    }
    bytes->reserve(total);
    bytes->append(layout.type1Bytes ? std::string_view(*layout.type1Bytes) : layout.type1);
    for (const Piece& p : layout.pieces) bytes->append(p.Bytes());
    bytes->append(layout.trailing);
  } catch (const std::bad_alloc&) {
    result.reason = "Error: not enough memory for the edited transaction";
    return result;
  }
  result.tx = NistReadTraditional(std::move(bytes), limits);
  const NistTransaction& tx = result.tx;

  // The new bytes must read back as the old model with this edit only.
  auto refuse = [&](const std::string& what) {
    // A refused result carries no transaction, so a caller cannot use bytes that read back
    // wrongly.
    result.reason = "Error: the edited transaction would not read back as edited (" + what +
                    ")\nNothing was changed";
    result.tx = NistTransaction{};
    return std::move(result);
  };
  // types[0] holds the Type-1 state; it must be present exactly once.
  if (tx.partial || tx.types[0].present != 1) return refuse("it could not be read whole");
  const std::map<int, std::string>& t1 = layout.type1Bytes ? layout.type1Values : old.type1Grid.Values();
  // Without a Type-1 rewrite, Type-1 must read back exactly as before.
  if (tx.type1Grid.Values() != t1) return refuse("Type-1 record");
  std::map<int, int> seen;
  size_t unknown = 0;
  for (const Piece& p : layout.pieces) {
    if (p.type == 0) {
      ++unknown;
      continue;
    }
    // The nth piece of a type in file order is record n of that type in the new read.
    const int index = seen[p.type]++;
    const NistRecord* rec = NistRecordAt(tx, {p.type, index});
    if (!rec) return refuse("Type-" + T(p.type) + " record #" + T(index) + " missing");
    // Edited and new pieces are checked against the values and image they were built to give.
    if (p.check) {
      if (!SameValues(p.type, rec->fieldGrid.Values(), p.values) || rec->ImageBytes() != p.image)
        return refuse("Type-" + T(p.type) + " record #" + T(index));
      continue;
    }
    // The bytes are the old ones; equal spans mean an equal image.
    const NistRecord* was = NistRecordAt(old, {p.type, p.oldIndex});
    // Untouched records share their bytes with the old ones, so equal fields, stray fields and
    // sizes are taken as enough.
    if (!was || rec->fieldGrid.Values() != was->fieldGrid.Values() || StrayText(*rec) != StrayText(*was) ||
        rec->ImageBytes().size() != was->ImageBytes().size() ||
        rec->RecordBytes().size() != was->RecordBytes().size())
      return refuse("Type-" + T(p.type) + " record #" + T(index));
    // kept pairs each untouched record's new reference with its old one.
    result.kept.push_back({{p.type, index}, {p.type, p.oldIndex}});
  }
  // Record counts of every type must match the pieces, so the read found no extra record and
  // missed none.
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    const auto it = seen.find(type);
    if (tx.Type(type)->list.size() != static_cast<size_t>(it == seen.end() ? 0 : it->second))
      return refuse("Type-" + T(type) + " records");
  }
  // Unknown records count as CNT entries that have a position but no record index.
  size_t unknownRead = 0;
  for (const NistCntEntry& e : tx.cntEntries)
    if (e.start >= 0 && e.recordIndex < 0) ++unknownRead;
  if (unknownRead != unknown) return refuse("records of unknown types");
  // The target becomes the first edited or new piece of its type, with its index counted among
  // that type's pieces. For a Type-1 edit or a delete's empty reference it stays as given.
  if (target.type > 1) {
    // The target piece's new index.
    int index = 0;
    for (const Piece& p : layout.pieces) {
      if (p.check && p.type == target.type) {
        target.index = index;
        break;
      }
      if (p.type == target.type) ++index;
    }
  }
  result.record = target;
  result.ok = true;
  return result;
}

// A result with ok unset and no transaction, holding only the reason.
NistEditResult Refused(std::string reason) {
  NistEditResult r;
  r.reason = std::move(reason);
  return r;
}

// A record's new bytes with field changes; values and image say what reading
// them must give.
bool RewriteRecord(const NistRecord& rec, std::string_view original, const std::map<int, std::string>& changes,
                   const std::optional<std::string_view>& image, const NistLimits& limits, Piece& piece,
                   std::string& reason) {
  // Fills piece with new bytes and with the values and image that reading them must give.
  const int type = rec.recordType;
  const RecordRef ref{type, piece.oldIndex};
  piece.values = rec.fieldGrid.Values();
  piece.image = std::string(image ? *image : rec.ImageBytes());
  piece.check = true;
  // Binary records: the header is copied and patched, then LEN is rewritten for the data that
  // follows.
  if (IsBinaryType(type)) {
    const size_t H = static_cast<size_t>(HeaderSize(type));
    if (original.size() < H) {
      reason = "Error: the " + RecordName(ref) + " header is incomplete";
      return false;
    }
    std::string bytes(original.substr(0, H));
    for (const auto& [row, value] : changes) {
      std::string shown, why;
      if (!PatchHeader(bytes, type, row, value, shown, why)) {
        reason = "Error: " + RecordName(ref) + ": " + why;
        return false;
      }
      // The value shown, not the text given, is expected; "007" for a byte becomes "7".
      piece.values[row] = shown;
    }
    const std::string_view data = image ? *image : original.substr(H);
    // A Type-4 record with an 18-byte header and a 1000-byte image gets LEN 1018.
    const uint64_t len = H + data.size();
    if (len > static_cast<uint64_t>(INT32_MAX)) {
      reason = "Error: the " + RecordName(ref) + " would pass 2 GB";
      return false;
    }
    PutBigEndian(bytes, 0, len, 4);
    bytes.append(data);
    piece.values[1] = T(static_cast<int>(len));
    piece.bytes = std::move(bytes);
    return true;
  }

  TaggedRecord tokens;
  std::string why;
  // Tagged records must tokenize in the strict form; otherwise the record is refused, not
  // rewritten.
  if (!Tokenize(original, type, limits.maximumFieldLength - 1, tokens, why)) {
    reason = "Error: the " + RecordName(ref) + " cannot be rewritten: " + why;
    return false;
  }
  std::vector<TaggedField> fields;
  // Every copy of a changed field is dropped; a non-empty value is added once, an empty one only
  // removes the field.
  for (TaggedField& f : tokens.fields)
    if (!(f.type == type && changes.count(f.field))) fields.push_back(std::move(f));
  for (const auto& [field, value] : changes) {
    if (!value.empty()) fields.push_back({type, field, TagText(type, field), value});
    if (value.empty())
      piece.values.erase(field);
    else
      piece.values[field] = value;
  }
  // Without a new image, the tail and the bytes after the FS are kept exactly as read.
  std::string tail(tokens.tail);
  std::string_view afterFs = tokens.afterFs;
  if (image) {
    if (!HasDataField(type)) {
      reason = "Error: a Type-" + T(type) + " record holds no image";
      return false;
    }
    // Text fields 999 before the data one stay; the data one takes the image.
    std::string_view r = original;
    // dataTag is the offset of the data field's tag, and dataValue the offset where its value
    // starts.
    size_t dataTag = std::string::npos, dataValue = 0;
    if (!tokens.tail.empty()) {
      size_t p = tokens.tailStart;
      // Own 999 fields in the tail are walked in order. One that ends in GS with another own 999
      // tag after it is text and stays. The first one that does not is the data field.
      for (;;) {
        size_t v = p;
        int t = 0, f = 0;
        if (!ParseTag(r, v, t, f)) break;
        size_t end = v;
        // The scan for a separator stops at the longest value the reader takes, so a long image
        // value is never walked to its end.
        const size_t limit = std::min(r.size(), v + static_cast<size_t>(std::max(limits.maximumFieldLength - 1, 0)));
        while (end < limit && r[end] != FS && r[end] != GS) ++end;
        // last is true only when the value found ends in FS, which ends the record.
        const bool last = end < r.size() && r[end] == FS;
        if (!last && TagIs(r, end + 1, type, 999)) {
          p = end + 1;
          continue;
        }
        dataTag = p;
        dataValue = v;
        break;
      }
    }
    // No data field in the record: a fresh 999 tag is written before the image.
    if (dataTag == std::string::npos) {
      tail = TagText(type, 999);
    } else {
      // The text 999 fields and the data field's tag are kept; only the data value is replaced.
      tail = std::string(r.substr(tokens.tailStart, dataValue - tokens.tailStart));
    }
    tail.append(*image);
    tail += FS;
    // The new tail ends with its own FS, so the bytes that followed the old FS are dropped.
    afterFs = {};
  }
  std::string lenText;
  piece.bytes = Serialize(type, std::move(fields), tail, afterFs, lenText);
  piece.values[1] = lenText;
  return true;
}

// The name pads the field to three digits: 5 gives "005", 42 gives "042", 999 gives "999".
bool ValidValue(int type, int field, std::string_view value, const NistLimits& limits, std::string& reason) {
  const std::string name = "field " + T(type) + "." + (field < 10 ? "00" : field < 100 ? "0" : "") + T(field);
  if (value.find(FS) != std::string_view::npos || value.find(GS) != std::string_view::npos) {
    reason = "Error: " + name + " cannot hold the separators FS or GS";
    return false;
  }
  // The same limit Tokenize uses, so a value set here can be read and rewritten later.
  if (static_cast<long long>(value.size()) > limits.maximumFieldLength - 1) {
    reason = "Error: " + name + " is longer than " + T(limits.maximumFieldLength - 1) + " bytes";
    return false;
  }
  return true;
}

// The field numbers a user may set in a record of `type`.
bool SettableField(const NistTransaction& tx, RecordRef ref, int field, std::string& reason) {
  // LEN, IDC, CNT and the image field are refused here with reasons that point to what does set
  // them.
  const std::string name = "field " + T(ref.type) + "." + (field < 10 ? "00" : field < 100 ? "0" : "") + T(field);
  if (field == 1) {
    reason = "Error: " + name + " (LEN) is the writer's: it is recomputed on every save";
    return false;
  }
  if (field == 2 && ref.type != 1) {
    reason = "Error: " + name + " (IDC) is the writer's: it is kept the same as the record's CNT entry";
    return false;
  }
  if (ref.type == 1 && field == 3) {
    reason = "Error: " + name + " (CNT) is the writer's: it lists the records present";
    return false;
  }
  if (field == 999 && HasDataField(ref.type)) {
    reason = "Error: " + name + " holds the record's image; replace the image instead";
    return false;
  }
  // The row count of the record's grid bounds the field numbers; RefExists has already found the
  // record.
  const int rows = ref.type == 1 ? tx.type1Grid.RowCount() : NistRecordAt(tx, ref)->fieldGrid.RowCount();
  // Field numbers at or past the grid's rows are refused, as is any number below 1.
  if (field < 1 || field >= rows) {
    reason = "Error: a Type-" + T(ref.type) + " record has no " + name;
    return false;
  }
  return true;
}

// Type-1 is only ever reference (1, 0) and is not in the record lists, so it is checked apart.
bool RefExists(const NistTransaction& tx, RecordRef ref, std::string& reason) {
  if (ref.type == 1 && ref.index == 0 && tx.types[0].present == 1) return true;
  if (NistRecordAt(tx, ref)) return true;
  reason = "Error: the transaction has no " + RecordName(ref);
  return false;
}

// The next IDC is one above the highest in use: IDCs 1, 2 and 5 give 6. A binary record holds its
// IDC in one header byte, so past 255 the lowest free IDC from 1 to 255 is used, or -1 when none
// is left.
int NewIdc(const NistTransaction& tx, const Layout& layout, int type) {
  std::set<int> used;
  for (const Piece& p : layout.pieces) {
    // Known records give the IDC the reader found; unknown ones give the IDC listed in CNT.
    const NistRecord* rec = p.type ? NistRecordAt(tx, {p.type, p.oldIndex}) : nullptr;
    used.insert(NistTextToIntDef(rec ? std::string_view(rec->IDC) : std::string_view(p.idcText), 0));
  }
  // max with 1 keeps the IDC at 1 or more even when every used IDC is negative.
  const int next = used.empty() ? 1 : std::max(*used.rbegin() + 1, 1);
  if (!IsBinaryType(type) || next <= 255) return next;
  for (int i = 1; i <= 255; ++i)
    if (!used.count(i)) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------

const NistRecord* NistRecordAt(const NistTransaction& tx, RecordRef ref) {
  // Type-1 is never in a list, so it gives nullptr, as does an index outside the list.
  const RecordTypeState* s = ref.type == 1 ? nullptr : tx.Type(ref.type);
  if (!s || ref.index < 0 || static_cast<size_t>(ref.index) >= s->list.size()) return nullptr;
  return s->list[static_cast<size_t>(ref.index)].get();
}

bool NistCanEdit(const NistTransaction& tx, std::string& reason) {
  // Editing needs the read's bytes and a Type-1 record that was read and has an end.
  if (!tx.bytes || tx.bytes->empty() || tx.types[0].present != 1 || tx.t1Header.recordEnd <= 0) {
    reason = "Error: the transaction's Type-1 record could not be read\nIt cannot be edited or saved";
    return false;
  }
  // Every record must point into the read's one buffer; records whose source is another buffer
  // refuse the edit.
  for (const RecordTypeState& s : tx.types)
    for (const auto& rec : s.list)
      if (rec->source.get() != tx.bytes.get()) {
        reason = "Error: only transactions in the traditional encoding can be edited and saved";
        return false;
      }
  return true;
}

// LEN includes its own digits, so it solves len = rest + digits(len). For rest 98, the first guess
// is 100; 98 + 3 is 101, and 101 holds. For rest 5, 6 holds at once.
int64_t NistTaggedLength(int64_t rest) {
  int64_t len = rest + DigitCount(rest + 1);
  while (len != rest + DigitCount(len)) len = rest + DigitCount(len);
  return len;
}

NistEditResult NistSetFields(const NistTransaction& tx, RecordRef ref, const std::map<int, std::string>& changes,
                             const NistLimits& limits) {
  Layout layout;
  std::string reason;
  // The layout is built first, so a transaction that cannot be edited is refused before the
  // reference is looked at.
  if (!BuildLayout(tx, layout, reason) || !RefExists(tx, ref, reason)) return Refused(reason);
  if (changes.empty()) return Refused("Error: no field to set");
  // All changes are checked before anything is rewritten, so a single bad field refuses the whole
  // set.
  for (const auto& [field, value] : changes)
    if (!SettableField(tx, ref, field, reason) || !ValidValue(ref.type, field, value, limits, reason))
      return Refused(reason);
  if (ref.type == 1) {
    if (!RewriteType1(tx, layout, changes, limits, reason)) return Refused(reason);
    return Finish(tx, layout, limits, ref);
  }
  Piece* piece = FindPiece(layout, ref);
  // Records after a partial read's stop have no piece and cannot be edited.
  if (!piece) return Refused("Error: the " + RecordName(ref) + " could not be read whole and cannot be edited");
  if (!RewriteRecord(*NistRecordAt(tx, ref), piece->original, changes, std::nullopt, limits, *piece, reason))
    return Refused(reason);
  return Finish(tx, layout, limits, ref);
}

NistEditResult NistSetField(const NistTransaction& tx, RecordRef ref, int field, std::string_view value,
                            const NistLimits& limits) {
  // One field as a change set; an empty value removes the field.
  return NistSetFields(tx, ref, {{field, std::string(value)}}, limits);
}

NistEditResult NistDeleteRecord(const NistTransaction& tx, RecordRef ref, const NistLimits& limits) {
  Layout layout;
  std::string reason;
  if (!BuildLayout(tx, layout, reason)) return Refused(reason);
  if (ref.type == 1) return Refused("Error: the Type-1 record cannot be deleted");
  if (!RefExists(tx, ref, reason)) return Refused(reason);
  const auto it = std::find_if(layout.pieces.begin(), layout.pieces.end(),
                               [&](const Piece& p) { return p.type == ref.type && p.oldIndex == ref.index; });
  // A record after a partial read's stop has no piece to remove, but CNT is still rebuilt.
  if (it != layout.pieces.end()) layout.pieces.erase(it);
  layout.rebuildCnt = true;
  // An empty target: after a delete there is no record to point at.
  return Finish(tx, layout, limits, {});
}

NistEditResult NistAddRecord(const NistTransaction& tx, const NistNewRecord& added, const NistLimits& limits) {
  Layout layout;
  std::string reason;
  if (!BuildLayout(tx, layout, reason)) return Refused(reason);
  const int type = added.type;
  // Types the engine does not index cannot be added, nor a second Type-1.
  if (type == 1 || NistTypeIndex(type) < 0) return Refused("Error: records of type " + T(type) + " cannot be added");
  if (!added.image.empty() && !IsBinaryType(type) && !HasDataField(type))
    return Refused("Error: a Type-" + T(type) + " record holds no image");
  const int idc = NewIdc(tx, layout, type);
  if (idc < 0) return Refused("Error: every IDC from 1 to 255 is taken; no binary record can be added");
  char idcText[16];
  // The IDC is written with at least two digits: 3 gives "03", 12 gives "12".
  std::snprintf(idcText, sizeof idcText, "%02d", idc);

  Piece piece;
  piece.typeText = T(type);
  piece.idcText = idcText;
  piece.type = type;
  piece.check = true;
  piece.image = added.image;
  if (IsBinaryType(type)) {
    const size_t H = static_cast<size_t>(HeaderSize(type));
    std::string bytes(H, '\0');
    std::map<int, std::string> fields = added.fields;
    // IDC is the writer's; a value given for field 2 is replaced.
    fields[2] = T(idc);
    // Types 3 to 6 default to finger position 0 with the other five positions unused.
    if (type <= 6 && !fields.count(4)) fields[4] = "0,255,255,255,255,255";
    // Each header field is written, with "0" where none was given, so every byte of the header is
    // set.
    for (const HeaderField& f : HeaderOf(type)) {
      if (f.kind == HeaderKind::kLen) continue;
      // These fields cannot be written; they stay zero bytes, which the reader shows as that many
      // '0' digits.
      if (f.kind == HeaderKind::kByteDigits) {
        if (fields.count(f.row)) return Refused("Error: field " + T(type) + ".00" + T(f.row) + " cannot be written");
        piece.values[f.row] = std::string(static_cast<size_t>(f.size), '0');
        continue;
      }
      std::string shown, why;
      const auto given = fields.find(f.row);
      if (!PatchHeader(bytes, type, f.row, given == fields.end() ? "0" : given->second, shown, why))
        return Refused("Error: " + why);
      piece.values[f.row] = shown;
    }
    // Given rows the header lacks are refused, after the header has been built.
    for (const auto& [row, value] : fields)
      if (!HeaderFieldOf(type, row)) return Refused("Error: a Type-" + T(type) + " record has no field " + T(row));
    const uint64_t len = H + added.image.size();
    if (len > static_cast<uint64_t>(INT32_MAX)) return Refused("Error: the record would pass 2 GB");
    PutBigEndian(bytes, 0, len, 4);
    bytes += added.image;
    piece.values[1] = T(static_cast<int>(len));
    piece.bytes = std::move(bytes);
  } else {
    std::vector<TaggedField> fields;
    const int rows = type == 2 ? limits.numberOfRows2 : NistGridRows(type);
    for (const auto& [field, value] : added.fields) {
      // LEN and IDC are the writer's, and so is the data field of a data type; field numbers past
      // the grid are refused too.
      if (field <= 2 || field >= rows || (field == 999 && HasDataField(type)))
        return Refused("Error: field " + T(type) + "." + T(field) + " cannot be given to a new record");
      if (!ValidValue(type, field, value, limits, reason)) return Refused(reason);
      if (value.empty()) continue;
      fields.push_back({type, field, TagText(type, field), value});
      piece.values[field] = value;
    }
    // IDC is added last; Serialize sorts it into place after LEN.
    fields.push_back({type, 2, TagText(type, 2), idcText});
    piece.values[2] = idcText;
    std::string tail;
    // Without an image, a data type gets no 999 field at all.
    if (!added.image.empty()) {
      tail = TagText(type, 999) + added.image;
      tail += FS;
    }
    std::string lenText;
    piece.bytes = Serialize(type, std::move(fields), tail, {}, lenText);
    piece.values[1] = lenText;
  }
  // After the last record of this type or a lower one.
  size_t at = 0;
  // The new record goes after the last known record of its type or a lower one. With types 2, 4, 4
  // and 10, a new Type-4 goes before the Type-10. Unknown records never set the position.
  for (size_t i = 0; i < layout.pieces.size(); ++i)
    if (layout.pieces[i].type != 0 && layout.pieces[i].type <= type) at = i + 1;
  layout.pieces.insert(layout.pieces.begin() + static_cast<std::ptrdiff_t>(at), std::move(piece));
  layout.rebuildCnt = true;
  // Finish turns index 0 into the new record's real index among its type.
  return Finish(tx, layout, limits, {type, 0});
}

NistEditResult NistReplaceImage(const NistTransaction& tx, RecordRef ref, std::string_view image,
                                const std::map<int, std::string>& fields, const NistLimits& limits) {
  Layout layout;
  std::string reason;
  if (!BuildLayout(tx, layout, reason) || !RefExists(tx, ref, reason)) return Refused(reason);
  // Only binary types and tagged types with a data field hold an image.
  if (ref.type == 1 || (!IsBinaryType(ref.type) && !HasDataField(ref.type)))
    return Refused("Error: a Type-" + T(ref.type) + " record holds no image");
  if (image.empty()) return Refused("Error: the new image is empty");
  // Fields that describe the image go with it and follow the same rules as NistSetFields.
  for (const auto& [field, value] : fields)
    if (!SettableField(tx, ref, field, reason) || !ValidValue(ref.type, field, value, limits, reason))
      return Refused(reason);
  Piece* piece = FindPiece(layout, ref);
  if (!piece) return Refused("Error: the " + RecordName(ref) + " could not be read whole and cannot be edited");
  if (!RewriteRecord(*NistRecordAt(tx, ref), piece->original, fields, image, limits, *piece, reason))
    return Refused(reason);
  return Finish(tx, layout, limits, ref);
}

std::shared_ptr<const std::string> NistBytesToSave(const NistTransaction& tx, const NistLimits& limits,
                                                   std::string& reason) {
  if (!NistCanEdit(tx, reason)) return nullptr;
  // A whole read is saved as its own bytes, shared and unchanged.
  if (!tx.partial) return tx.bytes;
  Layout layout;
  if (!BuildLayout(tx, layout, reason)) return nullptr;
  // A partial read is rebuilt without the records after its stop and checked by reading back like
  // an edit.
  NistEditResult r = Finish(tx, layout, limits, {});
  if (!r.ok) {
    reason = r.reason;
    return nullptr;
  }
  return r.tx.bytes;
}

std::vector<std::string> NistMissingRecords(const NistTransaction& tx) {
  std::vector<std::string> missing;
  if (!tx.partial) return missing;
  bool stopped = false;
  bool first = true;
  for (const NistCntEntry& e : tx.cntEntries) {
    // Only the first entry can be the count entry; it is never a missing record.
    const bool type1 = first && NistTextToIntDef(e.typeText, 0) == 1;
    first = false;
    if (type1) continue;
    // From the first entry not reached, failed or running past the bytes, every later entry counts
    // as missing, except entries of type 1.
    if (!e.reached || e.status != 0 || (tx.bytes && e.end > static_cast<int>(tx.bytes->size()))) stopped = true;
    if (stopped && NistTextToIntDef(e.typeText, 0) != 1) missing.push_back("Type-" + e.typeText + " IDC " + e.idcText);
  }
  return missing;
}
