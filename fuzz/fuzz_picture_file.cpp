// Any picture written as PNG and as BMP reads back with the same pixels, the
// same depth (8-bit gray stays 8-bit) and the resolution asked for.
//
// Bytes 0 and 1 give the width and height (1 to 64), byte 2 the form of the
// picture (gray, RGB, 32-bit, or 32-bit that is gray), bytes 3 and 4 the
// resolution (0: unknown); the rest fills the pixels, repeated as needed.
#include <QImage>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picture_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  const int form = data[2] % 4;
  const int ppi = ((data[3] << 8) | data[4]) % 5000;
  const uint8_t* fill = data + 5;
  const size_t fillSize = size - 5;
  size_t at = 0;
  auto next = [&] { return fill[at++ % fillSize]; };

  QImage picture(width, height, form == 0 ? QImage::Format_Grayscale8
                                : form == 1 ? QImage::Format_RGB888
                                            : QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (form == 0) {
        picture.scanLine(y)[x] = next();
      } else if (form == 3) {
        const int v = next();
        picture.setPixel(x, y, qRgb(v, v, v));
      } else {
        const int r = next(), g = next(), b = next();
        picture.setPixel(x, y, qRgb(r, g, b));
      }
    }
  // A colour picture whose pixels are all gray is written as gray.
  bool gray = true;
  for (int y = 0; y < height && gray; ++y)
    for (int x = 0; x < width && gray; ++x) {
      const QRgb p = picture.pixel(x, y);
      gray = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
    }
  const QImage expected = picture.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);

  for (const PictureFileFormat format : {PictureFileFormat::kPng, PictureFileFormat::kBmp}) {
    const QByteArray file = EncodePictureFile(picture, ppi > 0 ? ppi : -1, format);
    Check(!file.isEmpty());
    QImage back;
    Check(back.loadFromData(file, format == PictureFileFormat::kPng ? "PNG" : "BMP"));
    Check(back.size() == picture.size());
    Check(gray ? back.depth() == 8 : back.depth() >= 24);
    Check(back.convertToFormat(expected.format()) == expected);
    if (ppi > 0) Check(std::abs(back.dotsPerMeterX() - std::lround(ppi / 0.0254)) <= 1);
  }
  return 0;
}
