// XML transactions: parse, read into the engine, then query what was read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/nist_engine.h"
#include "xml/nist_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    NIST_Engine_Create();
    nist_initialized = true;
    SetNISTMessagePresenter([](const std::string&) {});
    SetNISTNoticeSink([](const std::string&) {});
    return true;
  }();
  (void)ready;

  std::string error;
  if (!ReadXMLnistFileFromMemory(data, size, error)) return 0;

  std::string value;
  for (int type : kNistRecordTypes) {
    CheckIfRecordTypeExists(type);
    const RecordList& list = NistType(type)->list;
    const int idc = list.empty() ? 1 : NistTextToIntDef(list.front()->IDC, 1);
    for (int field : {-1, 0, 1, 2, 4, 6, 8, 11, 902, 998, 999, 1000}) {
      ReadRecordTxtField(type, idc, field, field == -1 ? "FGP1" : "", value);
    }
    ReadRecordTxtField(type, idc, -1, "IDC", value);
    for (const auto& rec : list) {
      volatile size_t n = rec->ImageBytes().size();
      (void)n;
      rec->fieldGrid.Values();
    }
  }
  return 0;
}
