// What the checker's parts share: the records as the checker reads them (from
// the bytes, or from the model for XML) and the collector of findings.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nist_check.h"

namespace nist_check::detail {

// One field as found: its tag, where it is and its value.
struct RawField {
  int tagType = 0;
  int number = 0;
  long long tagOffset = -1;  // -1: not read from bytes (XML)
  long long valueOffset = -1;
  bool ownsText = false;   // binary header values are made, not found
  std::string text;        // the value when ownsText
  std::string_view found;  // the value in the bytes otherwise
  std::string_view Value() const { return ownsText ? std::string_view(text) : found; }
};

struct RawRecord {
  int type = 0;
  int index = 0;  // among the records of its type, in file order
  bool binary = false;
  bool hasData = false;         // a data field 999 (tagged) or image bytes (binary)
  long long start = -1;         // -1: not read from bytes (XML)
  long long len = -1;           // LEN as written; -1 when it is no number
  long long end = -1;           // where the record really ends; -1 unknown
  long long dataOffset = -1;    // first byte of the data
  std::string idc;              // as written
  bool hasIdc = false;
  std::vector<RawField> fields;
  const NistRecord* model = nullptr;  // the reader's record, when it matches

  const RawField* Field(int number) const {
    for (const RawField& f : fields)
      if (f.tagType == type && f.number == number) return &f;
    return nullptr;
  }
};

// One check run: inputs, the merged rule table and the findings so far.
class Run {
 public:
  explicit Run(const CheckInput& input);

  const CheckInput& input;
  std::string_view bytes;
  bool xml = false;
  int version = 0;  // 1.002 as a number; 0 when unknown

  // Rule of a type's field (profile rows replace built-in ones); nullptr when none.
  const FieldRule* Rule(int type, int field) const;
  // Every rule of a type, in field order.
  const std::vector<const FieldRule*>& RulesOf(int type) const;

  void Add(Finding finding);
  // A finding placed on a record (and a field of it, when field > 0).
  void Add(Severity severity, const char* code, const RawRecord* record, int fieldType, int field,
           long long offset, std::string message);
  std::vector<Finding> Take();

 private:
  std::map<std::pair<int, int>, const FieldRule*> rules_;
  std::map<int, std::vector<const FieldRule*>> byType_;
  std::vector<Finding> findings_;
  size_t dropped_ = 0;
};

// ---- Parts of the check
// Walks a traditional transaction from its first byte, in CNT order; the
// structural findings are added as it goes. Returns the records found.
std::vector<RawRecord> WalkTraditional(Run& run);
// The records of an XML transaction, from the model.
std::vector<RawRecord> RecordsFromModel(const NistTransaction& tx);
// Field presence, order, repetition, formats and the version, of one record.
void CheckFields(Run& run, const RawRecord& record);
// The image checks of one record, through the caller's probe.
void CheckImage(Run& run, const RawRecord& record);
// Version findings on the Type-1 record; sets run.version.
void CheckVersion(Run& run, const RawRecord& type1, const std::vector<RawRecord>& records);

// ---- Helpers
bool IsBinaryType(int type);
// Types whose field 999 holds data running to the end LEN gives.
bool HasDataField(int type);
// A record type the reader knows.
bool IsKnownType(int type);
// Header size of a binary type.
int BinaryHeaderSize(int type);
// Decimal digits only, no sign, at most 9 of them.
bool ParseNumber(std::string_view text, long long& value);
// Separators shown as <FS> <GS> <RS> <US>, other control bytes as \xHH; long
// values cut.
std::string Shown(std::string_view value, size_t maxLength = 40);
std::string TagText(int type, int field);

}  // namespace nist_check::detail
