// Record model of one decoded ANSI/NIST-ITL transaction and the engine state
// that holds it. Plain C++: the command-line tool, the tests and the fuzz
// targets use it without a GUI.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Byte strings: 8-bit text without encoding conversion (std::string).

// ---------------------------------------------------------------------------
// Field grids

// Codes and descriptions of one record type's rows, shared by all its records.
struct GridLabels {
  std::vector<std::string> code;         // by row (field number)
  std::vector<std::string> description;  // by row
  std::array<int, 3> columnWidths{40, 100, 300};

  GridLabels() = default;
  explicit GridLabels(int rows) : code(static_cast<size_t>(rows)), description(static_cast<size_t>(rows)) {}
  int rows() const { return static_cast<int>(code.size()); }
  void set(int row, std::string c, std::string d) {
    if (row > 0 && row < rows()) {
      code[row] = std::move(c);
      description[row] = std::move(d);
    }
  }
};

// The three-column "Code" / "Value" / "Description" table of one record. The
// row index is the field number; row 0 is unused and a row count of R accepts
// field numbers 1 to R-1. Only values live here; codes and descriptions come
// from the type's shared labels, so a 16384-row Type-2 grid costs nothing for
// its empty rows.
class FieldGrid {
 public:
  FieldGrid() = default;
  FieldGrid(int rowCount, const GridLabels* labels) : rowCount_(rowCount), labels_(labels) {}

  int RowCount() const { return rowCount_; }
  bool ValidRow(int row) const { return row > 0 && row < rowCount_; }

  // Value cell; "" for rows never written or out of range.
  const std::string& Value(int row) const;
  void SetValue(int row, std::string value);  // ignored outside 1..RowCount()-1
  void ClearValues() { values_.clear(); }
  // Non-empty cells by field number, ascending.
  const std::map<int, std::string>& Values() const { return values_; }

  // Code and description cells; "" where the type has no label (and always
  // for Type-2 records, whose labels live in StringGridInternal2_template).
  std::string_view Code(int row) const;
  std::string_view Description(int row) const;
  // A remark of this record's own on one row (a stray tag, say); shown after
  // the row's description.
  const std::string& Note(int row) const;
  void SetNote(int row, std::string note);
  const std::map<int, std::string>& Notes() const { return notes_; }
  const GridLabels* Labels() const { return labels_; }
  std::array<int, 3> ColumnWidths() const;

 private:
  int rowCount_ = 0;
  const GridLabels* labels_ = nullptr;
  std::map<int, std::string> values_;
  std::map<int, std::string> notes_;
};

// fieldStart / fieldEnd of a record: buffer offsets of each field's value and
// just after its separator. Stored sparsely; a field that did not occur reads
// as the end of the nearest lower field that did (the gap-filling rule), so
// the tables describe contiguous, possibly empty spans.
class PositionTables {
 public:
  PositionTables() = default;
  explicit PositionTables(int entries) : entries_(entries) {}
  int Entries() const { return entries_; }
  void Set(int field, int start, int end);
  void Clear() { spans_.clear(); }
  int fieldStart(int field) const;
  int fieldEnd(int field) const;

 private:
  int entries_ = 0;
  std::map<int, std::pair<int, int>> spans_;
};

// ---------------------------------------------------------------------------
// Records

// Decoded bitmap of a record. The engine knows nothing of pixels; the image
// dispatcher stores its own bitmap type behind this interface.
class RecordBitmap {
 public:
  virtual ~RecordBitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// Minutiae table of a Type-9 record: seven columns, row 0 unused.
struct MinutiaeTable {
  static constexpr int kColumns = 7;
  std::array<std::string, kColumns> headers;
  std::array<int, kColumns> widths{};
  std::vector<std::array<std::string, kColumns>> rows;
  int RowCount() const { return static_cast<int>(rows.size()); }
};

// A field whose tag names another record type, met before the record's end by
// its LEN. It is read as part of the record; the tag is kept so that nothing
// of it is lost.
struct StrayField {
  int tagType = 0;
  int tagField = 0;
  int offset = 0;  // of the tag, in the transaction's bytes
  std::string value;
};

// One element of an XML package as the record's "XML" view lists it, in
// document order: the package element at depth 0, its children at depth 1 and
// so on. Attributes are rows named "@name" one level below their element.
struct XmlTreeRow {
  int depth = 0;
  std::string name;  // as written, prefix included
  std::string text;  // of an element without child elements; byte string
};

// One logical record of any type 2 to 22, 98, 99. The per-type classes T_T2 …
// T_T99 below differ only in their type number; every member a type does not
// use stays empty.
struct NistRecord {
  explicit NistRecord(int type) : recordType(type) {}
  virtual ~NistRecord() = default;
  NistRecord(const NistRecord&) = delete;
  NistRecord& operator=(const NistRecord&) = delete;

  const int recordType;

  int LEN = 0;
  std::string IDC;

  // Binary fingerprint records (Types 3 to 6) and Type-9.
  std::string IMP, FGP, FGP1, FGP2, FGP3, FGP4, FGP5, FGP6, ISR;
  // Image geometry and compression.
  std::string HLL, VLL, GCA, SLC, HPS, VPS, CGA;
  // Type-7.
  std::string IMT, IMD, PCN, IMR;
  // Type-8.
  std::string SIG, SRT;
  // Type-9.
  std::string FMT, OFR, FPC, CRP, DLT, MIN, RDG, MRC;
  std::array<int, 13> headerFieldStart{}, headerFieldEnd{}, headerFieldPresent{};
  std::unique_ptr<MinutiaeTable> minutiaeGrid;

  // Image data: imageData points into the engine's buffer (traditional
  // reader) and is never owned; imageStream holds bytes the record owns (XML
  // reader). imageDataLength counts the bytes of whichever is set.
  const unsigned char* imageData = nullptr;
  std::unique_ptr<std::string> imageStream;
  // The transaction's bytes the record was read from (traditional reader);
  // imageData points into them, and holding them here means a decode can
  // never outlive them.
  std::shared_ptr<const std::string> source;
  int imageDataLength = 0;
  std::unique_ptr<RecordBitmap> bitmap;  // null: empty bitmap

  FieldGrid fieldGrid;

  int recordStart = 0, recordEnd = 0;
  int lenStart = 0, lenEnd = 0;
  int imageFieldStart = 0, imageFieldEnd = 0;
  PositionTables positions;
  int fieldStart(int field) const { return positions.fieldStart(field); }
  int fieldEnd(int field) const { return positions.fieldEnd(field); }

  std::vector<StrayField> strayFields;

  // The package element of a record read from the XML encoding, so that
  // what has no row of the grid is still there to see; empty otherwise.
  std::vector<XmlTreeRow> xmlTree;

  // Image bytes wherever they live; empty view when the record has none.
  std::string_view ImageBytes() const;
  // The record's own bytes in the file, [recordStart, recordEnd) cut to the
  // source; empty for records that were not read from the traditional encoding.
  std::string_view RecordBytes() const;
};

template <int N>
struct T_Record final : NistRecord {
  T_Record() : NistRecord(N) {}
};
using T_T2 = T_Record<2>;
using T_T3 = T_Record<3>;
using T_T4 = T_Record<4>;
using T_T5 = T_Record<5>;
using T_T6 = T_Record<6>;
using T_T7 = T_Record<7>;
using T_T8 = T_Record<8>;
using T_T9 = T_Record<9>;
using T_T10 = T_Record<10>;
using T_T11 = T_Record<11>;
using T_T12 = T_Record<12>;
using T_T13 = T_Record<13>;
using T_T14 = T_Record<14>;
using T_T15 = T_Record<15>;
using T_T16 = T_Record<16>;
using T_T17 = T_Record<17>;
using T_T18 = T_Record<18>;
using T_T19 = T_Record<19>;
using T_T20 = T_Record<20>;
using T_T21 = T_Record<21>;
using T_T22 = T_Record<22>;
using T_T98 = T_Record<98>;
using T_T99 = T_Record<99>;

// Creates an empty record object of the given type (2 to 22, 98, 99).
std::unique_ptr<NistRecord> NewRecordOfType(int type);

// The Type-1 record's header; its values live in StringGridInternal1.
struct T_T1 {
  int LEN = 0;
  std::string CNT;
  int lenStart = 0, lenEnd = 0;
  int cntStart = 0, cntEnd = 0;
  int recordStart = 0, recordEnd = 0;
  PositionTables positions;
  int fieldStart(int field) const { return positions.fieldStart(field); }
  int fieldEnd(int field) const { return positions.fieldEnd(field); }
};

struct Tag {
  int tagType = -1;
  int tagField = -1;
};

using RecordList = std::vector<std::unique_ptr<NistRecord>>;

// ---------------------------------------------------------------------------
// Per-type engine values

// The 24 record types the engine knows, ascending.
inline constexpr std::array<int, 24> kNistRecordTypes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

// Index of a type in kNistRecordTypes, -1 for any other number.
constexpr int NistTypeIndex(int type) {
  if (type >= 1 && type <= 22) return type - 1;
  if (type == 98) return 22;
  if (type == 99) return 23;
  return -1;
}

struct RecordTypeState {
  int present = 0;                // typeNrecord
  int binaryHasChanged = 1;       // typeNrecord_binary_has_changed
  int fileCount = 0;              // tNFileCount
  NistRecord* headers = nullptr;  // tNHeaders
  int hbitmapsCreated = 0;        // tN_hbitmaps_created
  RecordList list;                // the type's record list (unused for Type-1)
};

// One entry of the Type-1 CNT field and what the read made of it.
struct NistCntEntry {
  std::string typeText, idcText;  // as listed
  bool reached = false;           // the read came to this entry
  int status = 0;                 // its decoder's status; non-zero stopped the read here
  // Bytes the entry's record took, [start, end); -1 when it took none (a
  // Type-1 entry, or not reached). end may pass the end of the bytes.
  int start = -1, end = -1;
  // The record object made of it: its type and position in the type's list;
  // recordIndex -1 when none (Type-1, an unknown type skipped, a refused record).
  int recordType = 0, recordIndex = -1;
};

// A message of one read, in the order it was reported.
struct NistMessage {
  enum Kind { kError, kNotice };
  Kind kind = kError;
  std::string text;
};

// Everything one read produces: the decoded transaction, its messages and
// where the reader's cursor stopped. A read fills a fresh one on whatever
// thread it runs; NistCommitTransaction makes it the engine's current one on
// the calling thread, where the customary global names below see it.
struct NistTransaction {
  // The traditional encoding's bytes; records point into them.
  std::shared_ptr<const std::string> bytes;
  std::array<RecordTypeState, 24> types;
  T_T1 t1Header;
  FieldGrid type1Grid;  // StringGridInternal1
  // The Type-1 package element(s) of an XML transaction (see NistRecord::xmlTree).
  std::vector<XmlTreeRow> type1XmlTree;
  int loaded = 0;       // transaction_loaded
  int minutiaeDecoded = 0;
  // The read stopped before the end of the transaction: records are missing.
  bool partial = false;
  std::vector<NistMessage> messages;
  // Every CNT entry in order (traditional reader), reached or not.
  std::vector<NistCntEntry> cntEntries;
  // Cursor and IDC as the read left them.
  int position = 0;
  int positionStartWord = 0;
  Tag tag;
  std::string currentIdc;

  // State of a known type; nullptr for any other number.
  RecordTypeState* Type(int type);
  const RecordTypeState* Type(int type) const;
  // Appends a record to its type's list, counts it and makes it the type's
  // last record; false (and the record dropped) for an unknown type.
  bool Append(std::unique_ptr<NistRecord> record);
  void Error(std::string text) { messages.push_back({NistMessage::kError, std::move(text)}); }
  void Notice(std::string text) { messages.push_back({NistMessage::kNotice, std::move(text)}); }
};

// The engine's current transaction: what the last finished read left.
inline NistTransaction nist_current;

inline std::array<RecordTypeState, 24>& nist_type_state = nist_current.types;

// State of a known type; nullptr for any other number.
inline RecordTypeState* NistType(int type) {
  const int i = NistTypeIndex(type);
  return i < 0 ? nullptr : &nist_type_state[static_cast<size_t>(i)];
}

// The per-type values under their customary names.
#define VAZI_NIST_TYPE_NAMES(N, I)                                                 \
  inline int& type##N##record = nist_type_state[I].present;                        \
  inline int& type##N##record_binary_has_changed = nist_type_state[I].binaryHasChanged; \
  inline int& t##N##FileCount = nist_type_state[I].fileCount;                      \
  inline NistRecord*& t##N##Headers = nist_type_state[I].headers;                  \
  inline int& t##N##_hbitmaps_created = nist_type_state[I].hbitmapsCreated;
VAZI_NIST_TYPE_NAMES(1, 0)
VAZI_NIST_TYPE_NAMES(2, 1)
VAZI_NIST_TYPE_NAMES(3, 2)
VAZI_NIST_TYPE_NAMES(4, 3)
VAZI_NIST_TYPE_NAMES(5, 4)
VAZI_NIST_TYPE_NAMES(6, 5)
VAZI_NIST_TYPE_NAMES(7, 6)
VAZI_NIST_TYPE_NAMES(8, 7)
VAZI_NIST_TYPE_NAMES(9, 8)
VAZI_NIST_TYPE_NAMES(10, 9)
VAZI_NIST_TYPE_NAMES(11, 10)
VAZI_NIST_TYPE_NAMES(12, 11)
VAZI_NIST_TYPE_NAMES(13, 12)
VAZI_NIST_TYPE_NAMES(14, 13)
VAZI_NIST_TYPE_NAMES(15, 14)
VAZI_NIST_TYPE_NAMES(16, 15)
VAZI_NIST_TYPE_NAMES(17, 16)
VAZI_NIST_TYPE_NAMES(18, 17)
VAZI_NIST_TYPE_NAMES(19, 18)
VAZI_NIST_TYPE_NAMES(20, 19)
VAZI_NIST_TYPE_NAMES(21, 20)
VAZI_NIST_TYPE_NAMES(22, 21)
VAZI_NIST_TYPE_NAMES(98, 22)
VAZI_NIST_TYPE_NAMES(99, 23)
#undef VAZI_NIST_TYPE_NAMES

inline RecordList& list_type2_user_defined_descriptive_text_record = nist_type_state[1].list;
inline RecordList& list_type3_low_resolution_grayscale_fingerprint_image = nist_type_state[2].list;
inline RecordList& list_type4_high_resolution_grayscale_fingerprint_image = nist_type_state[3].list;
inline RecordList& list_type5_low_resolution_binary_fingerprint_image = nist_type_state[4].list;
inline RecordList& list_type6_high_resolution_binary_fingerprint_image = nist_type_state[5].list;
inline RecordList& list_type7_user_defined_image = nist_type_state[6].list;
inline RecordList& list_type8_signature_image = nist_type_state[7].list;
inline RecordList& list_type9_minutiae_data = nist_type_state[8].list;
inline RecordList& list_type10_facial_and_SMT_image = nist_type_state[9].list;
inline RecordList& list_type11_forensic_and_investigatory_voice_record = nist_type_state[10].list;
inline RecordList& list_type12_forensic_dental_and_oral_record = nist_type_state[11].list;
inline RecordList& list_type13_latent_image = nist_type_state[12].list;
inline RecordList& list_type14_tenprint_image = nist_type_state[13].list;
inline RecordList& list_type15_variable_resolution_palmprint_image = nist_type_state[14].list;
inline RecordList& list_type16_variable_resolution_user_defined_testing_image = nist_type_state[15].list;
inline RecordList& list_type17_iris_image = nist_type_state[16].list;
inline RecordList& list_type18_DNA_record = nist_type_state[17].list;
inline RecordList& list_type19_plantar_image_record = nist_type_state[18].list;
inline RecordList& list_type20_source_representation_record = nist_type_state[19].list;
inline RecordList& list_type21_associated_context_record = nist_type_state[20].list;
inline RecordList& list_type22_non_photographic_imagery_data_record = nist_type_state[21].list;
inline RecordList& list_type98_information_assurance_record = nist_type_state[22].list;
inline RecordList& list_type99_CBEFF_biometric_data = nist_type_state[23].list;

// ---------------------------------------------------------------------------
// Engine state (one engine, one transaction)

// The current transaction's bytes (a view of nist_current.bytes) and length.
inline std::string_view buffer;
inline int buffer_length = 0;
inline int& position = nist_current.position;  // read cursor into buffer
inline int& position_start_word = nist_current.positionStartWord;  // where the last word began
inline std::string byte_array;  // raw contents of the last file read
inline int size_of_byte_array = 0;
inline Tag& tag = nist_current.tag;

// A transaction (traditional or XML) is loaded and the queries answer for it.
inline int& transaction_loaded = nist_current.loaded;

inline bool nist_initialized = false;
inline int nist_error_handler = 1;
inline std::string nist_last_error_message = "OK. No error";

inline int maximum_field_length = 16384;
inline int number_of_rows_1 = 1024;
inline int number_of_rows_2 = 16384;
inline int stringgrid_first_column_width = 40;
inline int stringgrid_second_column_width = 100;
inline int stringgrid_third_column_width = 300;
inline int string_grid_internal2_template_number = 1;

inline std::string& idc_from_currently_read_record = nist_current.currentIdc;
inline int& minutiae_decoded = nist_current.minutiaeDecoded;
inline int item_selected = 0;  // list index of the record the last query found

inline T_T1& t1Header = nist_current.t1Header;
inline FieldGrid& StringGridInternal1 = nist_current.type1Grid;
// Type-2 codes and descriptions (Type2FieldNameReload). Type-2 record grids
// take their row count from it.
inline GridLabels StringGridInternal2_template;

// Finger slots of the four fingerprint hand views (Types 3 to 6), by type.
inline std::array<std::array<int, 15>, 4> index_pointers_to_fingerprint_images{};
