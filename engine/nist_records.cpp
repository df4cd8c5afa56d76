// Record decoders. Each family is one algorithm driven by the type's layout;
// extractT1 … extractT99 are thin entry points.
#include <cstdio>
#include <new>

#include "nist_engine.h"
#include "nist_internal.h"

namespace {

constexpr std::string_view kValueDelimiters("\x1C,\x1D", 3);

std::string TypeText(int type) { return std::to_string(type); }

// Reads one value after a tag: the word up to FS or GS, then steps over the
// separator. Sets last when the separator was FS.
std::string ReadValue(int maxLength, bool& last) {
  std::string value = nextWord(kValueDelimiters, maxLength);
  last = position >= 0 && position < buffer_length && buffer[static_cast<size_t>(position)] == kFS;
  ++position;
  return value;
}

void AppendRecord(int type, std::unique_ptr<NistRecord> rec) {
  RecordTypeState& s = *NistType(type);
  s.headers = rec.get();
  s.list.push_back(std::move(rec));
  ++s.fileCount;
}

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
// Type-1

int ExtractType1() {
  t1Header.recordStart = position;
  if (position >= buffer_length) {
    NISTErrorHandler(PositionError(1));
    return 2;
  }
  int status = 0;
  for (;;) {
    status = 0;
    const int tagStart = position;
    getTagInfo(&tag);
    if (tag.tagType != 1) {
      position = tagStart;
      status = 1;
      NISTErrorHandler("Error: Type-1 invalid message type = " + std::to_string(tag.tagType));
      break;
    }
    bool last = false;
    std::string value = ReadValue(maximum_field_length - 1, last);
    const int field = tag.tagField;
    if (field == 1) {
      t1Header.positions.Clear();
      t1Header.LEN = NistTextToIntDef(value, 0);
      t1Header.lenStart = position_start_word;
      t1Header.lenEnd = position;
      t1Header.positions.Set(1, position_start_word, position);
      StringGridInternal1.SetValue(1, std::move(value));
    } else if (field >= 2 && field <= 18) {
      StringGridInternal1.SetValue(field, std::move(value));
      t1Header.positions.Set(field, position_start_word, position);
    } else {
      status = 4;
      NISTErrorHandler("Error: Type-1 record invalid tag = " + std::to_string(field));
    }
    if (last) break;
  }
  t1Header.recordEnd = position;
  t1Header.cntStart = t1Header.fieldStart(3);
  t1Header.cntEnd = t1Header.fieldEnd(3);
  t1Header.CNT = StringGridInternal1.Value(3);
  idc_from_currently_read_record.clear();
  return status;
}

// ---------------------------------------------------------------------------
// Type-2

int ExtractType2() {
  if (position >= buffer_length) {
    NISTErrorHandler(PositionError(2));
    return 2;
  }
  auto rec = NewRecordOfType(2);
  rec->positions = PositionTables(number_of_rows_2);
  rec->fieldGrid = FieldGrid(NistGridRows(2), nullptr);
  rec->recordStart = position;
  t2Headers = rec.get();
  int status = 0;
  for (;;) {
    const int tagStart = position;
    getTagInfo(&tag);
    if (tag.tagType != 2) {
      position = tagStart;
      status = 1;
      NISTErrorHandler("Error: Type-2 invalid message type = " + std::to_string(tag.tagType));
      break;
    }
    bool last = false;
    std::string value = ReadValue(maximum_field_length - 1, last);
    const int field = tag.tagField;
    if (field == 1) {
      rec->positions.Clear();
      rec->fieldGrid.ClearValues();
      rec->LEN = NistTextToIntDef(value, 0);
      rec->lenStart = position_start_word;
      rec->lenEnd = position;
      rec->positions.Set(1, position_start_word, position);
      rec->fieldGrid.SetValue(1, std::move(value));
    } else if (field >= 2 && field < rec->fieldGrid.RowCount()) {
      rec->fieldGrid.SetValue(field, std::move(value));
      rec->positions.Set(field, position_start_word, position);
    } else {
      status = 4;
      NISTErrorHandler("Error: Type-2 record invalid tag = " + std::to_string(field));
    }
    if (last) break;
  }
  position = nist_detail::AdvancedPosition(rec->recordStart, rec->LEN);
  rec->recordEnd = position;
  rec->IDC = rec->fieldGrid.Value(2);
  idc_from_currently_read_record = rec->IDC;
  const int len = rec->LEN;
  const std::string lenText = rec->fieldGrid.Value(1);
  AppendRecord(2, std::move(rec));
  // A record that does not move the cursor forward would be read again and again.
  if (status == 0 && len < 1) {
    NISTErrorHandler(LengthError(2, lenText));
    return 3;
  }
  return status;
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

int ExtractBinary(int type) {
  if (position >= buffer_length) {
    NISTErrorHandler(PositionError(type));
    return 2;
  }
  const BinaryLayout& layout = LayoutOf(type);
  const int H = layout.headerSize;
  if (buffer_length - position < H) {
    NISTErrorHandler("Error: Type-" + TypeText(type) + " record header is truncated (" +
                     std::to_string(buffer_length - position) + " bytes left)\nUnable to Read Type-" +
                     TypeText(type) + " Record");
    return 3;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data()) + position;
  const uint32_t rawLen = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  if (rawLen < static_cast<uint32_t>(H) || rawLen > static_cast<uint32_t>(INT32_MAX)) {
    NISTErrorHandler(LengthError(type, std::to_string(rawLen)));
    return 3;
  }

  auto rec = NewRecordOfType(type);
  rec->positions = PositionTables(number_of_rows_1);
  rec->fieldGrid = FieldGrid(NistGridRows(type), NistGridLabels(type));
  rec->recordStart = position;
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
  idc_from_currently_read_record = rec->IDC;

  long long dataLength = rec->LEN - H;
  const long long available = static_cast<long long>(buffer_length) - position - H;
  if (dataLength > available) dataLength = available;
  rec->imageDataLength = static_cast<int>(dataLength);
  rec->imageData = p + H;
  position = nist_detail::AdvancedPosition(position, rec->LEN);
  rec->recordEnd = nist_detail::AdvancedPosition(rec->recordStart, rec->LEN);
  AppendRecord(type, std::move(rec));
  return 0;
}

// ---------------------------------------------------------------------------
// Type-9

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

void MakeMinutiaeTable(NistRecord& rec) {
  // MIN has three digits in real records; the table grows past that if needed.
  const int min = std::clamp(NistTextToIntDef(rec.MIN, 0), 0, 999);
  rec.minutiaeGrid = std::make_unique<MinutiaeTable>();
  rec.minutiaeGrid->rows.resize(static_cast<size_t>(min) + 1);
  minutiae_decoded = 1;
  if (rec.FMT == "S") {
    rec.minutiaeGrid->headers = {"Index number",    "X coordinate",            "Y coordinate",    "Theta value",
                                 "Quality measure", "Minutia type designation", "Ridge count data"};
    rec.minutiaeGrid->widths = {80, 80, 80, 80, 80, 120, 600};
    SplitMinutiae(rec);
  }
}

int ExtractType9() {
  const int beginPosition = position;
  if (position >= buffer_length) {
    NISTErrorHandler("Error: NULL pointer to Type-9 record");
    return 2;
  }
  std::string NistRecord::*members[13] = {nullptr,          nullptr,          &NistRecord::IDC, &NistRecord::IMP,
                                          &NistRecord::FMT, &NistRecord::OFR, &NistRecord::FGP, &NistRecord::FPC,
                                          &NistRecord::CRP, &NistRecord::DLT, &NistRecord::MIN, &NistRecord::RDG,
                                          &NistRecord::MRC};
  std::unique_ptr<NistRecord> rec;
  int maxLength = maximum_field_length - 1;
  int status = 0;
  for (;;) {
    status = 0;
    const int tagStart = position;
    getTagInfo(&tag);
    if (tag.tagType != 9) {
      position = tagStart;
      break;
    }
    bool last = false;
    std::string value = ReadValue(maxLength, last);
    const int n = tag.tagField;
    if (!rec && n != 1) {
      NISTErrorHandler(FirstFieldError(9, n));
      return 3;
    }
    if (n == 1) {
      int len = 0;
      if (!NistTextToInt(value, len)) {
        NISTErrorHandler(LengthError(9, value));
        return 3;
      }
      rec = NewRecordOfType(9);
      rec->positions = PositionTables(number_of_rows_1);
      rec->fieldGrid = FieldGrid(NistGridRows(9), NistGridLabels(9));
      rec->recordStart = beginPosition;
      rec->LEN = len;
      t9Headers = rec.get();
      maxLength = len;
    }
    if (n >= 1 && n <= 12) {
      rec->headerFieldStart[static_cast<size_t>(n)] = position_start_word;
      rec->headerFieldEnd[static_cast<size_t>(n)] = position;
      rec->headerFieldPresent[static_cast<size_t>(n)] = 1;
      if (members[n]) (*rec).*members[n] = value;
      if (n == 2) idc_from_currently_read_record = rec->IDC;
      if (n == 12) MakeMinutiaeTable(*rec);
    }
    if (n > 0 && n < 999) {
      rec->fieldGrid.SetValue(n, std::move(value));
      rec->positions.Set(n, position_start_word, position);
    } else {
      status = 4;
    }
    for (const VendorRange& v : kVendorRanges)
      if (n >= v.from && n <= v.to) rec->fieldGrid.SetValue(4, v.owner);
    if (status == 4) NISTErrorHandler("Type-9 record Error detected on tag " + std::to_string(n));
    if (last) break;
  }
  if (!rec) {
    NISTErrorHandler(FirstFieldError(9, tag.tagField));
    return 3;
  }
  rec->recordEnd = nist_detail::AdvancedPosition(rec->recordStart, rec->LEN);
  position = rec->recordEnd;
  const int len = rec->LEN;
  const std::string lenText = rec->fieldGrid.Value(1);
  AppendRecord(9, std::move(rec));
  if (status == 0 && len < 1) {
    NISTErrorHandler(LengthError(9, lenText));
    return 3;
  }
  return status;
}

// ---------------------------------------------------------------------------
// Tagged records with a data field 999 (Types 10 to 22 but 12's neighbours
// handled above, 98 and 99)

// Whether the bytes at `at` are the tag "type.field:" (leading zeros allowed),
// read without moving the cursor or reporting anything.
bool TagAt(int at, int type, int field) {
  auto number = [&at](int& value) {
    int digits = 0;
    value = 0;
    while (at < buffer_length && digits < 10 && buffer[static_cast<size_t>(at)] >= '0' &&
           buffer[static_cast<size_t>(at)] <= '9') {
      value = value * 10 + (buffer[static_cast<size_t>(at)] - '0');
      ++at;
      ++digits;
    }
    return digits > 0;
  };
  int t = 0, f = 0;
  if (!number(t) || at >= buffer_length || buffer[static_cast<size_t>(at)] != '.') return false;
  ++at;
  if (!number(f) || at >= buffer_length || buffer[static_cast<size_t>(at)] != ':') return false;
  return t == type && f == field;
}

// Types whose fields 6 to 11 describe an image for the image dispatcher.
bool HasImageGeometry(int type) {
  return type == 10 || (type >= 13 && type <= 17) || type == 19 || type == 20 || type == 99;
}

int ExtractTagged(int type) {
  if (position >= buffer_length) {
    NISTErrorHandler(PositionError(type));
    return 2;
  }
  const int recordStart = position;
  std::unique_ptr<NistRecord> rec;
  bool listed = false;
  int status = 0;
  for (;;) {
    getTagInfo(&tag);
    if (tag.tagType != type) {
      status = 1;
      NISTErrorHandler("Error: Type-" + TypeText(type) + " invalid message type = " + std::to_string(tag.tagType));
      break;
    }
    bool last = false;
    std::string value = ReadValue(maximum_field_length - 1, last);
    const int field = tag.tagField;
    if (!rec && field != 1) {
      NISTErrorHandler(FirstFieldError(type, field));
      return 3;
    }
    if (field == 1) {
      rec = NewRecordOfType(type);
      rec->positions = PositionTables(number_of_rows_1);
      rec->fieldGrid = FieldGrid(NistGridRows(type), NistGridLabels(type));
      rec->recordStart = recordStart;
      rec->LEN = NistTextToIntDef(value, 0);
      rec->lenStart = position_start_word;
      rec->lenEnd = position;
      rec->positions.Set(1, position_start_word, position);
      rec->fieldGrid.SetValue(1, std::move(value));
      NistType(type)->headers = rec.get();
    } else if (field == 999 && !last && TagAt(position, type, 999)) {
      // Some writers put text in a field 999 before the real one: the data is
      // the last field 999, so this one is passed over.
      continue;
    } else if (field == 999) {
      // Binary data may hold FS and GS: its span comes from LEN, cut at the buffer's end.
      position = nist_detail::AdvancedPosition(recordStart, rec->LEN);
      rec->recordEnd = position;
      rec->imageFieldStart = position_start_word;
      rec->imageFieldEnd = position;
      long long length = static_cast<long long>(rec->imageFieldEnd) - rec->imageFieldStart - 1;
      length = std::min<long long>(length, static_cast<long long>(buffer_length) - rec->imageFieldStart);
      rec->imageDataLength = static_cast<int>(std::max<long long>(length, 0));
      rec->imageData = rec->imageDataLength > 0
                           ? reinterpret_cast<const unsigned char*>(buffer.data()) + rec->imageFieldStart
                           : nullptr;
      listed = true;
      break;
    } else if (field > 1 && field < 999) {
      rec->fieldGrid.SetValue(field, std::move(value));
      rec->positions.Set(field, position_start_word, position);
    } else {
      status = 4;
      NISTErrorHandler("Error: Type-" + TypeText(type) + " record invalid tag = " + std::to_string(field));
    }
    if (last) {
      rec->imageData = nullptr;
      position = nist_detail::AdvancedPosition(recordStart, rec->LEN);
      rec->recordEnd = position;
      rec->imageFieldStart = position_start_word;
      rec->imageFieldEnd = position;
      rec->imageDataLength = 0;
      listed = true;
      break;
    }
  }
  if (!rec) return status;  // a tag of another type ended it before field 1
  rec->recordEnd = position;
  rec->IDC = std::to_string(NistTextToIntDef(rec->fieldGrid.Value(2), 0));
  idc_from_currently_read_record = rec->IDC;
  if (HasImageGeometry(type)) {
    rec->HLL = rec->fieldGrid.Value(6);
    rec->VLL = rec->fieldGrid.Value(7);
    rec->SLC = rec->fieldGrid.Value(8);
    rec->HPS = rec->fieldGrid.Value(9);
    rec->VPS = rec->fieldGrid.Value(10);
    rec->CGA = rec->fieldGrid.Value(11);
  }
  if (!listed) return status;
  const int len = rec->LEN;
  const std::string lenText = rec->fieldGrid.Value(1);
  AppendRecord(type, std::move(rec));
  if (status == 0 && len < 1) {
    NISTErrorHandler(LengthError(type, lenText));
    return 3;
  }
  return status;
}

}  // namespace

int ExtractRecordOfType(int type) {
  try {
    switch (type) {
      case 1: return ExtractType1();
      case 2: return ExtractType2();
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
      case 8: return ExtractBinary(type);
      case 9: return ExtractType9();
      default:
        if (NistTypeIndex(type) < 0) return -1;
        return ExtractTagged(type);
    }
  } catch (const std::bad_alloc&) {
    NISTErrorHandler("Error: out of memory while reading Type-" + TypeText(type) + " record\nExiting..");
    return 3;
  }
}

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
