// Engine lifecycle, the field grid and position tables, error reporting.
#include <algorithm>
#include <cctype>
#include <climits>

#include "nist_engine.h"

// ---------------------------------------------------------------------------
// FieldGrid

namespace {
// Shared empty string with internal linkage. Value and Note return it by reference for rows with
// nothing stored, so callers always get a reference that outlives the call rather than one to a
// temporary.
const std::string kEmpty;
}

// Values live in a sparse map keyed by row, so an unset row reads as the empty string. Reading
// does not check ValidRow, so any row number, even a negative one, just yields empty.
const std::string& FieldGrid::Value(int row) const {
  auto it = values_.find(row);
  return it == values_.end() ? kEmpty : it->second;
}

// Rows rejected by ValidRow are dropped without notice. Storing an empty string erases the entry
// instead of keeping it, so the map only ever holds non-empty values and a cleared row looks the
// same as one never set.
void FieldGrid::SetValue(int row, std::string value) {
  if (!ValidRow(row)) return;
  if (value.empty())
    values_.erase(row);
  else
    values_[row] = std::move(value);
}

// A grid with no label table, row 0, and rows at or past the label table's row count all give an
// empty view. The returned view refers into the label table's own string, not a copy.
std::string_view FieldGrid::Code(int row) const {
  if (!labels_ || row <= 0 || row >= labels_->rows()) return {};
  return labels_->code[static_cast<size_t>(row)];
}

// Same sparse lookup as Value, over the separate notes map.
const std::string& FieldGrid::Note(int row) const {
  auto it = notes_.find(row);
  return it == notes_.end() ? kEmpty : it->second;
}

// Same rules as SetValue: invalid rows are ignored and an empty note erases the row's entry.
void FieldGrid::SetNote(int row, std::string note) {
  if (!ValidRow(row)) return;
  if (note.empty())
    notes_.erase(row);
  else
    notes_[row] = std::move(note);
}

// Bounds rules match Code: no label table, row 0 or a row beyond the table all give an empty view.
std::string_view FieldGrid::Description(int row) const {
  if (!labels_ || row <= 0 || row >= labels_->rows()) return {};
  return labels_->description[static_cast<size_t>(row)];
}

// A grid with a label table uses that table's widths. One without uses the global widths, which
// NIST_Engine_Create sets to 40, 100 and 300, read at each call.
std::array<int, 3> FieldGrid::ColumnWidths() const {
  if (labels_) return labels_->columnWidths;
  return {stringgrid_first_column_width, stringgrid_second_column_width, stringgrid_third_column_width};
}

// ---------------------------------------------------------------------------
// PositionTables

void PositionTables::Set(int field, int start, int end) {
  // Fields outside 0 to entries_ minus one are ignored, and a field set twice keeps only its
  // latest span.
  if (field < 0 || field >= entries_) return;
  spans_[field] = {start, end};
}

// A recorded field returns its own start. An unrecorded one gets a zero-length span at the end of
// the nearest lower recorded field: with spans {3: (10, 20)}, fieldStart(5) falls through to
// fieldEnd(5), which returns 20, so field 5 both starts and ends at 20.
int PositionTables::fieldStart(int field) const {
  if (field < 0 || field >= entries_) return 0;
  auto it = spans_.find(field);
  if (it != spans_.end()) return it->second.first;
  return fieldEnd(field);
}

// upper_bound finds the first recorded field above the one asked for, and stepping back lands on
// the field itself or the nearest lower one. With spans {3: (10, 20), 7: (30, 40)}, fieldEnd(7) is
// 40, fieldEnd(5) is 20 and fieldEnd(2) is 0.
int PositionTables::fieldEnd(int field) const {
  if (field < 0 || field >= entries_) return 0;
  // A missing field takes the end of the nearest lower field that occurred.
  auto it = spans_.upper_bound(field);
  // Nothing is recorded at or below the field, so it is treated as ending at offset 0.
  if (it == spans_.begin()) return 0;
  --it;
  return it->second.second;
}

// ---------------------------------------------------------------------------
// Records

std::string_view NistRecord::ImageBytes() const {
  // An owned buffer with a positive length wins. Otherwise the stream is used, clipped to the
  // declared length with negatives counted as zero: a 100-byte stream with imageDataLength 60
  // yields 60 bytes, and with -1 yields none. The view borrows the record's storage.
  if (imageData && imageDataLength > 0)
    return {reinterpret_cast<const char*>(imageData), static_cast<size_t>(imageDataLength)};
  if (imageStream) {
    const size_t n = std::min(imageStream->size(), static_cast<size_t>(std::max(imageDataLength, 0)));
    return {imageStream->data(), n};
  }
  return {};
}

std::string_view NistRecord::RecordBytes() const {
  // An absent source, a negative start, or an empty or reversed span gives an empty view.
  if (!source || recordStart < 0 || recordEnd <= recordStart) return {};
  const size_t start = static_cast<size_t>(recordStart);
  if (start >= source->size()) return {};
  // The end is clipped to the source: a 50-byte source with recordStart 40 and recordEnd 70 gives
  // the 10 bytes from offset 40, and a start at 50 or beyond gives nothing.
  const size_t end = std::min(source->size(), static_cast<size_t>(recordEnd));
  return std::string_view(*source).substr(start, end - start);
}

// ---------------------------------------------------------------------------
// Transactions

RecordTypeState* NistTransaction::Type(int type) {
  // NistTypeIndex is negative for record types without a slot, which yield nullptr. Every other
  // type gets a pointer into this transaction's own types array.
  const int i = NistTypeIndex(type);
  return i < 0 ? nullptr : &types[static_cast<size_t>(i)];
}

const RecordTypeState* NistTransaction::Type(int type) const {
  const int i = NistTypeIndex(type);
  return i < 0 ? nullptr : &types[static_cast<size_t>(i)];
}

// A null record, or one whose recordType has no slot, is refused with false and destroyed when the
// argument goes out of scope. On success the list takes ownership, headers points at the newest
// record and fileCount grows by one.
bool NistTransaction::Append(std::unique_ptr<NistRecord> record) {
  RecordTypeState* s = record ? Type(record->recordType) : nullptr;
  if (!s) return false;
  s->list.push_back(std::move(record));
  // Only a record that is kept becomes the type's last one.
  s->headers = s->list.back().get();
  ++s->fileCount;
  return true;
}

// The Type-1 position table gets numberOfRows1 entries from the passed limits. The Type-1 grid
// gets 19 rows, the count BuildLabels gives the type-1 label table, with those labels attached.
NistTransaction NistEmptyTransaction(const NistLimits& limits) {
  NistTransaction tx;
  tx.t1Header.positions = PositionTables(limits.numberOfRows1);
  tx.type1Grid = FieldGrid(19, NistGridLabels(1));
  return tx;
}

// Creates the engine first if it was never created. A transaction bringing its own bytes is a
// traditional read; one without inherits the current buffer, which must be taken before the move
// overwrites nist_current. Only traditional reads refresh the global buffer, whose int length is
// capped at INT_MAX.
void NistCommitTransaction(NistTransaction&& tx) {
  if (!nist_initialized) NIST_Engine_Create();
  const bool traditional = tx.bytes != nullptr;
  if (!traditional) tx.bytes = nist_current.bytes;  // buffer belongs to the traditional reader
  nist_current = std::move(tx);
  if (traditional) {
    buffer = *nist_current.bytes;
    buffer_length = static_cast<int>(std::min<size_t>(buffer.size(), INT_MAX));
  }
  // Messages are replayed from a copy, so a handler that changes nist_current.messages (clearNist
  // clears them) cannot disturb the loop.
  for (const NistMessage& m : std::vector<NistMessage>(nist_current.messages)) {
    // Errors go through NISTErrorHandler, which also stores the text as the last error. Every
    // other kind goes to the notice sink.
    if (m.kind == NistMessage::kError)
      NISTErrorHandler(m.text);
    else
      NISTNotice(m.text);
  }
}

// Gives the caller ownership of a new record of the listed type's class. Type 1 and any unlisted
// type give nullptr.
std::unique_ptr<NistRecord> NewRecordOfType(int type) {
  switch (type) {
    case 2: return std::make_unique<T_T2>();
    case 3: return std::make_unique<T_T3>();
    case 4: return std::make_unique<T_T4>();
    case 5: return std::make_unique<T_T5>();
    case 6: return std::make_unique<T_T6>();
    case 7: return std::make_unique<T_T7>();
    case 8: return std::make_unique<T_T8>();
    case 9: return std::make_unique<T_T9>();
    case 10: return std::make_unique<T_T10>();
    case 11: return std::make_unique<T_T11>();
    case 12: return std::make_unique<T_T12>();
    case 13: return std::make_unique<T_T13>();
    case 14: return std::make_unique<T_T14>();
    case 15: return std::make_unique<T_T15>();
    case 16: return std::make_unique<T_T16>();
    case 17: return std::make_unique<T_T17>();
    case 18: return std::make_unique<T_T18>();
    case 19: return std::make_unique<T_T19>();
    case 20: return std::make_unique<T_T20>();
    case 21: return std::make_unique<T_T21>();
    case 22: return std::make_unique<T_T22>();
    case 98: return std::make_unique<T_T98>();
    case 99: return std::make_unique<T_T99>();
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Text helpers

bool NistTextToInt(std::string_view text, int& value) {
  // Accepts leading spaces or tabs, one optional sign, then only digits up to the end, so trailing
  // blanks or other characters fail. On failure value is left unchanged.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Covers empty text, text of only blanks, and a lone sign.
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) return false;
    v = v * 10 + (c - '0');
    // The limit is INT_MAX plus one so INT_MIN's magnitude survives until the sign is applied.
    // "-2147483648" passes here and ends as INT_MIN, while "2147483648" passes here but fails the
    // range check below. Longer digit runs stop early, so the long long cannot overflow.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

// Returns fallback whenever NistTextToInt rejects the text: "12a" or "" with fallback 0 gives 0.
int NistTextToIntDef(std::string_view text, int fallback) {
  int v;
  return NistTextToInt(text, v) ? v : fallback;
}

// ---------------------------------------------------------------------------
// Error reporting

namespace {
// Function-local statics are built on first use, so the setters and handlers work whenever they
// are called, whatever the initialization order of globals elsewhere.
NistMessagePresenter& Presenter() {
  static NistMessagePresenter presenter;
  return presenter;
}
NistMessagePresenter& NoticeSink() {
  static NistMessagePresenter sink;
  return sink;
}
}  // namespace

void SetNISTMessagePresenter(NistMessagePresenter presenter) { Presenter() = std::move(presenter); }
void SetNISTNoticeSink(NistMessagePresenter sink) { NoticeSink() = std::move(sink); }

// The presenter runs only while nist_error_handler is 1 (as NIST_Engine_Create sets it) and a
// presenter is set. The message is stored as the last error in every case, so it can be read back
// even when nothing was shown.
void NISTErrorHandler(const std::string& message) {
  if (nist_error_handler == 1 && Presenter()) Presenter()(message);
  nist_last_error_message = message;
}

// Notices are only forwarded; unlike errors they are not stored.
void NISTNotice(const std::string& message) {
  if (NoticeSink()) NoticeSink()(message);
}

// ---------------------------------------------------------------------------
// Lifecycle

void NIST_Engine_SetLimits(const NistLimits& limits) {
  // Bounds keep a hostile settings file from making the tables useless or huge.
  if (limits.maximumFieldLength >= 256 && limits.maximumFieldLength <= (1 << 24))
    maximum_field_length = limits.maximumFieldLength;
  // Each limit is checked on its own, so an out-of-range value such as 500 rows keeps the previous
  // setting while valid ones still apply. New values shape only tables built later, for example by
  // NIST_Engine_Create.
  if (limits.numberOfRows1 >= 1000 && limits.numberOfRows1 <= (1 << 20)) number_of_rows_1 = limits.numberOfRows1;
  if (limits.numberOfRows2 >= 100 && limits.numberOfRows2 <= (1 << 20)) number_of_rows_2 = limits.numberOfRows2;
}

// Snapshot of the current globals; NIST_Engine_Create hands it to NistEmptyTransaction.
NistLimits NIST_Engine_Limits() {
  NistLimits limits;
  limits.maximumFieldLength = maximum_field_length;
  limits.numberOfRows1 = number_of_rows_1;
  limits.numberOfRows2 = number_of_rows_2;
  return limits;
}

// Resets the engine globals to their start values and builds an empty transaction from the current
// limits. Every fingerprint image index slot is filled with -1.
void NIST_Engine_Create() {
  stringgrid_first_column_width = 40;
  stringgrid_second_column_width = 100;
  stringgrid_third_column_width = 300;
  string_grid_internal2_template_number = 1;
  nist_error_handler = 1;
  nist_last_error_message = "OK. No error";

  nist_current = NistEmptyTransaction(NIST_Engine_Limits());
  buffer = {};
  buffer_length = 0;
  item_selected = 0;
  for (auto& slots : index_pointers_to_fingerprint_images) slots.fill(-1);

  // The Type-2 template must be sized before the reload, because Type2FieldNameReload only
  // relabels rows below the template's row count. Naming scheme 1 is the default.
  StringGridInternal2_template = GridLabels(number_of_rows_2);
  Type2FieldNameReload(string_grid_internal2_template_number);

  // Marks every type as changed so the next clearNist discards their record lists. The initialized
  // flag is set last, once all state is in place.
  AllNistHasChanged(1);
  nist_initialized = true;
}

// Drops the records of every type and empties the Type-2 template and the Type-1 grid. Clearing
// the flag makes the next NistCommitTransaction create the engine again.
void NIST_Engine_Delete() {
  for (RecordTypeState& s : nist_type_state) {
    s.list.clear();
    s.headers = nullptr;
  }
  StringGridInternal2_template = GridLabels(0);
  StringGridInternal1 = FieldGrid();
  nist_initialized = false;
}

// Resets per-read state: the IDC list, read position, Type-1 header offsets, values and positions,
// and the per-type counters.
void clearNist() {
  idc_from_currently_read_record.clear();
  position = 0;
  type1record = 0;
  t1Header.recordStart = t1Header.recordEnd = 0;
  t1Header.lenStart = t1Header.lenEnd = 0;
  t1Header.cntStart = t1Header.cntEnd = 0;
  t1Header.LEN = 0;
  t1Header.CNT.clear();
  StringGridInternal1.ClearValues();
  t1Header.positions.Clear();

  // Type 1 is skipped because its state lives in t1Header and the grid cleared above.
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    RecordTypeState& s = *NistType(type);
    s.present = 0;
    s.fileCount = 0;
    // Presence and file counts are always reset, but record lists are discarded only for types
    // flagged as changed. The bitmap flag is reset only for types 3 and above.
    if (s.binaryHasChanged == 1) {
      s.list.clear();
      s.headers = nullptr;
      if (type >= 3) s.hbitmapsCreated = 0;
    }
  }
  minutiae_decoded = 0;
  nist_current.messages.clear();
  nist_current.partial = false;
}

// Sets every record type's changed flag to the same value; with 1, the next clearNist drops every
// type's records.
void AllNistHasChanged(int value) {
  for (RecordTypeState& s : nist_type_state) s.binaryHasChanged = value;
}
