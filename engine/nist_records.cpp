// Record decoders. Each family is one algorithm driven by the type's layout;
// extractT1 … extractT99 are thin entry points.
#include <cstdio>
#include <new>

#include "nist_engine.h"
#include "nist_internal.h"

namespace nist_detail {
namespace {

constexpr std::string_view kValueDelimiters("\x1C,\x1D", 3);

std::string TypeText(int type) { return std::to_string(type); }

std::string PositionError(int type) {
  return "Error reading Type-" + TypeText(type) + " record: position >= buffer_length";
}

std::string FirstFieldError(int type, int field) {
  return "Error: Type-" + TypeText(type) + " record does not begin with field " + TypeText(type) +
         ".001 (found field " + std::to_string(field) + ")\nUnable to Read Type-" + TypeText(type) + " Record";
}

std::string LengthError(int type, const std::string& len) {
  return "Error: Type-" + TypeText(type) + " record invalid length (LEN) = " + len + "\nUnable to Read Type-" +
         TypeText(type) + " Record";
}

// ---------------------------------------------------------------------------
// Binary records (Types 3 to 8)

enum class HeaderKind { Len, Byte, Word, FingerPositions, ByteDigits };

struct HeaderField {
  int offset;
  int size;
  int row;
  HeaderKind kind;
  std::string NistRecord::*member;
};

struct BinaryLayout {
  int headerSize;
  std::vector<HeaderField> fields;
};

const BinaryLayout& LayoutOf(int type) {
  static const BinaryLayout fingerprint{18,
                                        {{0, 4, 1, HeaderKind::Len, nullptr},
                                         {4, 1, 2, HeaderKind::Byte, &NistRecord::IDC},
                                         {5, 1, 3, HeaderKind::Byte, &NistRecord::IMP},
                                         {6, 6, 4, HeaderKind::FingerPositions, &NistRecord::FGP},
                                         {12, 1, 5, HeaderKind::Byte, &NistRecord::ISR},
                                         {13, 2, 6, HeaderKind::Word, &NistRecord::HLL},
                                         {15, 2, 7, HeaderKind::Word, &NistRecord::VLL},
                                         {17, 1, 8, HeaderKind::Byte, &NistRecord::GCA}}};
  static const BinaryLayout userDefined{33,
                                        {{0, 4, 1, HeaderKind::Len, nullptr},
                                         {4, 1, 2, HeaderKind::Byte, &NistRecord::IDC},
                                         {5, 1, 3, HeaderKind::Byte, &NistRecord::IMT},
                                         {6, 1, 4, HeaderKind::Byte, &NistRecord::IMD},
                                         {7, 10, 5, HeaderKind::ByteDigits, &NistRecord::PCN},
                                         {17, 11, 6, HeaderKind::ByteDigits, &NistRecord::IMR},
                                         {28, 2, 7, HeaderKind::Word, &NistRecord::HLL},
                                         {30, 2, 8, HeaderKind::Word, &NistRecord::VLL},
                                         {32, 1, 9, HeaderKind::Byte, &NistRecord::GCA}}};
  static const BinaryLayout signature{12,
                                      {{0, 4, 1, HeaderKind::Len, nullptr},
                                       {4, 1, 2, HeaderKind::Byte, &NistRecord::IDC},
                                       {5, 1, 3, HeaderKind::Byte, &NistRecord::SIG},
                                       {6, 1, 4, HeaderKind::Byte, &NistRecord::SRT},
                                       {7, 1, 5, HeaderKind::Byte, &NistRecord::ISR},
                                       {8, 2, 6, HeaderKind::Word, &NistRecord::HLL},
                                       {10, 2, 7, HeaderKind::Word, &NistRecord::VLL}}};
  if (type == 7) return userDefined;
  if (type == 8) return signature;
  return fingerprint;
}

// Multi-byte header fields go through their hexadecimal text, as they always have.
std::string HexOf(const unsigned char* p, int n) {
  std::string hex;
  char two[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", p[i]);
    hex += two;
  }
  return hex;
}

struct VendorRange {
  int from, to;
  const char* owner;
};
constexpr VendorRange kVendorRanges[] = {
    {13, 30, "U (IAFIS)"},     {31, 55, "U (Cogent Systems)"}, {56, 70, "U (Motorola)"},
    {71, 99, "U (Sagem Morpho)"}, {100, 125, "U (NEC)"},       {126, 150, "U (M1-378)"},
    {151, 175, "U (Identix)"}, {176, INT_MAX, "U (Unknown Vendor)"}};

// Standard-format minutiae into the record's table; rows grow as needed.
void SplitMinutiae(NistRecord& rec) {
  MinutiaeTable& table = *rec.minutiaeGrid;
  auto cell = [&table](int row, int column) -> std::string& {
    if (row >= table.RowCount()) table.rows.resize(static_cast<size_t>(row) + 1);
    return table.rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
  };
  std::string item;
  int k = 0;
  int r = 1;
  for (const char b : rec.MRC) {
    if (b == kUS) {
      if (k == 0) {
        cell(r, 0) = item;
      } else if (k == 1) {
        cell(r, 1) = item.substr(0, 4);
        cell(r, 2) = item.size() > 4 ? item.substr(4, 4) : std::string();
        cell(r, 3) = item.size() > 8 ? item.substr(8, 3) : std::string();
      } else if (k == 2 || k == 3) {
        cell(r, k + 2) = item;
      }
      if (k < 4) {
        item.clear();
        ++k;
      }
    } else if (b == kRS) {
      // The last item goes where its position says: a minutia without ridge
      // counts ends with its type designation, not in the ridge-count column.
      cell(r, k + 2) = item;
      item.clear();
      ++r;
      k = 0;
    } else {
      item += b;
    }
  }
  if (!item.empty() || r < table.RowCount()) cell(r, k + 2) = item;
}

void MakeMinutiaeTable(NistTransaction& tx, NistRecord& rec) {
  // MIN has three digits in real records; the table grows past that if needed.
  const int min = std::clamp(NistTextToIntDef(rec.MIN, 0), 0, 999);
  rec.minutiaeGrid = std::make_unique<MinutiaeTable>();
  rec.minutiaeGrid->rows.resize(static_cast<size_t>(min) + 1);
  tx.minutiaeDecoded = 1;
  if (rec.FMT == "S") {
    rec.minutiaeGrid->headers = {"Index number",    "X coordinate",            "Y coordinate",    "Theta value",
                                 "Quality measure", "Minutia type designation", "Ridge count data"};
    rec.minutiaeGrid->widths = {80, 80, 80, 80, 80, 120, 600};
    SplitMinutiae(rec);
  }
}


// ---------------------------------------------------------------------------
// The tagged-field loop, shared by every tagged record type

// Where one record's fields go: a record object, or the engine's Type-1 grid.
struct FieldTarget {
  FieldGrid& grid;
  PositionTables& positions;
  int& LEN;
  int& lenStart;
  int& lenEnd;
  NistRecord* record;  // null for Type-1
};

using AfterField = void (*)(NistTransaction& tx, NistRecord& rec, int field, const std::string& value, int start,
                            int end);

// How the loop treats a record type. The differences are old and files rely
// on them, so they are kept as data rather than as four loops.
struct TagLoopRules {
  bool stepBackOnForeignTag;  // the cursor returns to the first byte of a foreign tag
  bool reportForeignTag;      // a foreign tag ends the record with status 1 and a message
  bool statusPerField;        // only the last field's status counts
  bool firstFieldMustBeLen;   // a record not opening with its LEN is refused (status 3)
  bool lenMustBeNumber;       // a LEN that is not a number refuses the record (status 3)
  bool valuesCutAtLen;        // once LEN is read, no value is longer than LEN
  bool clearValuesOnLen;      // a LEN field empties the values read before it
  bool dataField;             // field 999 holds binary data running to the end LEN gives
  AfterField afterField;      // per-type work after each field (Type-9's members)
};

enum class LoopEnd { kSeparator, kData, kForeignTag, kRefused };

struct LoopResult {
  int status = 0;
  LoopEnd end = LoopEnd::kSeparator;
  bool haveLen = false;  // field 1 was read
};

// Type-9 keeps fields 1 to 12 in members and names the owner of vendor fields.
void Type9AfterField(NistTransaction& tx, NistRecord& rec, int n, const std::string& value, int start, int end) {
  static std::string NistRecord::*const members[13] = {
      nullptr,          nullptr,          &NistRecord::IDC, &NistRecord::IMP, &NistRecord::FMT,
      &NistRecord::OFR, &NistRecord::FGP, &NistRecord::FPC, &NistRecord::CRP, &NistRecord::DLT,
      &NistRecord::MIN, &NistRecord::RDG, &NistRecord::MRC};
  if (n >= 1 && n <= 12) {
    rec.headerFieldStart[static_cast<size_t>(n)] = start;
    rec.headerFieldEnd[static_cast<size_t>(n)] = end;
    rec.headerFieldPresent[static_cast<size_t>(n)] = 1;
    if (members[n]) rec.*members[n] = value;
    if (n == 2) tx.currentIdc = rec.IDC;
    if (n == 12) MakeMinutiaeTable(tx, rec);
  }
  for (const VendorRange& v : kVendorRanges)
    if (n >= v.from && n <= v.to) rec.fieldGrid.SetValue(4, v.owner);
}

const TagLoopRules& RulesOf(int type) {
  //                                  back   report perField firstLen lenNum cut  clear  data   after
  static const TagLoopRules type1{true, true, true, false, false, false, false, false, nullptr};
  static const TagLoopRules type2{true, true, false, false, false, false, true, false, nullptr};
  static const TagLoopRules type9{true, false, true, true, true, true, false, false, &Type9AfterField};
  static const TagLoopRules tagged{false, true, false, true, false, false, false, true, nullptr};
  switch (type) {
    case 1: return type1;
    case 2: return type2;
    case 9: return type9;
    default: return tagged;
  }
}

// Whether the bytes at `at` are the tag "type.field:" (leading zeros allowed),
// read without moving the cursor or reporting anything.
bool TagAt(const Reader& r, int at, int type, int field) {
  auto number = [&r, &at](int& value) {
    int digits = 0;
    value = 0;
    while (at < r.length && digits < 10 && r.data[at] >= '0' && r.data[at] <= '9') {
      value = value * 10 + (r.data[at] - '0');
      ++at;
      ++digits;
    }
    return digits > 0;
  };
  int t = 0, f = 0;
  if (!number(t) || at >= r.length || r.data[at] != '.') return false;
  ++at;
  if (!number(f) || at >= r.length || r.data[at] != ':') return false;
  return t == type && f == field;
}

// Types whose fields 6 to 11 describe an image for the image dispatcher.
bool HasImageGeometry(int type) {
  return type == 10 || (type >= 13 && type <= 17) || type == 19 || type == 20 || type == 99;
}

// Reads one value after a tag: the word up to FS or GS, then steps over the
// separator. Sets last when the separator was FS.
std::string ReadValue(Reader& r, int maxLength, bool& last) {
  std::string value = r.NextWord(kValueDelimiters, maxLength);
  last = r.position >= 0 && r.position < r.length && r.data[r.position] == kFS;
  ++r.position;
  return value;
}

// Reads the fields of a record of `type` that starts at recordStart, until its
// last field, its data field or a tag that ends it.
LoopResult ReadFields(Reader& r, int type, FieldTarget& target, int recordStart, int rowLimit) {
  const TagLoopRules& rules = RulesOf(type);
  LoopResult result;
  bool& haveLen = result.haveLen;
  int maxLength = r.limits.maximumFieldLength - 1;
  const int index = static_cast<int>(r.tx.Type(type) ? r.tx.Type(type)->list.size() : 0);
  for (;;) {
    if (rules.statusPerField) result.status = 0;
    const int tagStart = r.position;
    r.GetTagInfo(r.tag);
    const int field = r.tag.tagField;
    if (r.tag.tagType != type) {
      // A tag of another type before the end LEN gives: the record goes on.
      // Writers have been seen to mistype a tag; ending the record there would
      // drop every later field without a word.
      const int lenEnd = AdvancedPosition(recordStart, target.LEN);
      if (haveLen && r.tag.tagType >= 0 && field >= 0 && tagStart < lenEnd && r.position < r.length) {
        const std::string tagText(r.data + tagStart, static_cast<size_t>(std::max(r.position - 1 - tagStart, 0)));
        bool last = false;
        std::string value = ReadValue(r, maxLength, last);
        r.Error("Error: Type-" + TypeText(type) + " record" + (type == 1 ? "" : " #" + std::to_string(index)) +
                " holds a tag of another record type, " + tagText + ", at byte offset " + std::to_string(tagStart) +
                "; its value is kept and the record is read on to the end its LEN gives");
        if (field > 1 && field < rowLimit && field != 999 && target.grid.Value(field).empty()) {
          target.grid.SetValue(field, value);
          target.grid.SetNote(field, "stray tag " + tagText);
        }
        if (target.record) target.record->strayFields.push_back({r.tag.tagType, field, tagStart, value});
        if (last) return result;
        continue;
      }
      if (rules.stepBackOnForeignTag) r.position = tagStart;
      if (rules.reportForeignTag) {
        result.status = 1;
        r.Error("Error: Type-" + TypeText(type) + " invalid message type = " + std::to_string(r.tag.tagType));
      }
      result.end = LoopEnd::kForeignTag;
      return result;
    }
    bool last = false;
    std::string value = ReadValue(r, maxLength, last);
    if (!haveLen && field != 1 && rules.firstFieldMustBeLen) {
      r.Error(FirstFieldError(type, field));
      return {3, LoopEnd::kRefused, false};
    }
    if (field == 1) {
      int len = 0;
      if (rules.lenMustBeNumber && !NistTextToInt(value, len)) {
        r.Error(LengthError(type, value));
        return {3, LoopEnd::kRefused, false};
      }
      target.positions.Clear();
      if (rules.clearValuesOnLen) target.grid.ClearValues();
      target.LEN = NistTextToIntDef(value, 0);
      target.lenStart = r.positionStartWord;
      target.lenEnd = r.position;
      target.positions.Set(1, r.positionStartWord, r.position);
      if (rules.valuesCutAtLen) maxLength = target.LEN;
      haveLen = true;
      if (rules.afterField) rules.afterField(r.tx, *target.record, field, value, r.positionStartWord, r.position);
      target.grid.SetValue(1, std::move(value));
    } else if (field == 999 && rules.dataField) {
      // Some writers put text in a field 999 before the real one: the data is
      // the last field 999, so this one is passed over.
      if (!last && TagAt(r, r.position, type, 999)) continue;
      result.end = LoopEnd::kData;
      return result;
    } else {
      if (rules.afterField) rules.afterField(r.tx, *target.record, field, value, r.positionStartWord, r.position);
      if (field > 1 && field < rowLimit) {
        target.grid.SetValue(field, std::move(value));
        target.positions.Set(field, r.positionStartWord, r.position);
      } else {
        result.status = 4;
        r.Error(type == 9 ? "Type-9 record Error detected on tag " + std::to_string(field)
                          : "Error: Type-" + TypeText(type) + " record invalid tag = " + std::to_string(field));
      }
    }
    if (last) return result;
  }
}

std::unique_ptr<NistRecord> NewTaggedRecord(const Reader& r, int type, int recordStart) {
  auto rec = NewRecordOfType(type);
  rec->positions = PositionTables(type == 2 ? r.limits.numberOfRows2 : r.limits.numberOfRows1);
  rec->fieldGrid = FieldGrid(type == 2 ? r.limits.numberOfRows2 : NistGridRows(type), NistGridLabels(type));
  rec->recordStart = recordStart;
  rec->source = r.source;
  return rec;
}

}  // namespace

// ---------------------------------------------------------------------------
// Type-1

int Reader::ExtractType1() {
  T_T1& h = tx.t1Header;
  h.recordStart = position;
  if (position >= length) {
    Error(PositionError(1));
    return 2;
  }
  FieldTarget target{tx.type1Grid, h.positions, h.LEN, h.lenStart, h.lenEnd, nullptr};
  const LoopResult result = ReadFields(*this, 1, target, h.recordStart, tx.type1Grid.RowCount());
  // Type-1 ends just after its FS; its LEN does not place the reader.
  h.recordEnd = position;
  h.cntStart = h.fieldStart(3);
  h.cntEnd = h.fieldEnd(3);
  h.CNT = tx.type1Grid.Value(3);
  currentIdc.clear();
  return result.status;
}

// ---------------------------------------------------------------------------
// Types 2, 9 and the tagged records with a data field 999

int Reader::ExtractTaggedRecord(int type) {
  if (position >= length) {
    Error(type == 9 ? "Error: NULL pointer to Type-9 record" : PositionError(type));
    return 2;
  }
  const int recordStart = position;
  auto rec = NewTaggedRecord(*this, type, recordStart);
  FieldTarget target{rec->fieldGrid, rec->positions, rec->LEN, rec->lenStart, rec->lenEnd, rec.get()};
  const LoopResult result = ReadFields(*this, type, target, recordStart, rec->fieldGrid.RowCount());
  if (result.end == LoopEnd::kRefused) return result.status;

  bool listed = true;
  if (type == 2) {
    position = AdvancedPosition(recordStart, rec->LEN);
    rec->recordEnd = position;
    rec->IDC = rec->fieldGrid.Value(2);
    currentIdc = rec->IDC;
  } else if (type == 9) {
    if (!result.haveLen) {
      // Not even a LEN: the first tag was of another type.
      Error(FirstFieldError(9, tag.tagField));
      return 3;
    }
    rec->recordEnd = AdvancedPosition(recordStart, rec->LEN);
    position = rec->recordEnd;
  } else {
    if (!result.haveLen) return result.status;  // a tag of another type ended it before field 1
    if (result.end == LoopEnd::kData) {
      // Binary data may hold FS and GS: its span comes from LEN, cut at the buffer's end.
      position = AdvancedPosition(recordStart, rec->LEN);
      rec->imageFieldStart = positionStartWord;
      rec->imageFieldEnd = position;
      long long n = static_cast<long long>(rec->imageFieldEnd) - rec->imageFieldStart - 1;
      n = std::min<long long>(n, static_cast<long long>(length) - rec->imageFieldStart);
      rec->imageDataLength = static_cast<int>(std::max<long long>(n, 0));
      rec->imageData = rec->imageDataLength > 0
                           ? reinterpret_cast<const unsigned char*>(data) + rec->imageFieldStart
                           : nullptr;
    } else if (result.end == LoopEnd::kSeparator) {
      rec->imageData = nullptr;
      position = AdvancedPosition(recordStart, rec->LEN);
      rec->imageFieldStart = positionStartWord;
      rec->imageFieldEnd = position;
      rec->imageDataLength = 0;
    } else {
      listed = false;  // ended by a foreign tag: the decode stops after it
    }
    rec->recordEnd = position;
    rec->IDC = std::to_string(NistTextToIntDef(rec->fieldGrid.Value(2), 0));
    currentIdc = rec->IDC;
    if (HasImageGeometry(type)) {
      rec->HLL = rec->fieldGrid.Value(6);
      rec->VLL = rec->fieldGrid.Value(7);
      rec->SLC = rec->fieldGrid.Value(8);
      rec->HPS = rec->fieldGrid.Value(9);
      rec->VPS = rec->fieldGrid.Value(10);
      rec->CGA = rec->fieldGrid.Value(11);
    }
  }
  if (!listed) return result.status;
  const int len = rec->LEN;
  const std::string lenText = rec->fieldGrid.Value(1);
  tx.Append(std::move(rec));
  // A record that does not move the cursor forward would be read again and again.
  if (result.status == 0 && len < 1) {
    Error(LengthError(type, lenText));
    return 3;
  }
  return result.status;
}

// ---------------------------------------------------------------------------
// Binary records (Types 3 to 8)

int Reader::ExtractBinary(int type) {
  if (position >= length) {
    Error(PositionError(type));
    return 2;
  }
  const BinaryLayout& layout = LayoutOf(type);
  const int H = layout.headerSize;
  if (length - position < H) {
    Error("Error: Type-" + TypeText(type) + " record header is truncated (" + std::to_string(length - position) +
          " bytes left)\nUnable to Read Type-" + TypeText(type) + " Record");
    return 3;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(data) + position;
  const uint32_t rawLen = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  if (rawLen < static_cast<uint32_t>(H) || rawLen > static_cast<uint32_t>(INT32_MAX)) {
    Error(LengthError(type, std::to_string(rawLen)));
    return 3;
  }

  auto rec = NewRecordOfType(type);
  rec->positions = PositionTables(limits.numberOfRows1);
  rec->fieldGrid = FieldGrid(NistGridRows(type), NistGridLabels(type));
  rec->recordStart = position;
  rec->source = source;
  for (const HeaderField& f : layout.fields) {
    const unsigned char* v = p + f.offset;
    std::string text;
    switch (f.kind) {
      case HeaderKind::Len:
        text = ConvertHexStringToDecimalString(HexOf(v, 4));
        rec->LEN = NistTextToIntDef(text, 0);
        break;
      case HeaderKind::Byte:
        text = std::to_string(v[0]);
        break;
      case HeaderKind::Word:
        text = ConvertHexStringToDecimalString(HexOf(v, 2));
        break;
      case HeaderKind::FingerPositions: {
        std::string NistRecord::*fgp[6] = {&NistRecord::FGP1, &NistRecord::FGP2, &NistRecord::FGP3,
                                           &NistRecord::FGP4, &NistRecord::FGP5, &NistRecord::FGP6};
        for (int i = 0; i < 6; ++i) {
          (*rec).*fgp[i] = std::to_string(v[i]);
          if (i) text += ',';
          text += (*rec).*fgp[i];
        }
        break;
      }
      case HeaderKind::ByteDigits:
        for (int i = 0; i < f.size; ++i) text += std::to_string(v[i]);
        break;
    }
    if (f.member) (*rec).*f.member = text;
    rec->fieldGrid.SetValue(f.row, std::move(text));
  }
  currentIdc = rec->IDC;

  long long dataLength = rec->LEN - H;
  const long long available = static_cast<long long>(length) - position - H;
  if (dataLength > available) dataLength = available;
  rec->imageDataLength = static_cast<int>(dataLength);
  rec->imageData = p + H;
  position = AdvancedPosition(position, rec->LEN);
  rec->recordEnd = AdvancedPosition(rec->recordStart, rec->LEN);
  tx.Append(std::move(rec));
  return 0;
}

int Reader::Extract(int type) {
  try {
    switch (type) {
      case 1: return ExtractType1();
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
      case 8: return ExtractBinary(type);
      default:
        if (NistTypeIndex(type) < 0) return -1;
        return ExtractTaggedRecord(type);
    }
  } catch (const std::bad_alloc&) {
    Error("Error: out of memory while reading Type-" + TypeText(type) + " record\nExiting..");
    return 3;
  }
}

}  // namespace nist_detail

int extractT1() { return ExtractRecordOfType(1); }
int extractT2() { return ExtractRecordOfType(2); }
int extractT3() { return ExtractRecordOfType(3); }
int extractT4() { return ExtractRecordOfType(4); }
int extractT5() { return ExtractRecordOfType(5); }
int extractT6() { return ExtractRecordOfType(6); }
int extractT7() { return ExtractRecordOfType(7); }
int extractT8() { return ExtractRecordOfType(8); }
int extractT9() { return ExtractRecordOfType(9); }
int extractT10() { return ExtractRecordOfType(10); }
int extractT11() { return ExtractRecordOfType(11); }
int extractT12() { return ExtractRecordOfType(12); }
int extractT13() { return ExtractRecordOfType(13); }
int extractT14() { return ExtractRecordOfType(14); }
int extractT15() { return ExtractRecordOfType(15); }
int extractT16() { return ExtractRecordOfType(16); }
int extractT17() { return ExtractRecordOfType(17); }
int extractT18() { return ExtractRecordOfType(18); }
int extractT19() { return ExtractRecordOfType(19); }
int extractT20() { return ExtractRecordOfType(20); }
int extractT21() { return ExtractRecordOfType(21); }
int extractT22() { return ExtractRecordOfType(22); }
int extractT98() { return ExtractRecordOfType(98); }
int extractT99() { return ExtractRecordOfType(99); }

// ---------------------------------------------------------------------------
// Type-9 helpers shared with the XML reader

void NistMakeMinutiaeTable(NistTransaction& tx, NistRecord& record) { nist_detail::MakeMinutiaeTable(tx, record); }

const char* NistType9FieldOwner(int field) {
  for (const nist_detail::VendorRange& v : nist_detail::kVendorRanges)
    if (field >= v.from && field <= v.to) return v.owner;
  return nullptr;
}
