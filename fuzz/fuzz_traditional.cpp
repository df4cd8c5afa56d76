// Traditional transactions from hostile bytes, then the queries over them.
#include <cstddef>
#include <cstdint>

#include "nist_engine.h"
#if VAZI_FUZZ_IMAGING
#include "image_dispatcher.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The engine is created once per process, on the first input, and is reused after that, so
  // whatever one read leaves in it is the state the next input starts from.
  static bool once = [] {
    nist_error_handler = 0;
    NIST_Engine_Create();
    return true;
  }();
  (void)once;
  // Inputs above 16 MiB are skipped before the size is narrowed to int for the reader.
  if (size > (1u << 24)) return 0;
  ReadBinaryNISTfromMemory(data, static_cast<int>(size));
  for (int type : kNistRecordTypes) {
    if (!CheckIfRecordTypeExists(type)) continue;
    for (const auto& rec : NistType(type == 1 ? 2 : type)->list) {
      const int idc = NistTextToIntDef(rec->IDC, 1);
      for (int field : {-1, 1, 2, 4, 11, 999}) ReadRecordTxtField(type, idc, field, "IDC");
      ReadRecordTxtField(type, idc, -1, "FGP3");
    }
    ReadRecordTxtField(1, 0, -1, "CNT");
  }
#if VAZI_FUZZ_IMAGING
  CreateAllRecordBitmaps(1);
#endif
  return 0;
}
