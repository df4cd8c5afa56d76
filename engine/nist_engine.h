// The NIST record engine: lifecycle, error reporting, the traditional reader,
// the record decoders and the queries.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "nist_model.h"

// ---- Separators of the traditional encoding
inline constexpr char kFS = 0x1C;
inline constexpr char kGS = 0x1D;
inline constexpr char kRS = 0x1E;
inline constexpr char kUS = 0x1F;

// ---- Lifecycle
// Limits of the "System" settings; they must be set before NIST_Engine_Create
// sizes the tables. Values outside sane bounds are ignored.
struct NistLimits {
  int maximumFieldLength = 16384;
  int numberOfRows1 = 1024;
  int numberOfRows2 = 16384;
};
void NIST_Engine_SetLimits(const NistLimits& limits);
// The limits the engine applies now (what a read started now would use).
NistLimits NIST_Engine_Limits();

void NIST_Engine_Create();
void NIST_Engine_Delete();
void clearNist();
void AllNistHasChanged(int value);

// ---- Error reporting
// Every message is stored in nist_last_error_message; while nist_error_handler
// is 1 it is also handed to the presenter the program installs (a modal box in
// the viewer, standard error in the command-line tool). The engine never shows
// anything itself.
using NistMessagePresenter = std::function<void(const std::string&)>;
void SetNISTMessagePresenter(NistMessagePresenter presenter);
void NISTErrorHandler(const std::string& message);

// Non-blocking notices (no box): handed to the notice sink, if any.
void SetNISTNoticeSink(NistMessagePresenter sink);
void NISTNotice(const std::string& message);

// ---- Reading without touching the engine
// These read into a transaction of their own and report into its messages;
// they may run on any thread, several at once. Only the constant label tables
// are shared.

// An empty transaction with its Type-1 table sized by the limits.
NistTransaction NistEmptyTransaction(const NistLimits& limits);
// Lets another thread follow and stop a read. The read looks at `cancel`
// before each record and stops there when it is set (the transaction is then
// partial and not worth showing); it adds one to `recordsRead` after each
// record. Either may be null.
struct NistReadControl {
  const std::atomic<bool>* cancel = nullptr;
  std::atomic<int>* recordsRead = nullptr;
  bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  void CountRecord() const {
    if (recordsRead) recordsRead->fetch_add(1, std::memory_order_relaxed);
  }
};
// Decodes a traditional transaction held in `bytes`.
NistTransaction NistReadTraditional(std::shared_ptr<const std::string> bytes, const NistLimits& limits,
                                    const NistReadControl& control = {});
// Loads a whole file. On failure returns false with one plain message in
// `error` (not found, a folder, no permission, empty, too large, unreadable).
bool NistLoadFile(const std::string& path, std::string& bytes, std::string& error);
// Makes `tx` the engine's current transaction (the global names see it) and
// hands its messages, in order, to NISTErrorHandler and NISTNotice. An XML
// transaction (no bytes) leaves buffer as it was. Call on the thread that owns
// the engine.
void NistCommitTransaction(NistTransaction&& tx);

// ---- Traditional reader
int ReadBinaryNistFile(const std::string& path);
int ReadBinaryNISTfromMemory(const unsigned char* data, int length);
void BinaryNISTdecode();
std::string nextWord(std::string_view delimiters, int maxLength);
int getTagInfo(Tag* t);

// Record decoders: 0 success, 1 a tag of another record type, 2 no data left,
// 3 a malformed record the decode cannot go past, 4 a field number outside the
// record's grid, -1 not supported.
int extractT1();
int extractT2();
int extractT3();
int extractT4();
int extractT5();
int extractT6();
int extractT7();
int extractT8();
int extractT9();
int extractT10();
int extractT11();
int extractT12();
int extractT13();
int extractT14();
int extractT15();
int extractT16();
int extractT17();
int extractT18();
int extractT19();
int extractT20();
int extractT21();
int extractT22();
int extractT98();
int extractT99();
// The decoder of any known type (the family entry behind extractTN).
int ExtractRecordOfType(int type);

// ---- Type-9 helpers shared with the XML reader
// Builds record.minutiaeGrid from its MIN, FMT and MRC as a traditional
// field 9.012 does (format "S" split into the table) and sets minutiaeDecoded.
void NistMakeMinutiaeTable(NistTransaction& tx, NistRecord& record);
// Owner written into grid row 4 once a field of a vendor range is read
// ("U (M1-378)" for 126 to 150 …); nullptr for fields below 13.
const char* NistType9FieldOwner(int field);

// ---- Queries
int CheckIfRecordTypeExists(int recordType);
// Returns the field's value, or nullptr on failure. The text stays valid until
// the next call into the engine.
const char* ReadRecordTxtField(int recordType, int idc, int fieldNumber, const char* fieldName);
// The same with byte strings: false on failure.
bool ReadRecordTxtField(int recordType, int idc, int fieldNumber, std::string_view fieldName,
                        std::string& value);

// ---- Code and label tables
std::string ConvertHexStringToDecimalString(std::string_view hex);
std::string ConvertGrayscaleColorImageCompressionCodeIntoStr(int code);
std::string ConvertBinaryImageCompressionCodeIntoStr(int code);
std::string ConvertFingerPositionCodeIntoStr(std::string_view code);
std::string ConvertFingerImpressionTypeCodeIntoStr(std::string_view code);
void Type2FieldNameReload(int naming);

// Row labels of a record type's field grid (Type-1: StringGridInternal1's;
// Type-2: none, see StringGridInternal2_template). nullptr for unknown types.
const GridLabels* NistGridLabels(int type);
// Row count of a record type's field grid.
int NistGridRows(int type);

// ---- Text helpers shared with the XML reader and the viewer
// Decimal integer as the engine reads field values: optional blanks and sign,
// digits, nothing else. Returns false when the text is not one.
bool NistTextToInt(std::string_view text, int& value);
int NistTextToIntDef(std::string_view text, int fallback);
