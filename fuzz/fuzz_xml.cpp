// XML transactions: parse, read into the engine, then query what was read and
// walk everything the reader built (grids, notes, minutiae tables, the trees
// of the XML view).

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/nist_engine.h"
#include "xml/nist_xml.h"

namespace {

// Reads the length and, for a non-empty string, its last byte through a volatile so the reads are
// kept, making every string the walk reaches actually be touched in memory.
void Touch(const std::string& s) {
  volatile size_t n = s.size();
  if (!s.empty()) n += static_cast<unsigned char>(s.back());
  (void)n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The setup runs once per process; the message presenter and notice sink are replaced by lambdas
  // that drop their text, so nothing is shown or stored.
  static const bool ready = [] {
    NIST_Engine_Create();
    nist_initialized = true;
    SetNISTMessagePresenter([](const std::string&) {});
    SetNISTNoticeSink([](const std::string&) {});
    return true;
  }();
  (void)ready;

  std::string error;
  // Inputs the XML reader rejects end the run; only a transaction that was read is queried and
  // walked.
  if (!ReadXMLnistFileFromMemory(data, size, error)) return 0;

  std::string value;
  for (const XmlTreeRow& row : nist_current.type1XmlTree) Touch(row.text);
  for (int type : kNistRecordTypes) {
    CheckIfRecordTypeExists(type);
    const RecordList& list = NistType(type)->list;
    // With no records of a type, IDC 1 is queried anyway, so lookups on absent records are
    // exercised as well.
    const int idc = list.empty() ? 1 : NistTextToIntDef(list.front()->IDC, 1);
    for (int field : {-1, 0, 1, 2, 3, 4, 6, 8, 11, 12, 13, 137, 902, 998, 999, 1000}) {
      ReadRecordTxtField(type, idc, field, field == -1 ? "FGP1" : "", value);
    }
    ReadRecordTxtField(type, idc, -1, "IDC", value);
    ReadRecordTxtField(type, idc, -1, "MRC", value);
    for (const auto& rec : list) {
      volatile size_t n = rec->ImageBytes().size();
      (void)n;
      for (const auto& [row, v] : rec->fieldGrid.Values()) Touch(v);
      for (const auto& [row, note] : rec->fieldGrid.Notes()) Touch(note);
      for (const XmlTreeRow& row : rec->xmlTree) Touch(row.name), Touch(row.text);
      if (rec->minutiaeGrid)
        for (const auto& cells : rec->minutiaeGrid->rows)
          for (const std::string& cell : cells) Touch(cell);
    }
  }
  return 0;
}
