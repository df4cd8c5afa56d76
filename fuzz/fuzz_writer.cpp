// Read → save → read again, for any bytes: a complete read saves byte for
// byte; a partial one saves what it read, which reads back complete; an edit
// the writer accepts reads back, from its own bytes, as the model it returned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "nist_writer.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  __builtin_trap();
  (void)what;
}

void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// The models of two reads agree record for record.
void SameModel(const NistTransaction& a, const NistTransaction& b) {
  Check(a.type1Grid.Values() == b.type1Grid.Values(), "Type-1");
  for (int type : kNistRecordTypes) {
    if (type == 1) continue;
    const RecordList& la = a.Type(type)->list;
    const RecordList& lb = b.Type(type)->list;
    Check(la.size() == lb.size(), "record count");
    for (size_t i = 0; i < la.size(); ++i) {
      Check(la[i]->fieldGrid.Values() == lb[i]->fieldGrid.Values(), "fields");
      Check(la[i]->ImageBytes() == lb[i]->ImageBytes(), "image");
    }
  }
}

void CheckEdit(const NistEditResult& r, const NistLimits& limits) {
  if (!r.ok) return;
  Check(r.tx.bytes && !r.tx.partial, "edit reads back whole");
  const NistTransaction again = NistReadTraditional(r.tx.bytes, limits);
  SameModel(r.tx, again);
  std::string reason;
  const auto saved = NistBytesToSave(r.tx, limits, reason);
  Check(saved && *saved == *r.tx.bytes, "edited transaction saves as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  const NistLimits limits{};
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  const NistTransaction tx = NistReadTraditional(bytes, limits);
  std::string reason;
  const auto saved = NistBytesToSave(tx, limits, reason);
  if (!saved) return 0;
  if (!tx.partial) {
    Check(*saved == *bytes, "unedited save is byte for byte");
  } else {
    const NistTransaction back = NistReadTraditional(saved, limits);
    Check(!back.partial, "partial save reads back whole");
    NistMissingRecords(tx);
  }
  // A few edits of each kind on the first records.
  CheckEdit(NistSetField(tx, {1, 0}, 9, "TCN-FUZZ", limits), limits);
  int edits = 0;
  for (int type : kNistRecordTypes) {
    if (type == 1 || tx.Type(type)->list.empty() || edits >= 4) continue;
    ++edits;
    const RecordRef ref{type, 0};
    const bool binary = type >= 3 && type <= 8;
    CheckEdit(NistSetField(tx, ref, binary ? 3 : 20, binary ? "7" : "fuzz", limits), limits);
    CheckEdit(NistSetField(tx, ref, binary ? 6 : 5, binary ? "12" : "", limits), limits);
    CheckEdit(NistDeleteRecord(tx, ref, limits), limits);
    CheckEdit(NistReplaceImage(tx, ref, std::string("\xFF\xD8\xFF\x1C\x1D", 5), {}, limits), limits);
  }
  CheckEdit(NistAddRecord(tx, {2, {{18, "FUZZ"}}, ""}, limits), limits);
  CheckEdit(NistAddRecord(tx, {14, {{6, "1"}, {7, "1"}, {11, "NONE"}}, std::string("\x1C\x1D", 2)}, limits), limits);
  CheckEdit(NistAddRecord(tx, {4, {{6, "1"}, {7, "1"}}, "x"}, limits), limits);
  NistSniffImage(*bytes);
  return 0;
}
