// The minutiae readers over hostile bytes. An odd first byte (the samples
// start with "1.001") reads the bytes as a traditional transaction and reads
// and places the minutiae of each Type-9 record, and those of each print.
// Otherwise the bytes are cut at each NUL into the values of the fields the
// readers look at, placed on an image whose geometry also comes from them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "minutiae.h"
#include "nist_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int kFields[] = {4, 8, 9, 12, 21, 22, 23, 128, 129, 130, 131, 132, 137, 138, 139, 140, 300, 320, 321, 331};
  if (size == 0 || size > (1u << 20)) return 0;
  if (data[0] % 2) {
    const NistTransaction tx = NistReadTraditional(
        std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size), NIST_Engine_Limits());
    for (const auto& rec : tx.Type(9)->list) minutiae::ReadRecordMinutiae(tx, *rec);
    for (int type : {3, 4, 5, 6, 13, 14, 15})
      for (size_t i = 0; i < tx.Type(type)->list.size(); ++i) minutiae::MinutiaeOnImage(tx, type, static_cast<int>(i));
    return 0;
  }
  data += 1;
  size -= 1;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  NistRecord rec(9);
  rec.IDC = "1";
  rec.fieldGrid = FieldGrid(999, nullptr);
  minutiae::AssociatedImage image;
  image.type = 14;
  for (int field : kFields) {
    const size_t cut = rest.find('\0');
    const std::string_view value = rest.substr(0, cut);
    rec.fieldGrid.SetValue(field, std::string(value));
    if (field == 4) rec.FMT = std::string(value);
    if (cut == std::string_view::npos) {
      rest = {};
      break;
    }
    rest.remove_prefix(cut + 1);
  }
  // What is left sets the image: width, height and resolution.
  if (rest.size() >= 6) {
    image.width = static_cast<uint8_t>(rest[0]) << 8 | static_cast<uint8_t>(rest[1]);
    image.height = static_cast<uint8_t>(rest[2]) << 8 | static_cast<uint8_t>(rest[3]);
    image.ppmmX = static_cast<uint8_t>(rest[4]) / 4.0;
    image.ppmmY = static_cast<uint8_t>(rest[5]) / 4.0;
  }
  const minutiae::RecordMinutiae m = minutiae::ReadMinutiae(rec, rest.size() % 2 ? &image : nullptr);
  if (m.notices.size() > static_cast<size_t>(minutiae::kMaxNoticesPerRecord + 1)) __builtin_trap();
  for (const minutiae::CodingData& c : m.codings)
    if (c.points.size() > static_cast<size_t>(minutiae::kMaxPoints)) __builtin_trap();
  return 0;
}
