/*
 * Works out what resolution a record's picture has and encodes the picture as PNG or BMP bytes.
 * PictureDotsPerMetre tries three sources in order: the record's SLC/HPS/VPS fields, then for
 * Types 3 to 6 the Type-1 NSR/NTR values, then the ppi that ImagePpi reads from the decoded image.
 * PicturePpi turns that answer into inches. EncodePictureFile copies the pixels into a fresh
 * image, saves it through Qt and then edits the saved bytes, so that an unknown resolution is
 * written as none instead of Qt's default.
 */
#include "picture_file.h"

#include <QBuffer>
#include <cmath>
#include <cstring>

#include "image_dispatcher.h"
#include "nist_engine.h"

namespace {

// PNG stores chunk lengths as unsigned 32-bit big-endian values.
quint32 BigEndian32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// Qt writes a pHYs chunk from the image's dots per metre, which default to
// 72 ppi: out when nothing says what the resolution is.
QByteArray WithoutPngChunk(const QByteArray& png, const char* type) {
  // Each chunk is 4 bytes of length, 4 of type, the data and a 4-byte CRC, which is why every step
  // below adds 12 to the length.
  constexpr int kSignature = 8;
  if (png.size() < kSignature) return png;
  QByteArray out = png.left(kSignature);
  qsizetype at = kSignature;
  while (at + 12 <= png.size()) {
    const quint32 length = BigEndian32(png.constData() + at);
    // A length that runs past the end means the stream is not well formed, so the input comes back
    // unchanged instead of a truncated copy.
    if (length > static_cast<quint32>(png.size() - at - 12)) return png;  // not ours to mend
    const qsizetype chunk = 12 + static_cast<qsizetype>(length);
    if (std::memcmp(png.constData() + at + 4, type, 4) != 0) out.append(png.constData() + at, chunk);
    at += chunk;
  }
  // Trailing bytes too short to form a chunk also return the original stream.
  return at == png.size() ? out : png;
}

// BMP header fields are little-endian; the value's bits are written low byte first.
void PutLittleEndian32(QByteArray& bytes, qsizetype at, qint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<quint32>(value) >> (8 * i)) & 0xFF);
}

// A positive decimal number such as "19.69"; 0 otherwise.
double PositiveDecimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Over 16 characters gives 0, as does a second '.' or any other character. "19.69" goes 1, 19,
  // then adds .6 and .09.
  if (text.empty() || text.size() > 16) return 0;
  double value = 0, scale = 0;
  for (const char c : text) {
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale > 0) {
        scale /= 10;
        value += (c - '0') * scale;
      } else {
        value = value * 10 + (c - '0');
      }
    } else {
      return 0;
    }
  }
  return value;
}

}  // namespace

PictureResolution PictureDotsPerMetre(const NistTransaction& tx, const NistRecord& record, const QImage& picture) {
  // Values outside (0, 1e7) become 0, which Known() treats as unknown.
  auto perMetre = [](double v) { return v > 0 && v < 1e7 ? static_cast<int>(std::lround(v)) : 0; };
  // What the record states comes first: a WSQ comment may say otherwise
  // (some samples say "PPI 255" of 500 ppi prints).
  int slc = 0, hps = 0, vps = 0;
  // SLC 1 with HPS 500 gives 500 / 0.0254 = 19685 per metre; SLC 2 with HPS 197 (per centimetre)
  // gives 19700.
  if (NistTextToInt(record.SLC, slc) && NistTextToInt(record.HPS, hps) && hps > 0 && (slc == 1 || slc == 2)) {
    if (!NistTextToInt(record.VPS, vps) || vps <= 0) vps = hps;
    const double unit = slc == 1 ? 1 / 0.0254 : 100.0;
    return {perMetre(hps * unit), perMetre(vps * unit)};
  }
  // Types 3 to 6 have no per-record scale, so the Type-1 values in pixels per millimetre are used:
  // NSR 19.69 gives 19690 per metre.
  if (record.recordType >= 3 && record.recordType <= 6) {
    int isr = 0;
    const double nsr = PositiveDecimal(tx.type1Grid.Value(11)), ntr = PositiveDecimal(tx.type1Grid.Value(12));
    const double ppmm = NistTextToInt(record.ISR, isr) && isr == 1 && ntr > 0 ? ntr : nsr;
    if (ppmm > 0) return {perMetre(ppmm * 1000), perMetre(ppmm * 1000)};
  }
  const int ppi = ImagePpi(picture);
  if (ppi > 0) return {perMetre(ppi / 0.0254), perMetre(ppi / 0.0254)};
  return {};
}

int PicturePpi(const NistTransaction& tx, const NistRecord& record, const QImage& picture) {
  const PictureResolution r = PictureDotsPerMetre(tx, record, picture);
  // 19685 per metre × 0.0254 = 499.999, which rounds back to 500.
  return r.Known() ? static_cast<int>(std::lround(r.x * 0.0254)) : -1;
}

QByteArray EncodePictureFile(const QImage& picture, int ppi, PictureFileFormat format) {
  PictureResolution r;
  // A ppi outside 1..100000 leaves the resolution unknown.
  if (ppi > 0 && ppi <= 100000) r.x = r.y = static_cast<int>(std::lround(ppi / 0.0254));
  return EncodePictureFile(picture, r, format);
}

QByteArray EncodePictureFile(const QImage& picture, PictureResolution resolution, PictureFileFormat format) {
  if (picture.isNull()) return {};
  const bool gray = IsGrayImage(picture);
  // A fresh image: the picture's own texts (the decode's notes) stay behind.
  QImage out(picture.size(), gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  {
    const QImage source = picture.convertToFormat(out.format());
    for (int y = 0; y < out.height(); ++y)
      std::memcpy(out.scanLine(y), source.constScanLine(y), static_cast<size_t>(std::min(out.bytesPerLine(), source.bytesPerLine())));
  }
  const bool known = resolution.Known();
  if (known) {
    out.setDotsPerMeterX(resolution.x);
    out.setDotsPerMeterY(resolution.y);
  }
  if (format == PictureFileFormat::kBmp && gray) {
    // Qt's BMP writer keeps 8 bits with a palette: the same bytes, a gray palette.
    QImage indexed(out.size(), QImage::Format_Indexed8);
    QList<QRgb> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = qRgb(i, i, i);
    indexed.setColorTable(palette);
    for (int y = 0; y < out.height(); ++y)
      std::memcpy(indexed.scanLine(y), out.constScanLine(y), static_cast<size_t>(out.width()));
    indexed.setDotsPerMeterX(out.dotsPerMeterX());
    indexed.setDotsPerMeterY(out.dotsPerMeterY());
    out = indexed;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Returns empty when Qt cannot write the format.
  if (!out.save(&buffer, format == PictureFileFormat::kPng ? "PNG" : "BMP")) return {};
  buffer.close();
  if (format == PictureFileFormat::kPng) {
    // Without a known resolution, the pHYs chunk that Qt always writes is removed.
    if (!known) bytes = WithoutPngChunk(bytes, "pHYs");
  } else if (bytes.size() >= 54 && bytes[0] == 'B' && bytes[1] == 'M') {
    // BITMAPINFOHEADER: horizontal and vertical pixels per metre at 38 and 42.
    PutLittleEndian32(bytes, 38, known ? resolution.x : 0);
    // 0 overwrites the 72 ppi default that Qt would otherwise leave in the header.
    PutLittleEndian32(bytes, 42, known ? resolution.y : 0);
  }
  return bytes;
}
