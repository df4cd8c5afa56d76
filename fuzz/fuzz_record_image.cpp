// One hostile record's image through the whole decode: content sniffing, the
// label, reading by length, Type-7's other layout and pen vectors.
//
// Byte 0 picks the record type, byte 1 its label (and bits per pixel), bytes
// 2 to 5 HLL and VLL; the rest is the image data (for Type-7 the whole
// record, header included).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image_content.h"
#include "record_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  static const int kTypes[] = {3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17};
  static const char* const kNames[] = {"NONE", "WSQ20", "JPEGB", "JPEGL", "JP2", "JP2L", "PNG", "x"};
  const int type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  auto rec = NewRecordOfType(type);
  rec->IDC = "1";
  const int label = data[1] & 0x0F;
  switch (type) {
    case 3:
    case 4: rec->GCA = std::to_string(label % 8); break;
    case 5:
    case 6: rec->GCA = std::to_string(label % 4); break;
    case 8: rec->SRT = std::to_string(label % 4); break;
    case 7: rec->GCA = label < 8 ? std::to_string(label) : kNames[label % 8]; break;
    default: rec->CGA = kNames[label % 8]; break;
  }
  // Bits per pixel and colour space of the tagged types.
  rec->fieldGrid = FieldGrid(999, nullptr);
  rec->fieldGrid.SetValue(12, (data[1] & 0x10) ? "24" : (data[1] & 0x20) ? "RGB" : "8");
  rec->fieldGrid.SetValue(13, (data[1] & 0x40) ? "SRGB" : "GRAY");
  // Sizes up to 2047 and a smaller cap keep each run quick; the cap is met
  // all the same.
  rec->HLL = std::to_string(((data[2] << 8) | data[3]) & 0x07FF);
  rec->VLL = std::to_string(((data[4] << 8) | data[5]) & 0x07FF);
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 6, size - 6);
  rec->source = bytes;
  if (type == 7) {
    rec->recordStart = 0;
    rec->recordEnd = static_cast<int>(bytes->size());
    const size_t header = bytes->size() < 33 ? bytes->size() : 33;
    rec->imageData = reinterpret_cast<const unsigned char*>(bytes->data()) + header;
    rec->imageDataLength = static_cast<int>(bytes->size() - header);
  } else {
    rec->imageData = reinterpret_cast<const unsigned char*>(bytes->data());
    rec->imageDataLength = static_cast<int>(bytes->size());
  }

  (void)CheckCompressionLabel(*rec);
  RecordDecodeState state;
  state.maxPixels = uint64_t{1} << 20;
  state.wsq.max_pixels = std::size_t{1} << 20;
  const PixelDecodeResult r = DecodeRecordPixels(*rec, 0, state);
  const DecodedPixels& px = r.pixels;
  if (!px.empty()) {
    if ((px.channels != 1 && px.channels != 3) || px.width <= 0 || px.height <= 0 ||
        px.data.size() != static_cast<size_t>(px.width) * static_cast<size_t>(px.height) * px.channels)
      __builtin_trap();
  } else if (rec->imageDataLength > 0 && r.messages.empty()) {
    __builtin_trap();  // nothing shown and nothing said
  }
  return 0;
}
