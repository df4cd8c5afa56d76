// Decoded pixels become bitmaps here, and Qt lends its codecs.
#include "image_dispatcher.h"

#include <cmath>

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "nist_engine.h"

namespace {

// Stores a QImage as a record's RecordBitmap; RecordImage recovers it with dynamic_cast, so
// bitmaps of any other class read back as null images.
class QtRecordBitmap final : public RecordBitmap {
 public:
  explicit QtRecordBitmap(QImage i) : image(std::move(i)) {}
  int Width() const override { return image.width(); }
  int Height() const override { return image.height(); }
  QImage image;
};

// Qt's codecs recognise the format from the data. Pictures whose pixels are
// all gray come back as one channel.
DecoderResult QtCodec(const unsigned char* data, size_t length, DecodedPixels& out) {
  QImage image;
  // loadFromData takes an int length, so inputs above INT_MAX are refused rather than truncated.
  if (length > static_cast<size_t>(INT_MAX) || !image.loadFromData(data, static_cast<int>(length)))
    return DecoderResult::Fail(-1, "the data is not an image the platform's codecs can read");
  const int w = image.width(), h = image.height();
  // The product is formed in long long so that, for example, 50000 × 50000 is compared with
  // kMaxImagePixels instead of overflowing int.
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxImagePixels)
    return DecoderResult::Fail(-1, "image size missing or too large");
  // Rows are copied one at a time because QImage pads each scan line to 32 bits: a 3-pixel-wide
  // gray row occupies 4 bytes.
  if (image.format() == QImage::Format_Grayscale8) {
    out = {w, h, 1, std::vector<unsigned char>(static_cast<size_t>(w) * static_cast<size_t>(h))};
    for (int y = 0; y < h; ++y)
      std::memcpy(out.data.data() + static_cast<size_t>(y) * static_cast<size_t>(w), image.constScanLine(y),
                  static_cast<size_t>(w));
    return DecoderResult::Ok();
  }
  // Through opaque 32-bit pixels, as the codecs' colours always came.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) return DecoderResult::Fail(-4, "out of memory");
  // Stops at the first pixel whose channels differ; break leaves only the inner loop, and the
  // outer condition tests gray to end the scan.
  bool gray = true;
  for (int y = 0; y < h && gray; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x)
      if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x])) {
        gray = false;
        break;
      }
  }
  // An all-gray picture is stored with one byte per pixel, using the red value, since red, green
  // and blue are equal.
  const int channels = gray ? 1 : 3;
  out = {w, h, channels, std::vector<unsigned char>(static_cast<size_t>(w) * static_cast<size_t>(h) * channels)};
  unsigned char* to = out.data.data();
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (gray) {
        *to++ = static_cast<unsigned char>(qRed(line[x]));
      } else {
        *to++ = static_cast<unsigned char>(qRed(line[x]));
        *to++ = static_cast<unsigned char>(qGreen(line[x]));
        *to++ = static_cast<unsigned char>(qBlue(line[x]));
      }
    }
  }
  return DecoderResult::Ok();
}

// Copies the decode's metadata and turns the pixels into a QImage. If pixels existed but no image
// came of them, including after bad_alloc, decodedAs becomes -1 and an error is appended after the
// decoder's own messages. An empty pixel buffer leaves the image null and adds no message.
RecordImageResult ToImageResult(PixelDecodeResult&& decoded) {
  RecordImageResult r;
  r.labelCode = decoded.labelCode;
  r.content = decoded.content;
  r.decodedAs = decoded.decodedAs;
  r.rawLayout = decoded.rawLayout;
  r.ppi = decoded.ppi;
  r.type4Layout = decoded.type4Layout;
  r.messages = std::move(decoded.messages);
  if (!decoded.pixels.empty()) {
    try {
      r.image = ImageFromPixels(std::move(decoded.pixels));
    } catch (const std::bad_alloc&) {
      r.image = QImage();
    }
    if (r.image.isNull()) {
      r.decodedAs = -1;
      r.messages.push_back({NistMessage::kError, "Error: unable to open image."});
    }
    SetImagePpi(r.image, r.ppi);
  }
  return r;
}

// What a finished decode leaves on the calling thread, and its messages.
void Publish(const RecordImageResult& r, int statedWidth, int statedHeight) {
  // Prefers the code of the decode that made the picture and falls back on the label's code when
  // none did.
  image_compression_code = r.decodedAs >= 0 ? r.decodedAs : r.labelCode;
  width = r.image.isNull() ? statedWidth : r.image.width();
  height = r.image.isNull() ? statedHeight : r.image.height();
  ppi = r.ppi;
  // A failed decode leaves pOriginalSizeBitmap holding the previous bitmap, while the size falls
  // back on the stated dimensions.
  if (!r.image.isNull()) pOriginalSizeBitmap = r.image;
  // Messages are reported in the order they were produced: errors to NISTErrorHandler, everything
  // else to NISTNotice.
  for (const NistMessage& m : r.messages) {
    if (m.kind == NistMessage::kError)
      NISTErrorHandler(m.text);
    else
      NISTNotice(m.text);
  }
}

// Position of a record in its type's list of the current transaction, -1 when not there.
int IndexInCurrent(const NistRecord& record) {
  // Matches by pointer identity, so a copy of a record is not found and gives -1.
  const RecordTypeState* s = NistType(record.recordType);
  if (!s) return -1;
  for (size_t i = 0; i < s->list.size(); ++i)
    if (s->list[i].get() == &record) return static_cast<int>(i);
  return -1;
}

void RunPass(const std::vector<PassRecord>& records, int workers) {
  // The callback runs on the calling thread in record order, so Publish and SetRecordImage need no
  // locking.
  DecodeAllRecordImages(records, workers, [](RecordImageResult& r) {
    // HLL and VLL are parsed with a default of 0 and are used only when no image was made.
    Publish(r, NistTextToIntDef(r.record->HLL, 0), NistTextToIntDef(r.record->VLL, 0));
    // The pass owns the records' bitmaps; they are written here, on the calling thread.
    SetRecordImage(const_cast<NistRecord&>(*r.record), std::move(r.image));
  });
}

// Types 1 and 2, and 9, 11 and 12, are treated as having no pictures; every other type from 3 up
// is decoded.
bool TypeHasPictures(int type) { return type >= 3 && type != 9 && type != 11 && type != 12; }

}  // namespace

// Rejects bad dimensions, channel counts other than 1 or 3, and buffers whose size does not match,
// returning a null image.
QImage ImageFromPixels(DecodedPixels&& px) {
  if (px.width <= 0 || px.height <= 0 || (px.channels != 1 && px.channels != 3) ||
      px.data.size() != static_cast<size_t>(px.width) * static_cast<size_t>(px.height) * px.channels)
    return {};
  const QImage::Format format = px.channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
  const qsizetype rowBytes = static_cast<qsizetype>(px.width) * px.channels;
  // QImage can wrap external memory only when rows are 32-bit aligned. A 4-pixel gray row (4
  // bytes) is wrapped without copying; a 5-pixel RGB row (15 bytes) takes the copy path below. In
  // the wrapped case the heap vector belongs to the cleanup function, which deletes it when the
  // last sharing QImage is released.
  if (rowBytes % 4 == 0) {
    // Rows already fall on 32-bit boundaries: the bitmap takes the pixels over.
    auto* held = new std::vector<unsigned char>(std::move(px.data));
    return QImage(
        held->data(), px.width, px.height, rowBytes, format,
        [](void* p) { delete static_cast<std::vector<unsigned char>*>(p); }, held);
  }
  // A freshly allocated QImage pads its rows, so each packed row is copied into its scan line.
  QImage image(px.width, px.height, format);
  if (image.isNull()) return image;
  for (int y = 0; y < px.height; ++y)
    std::memcpy(image.scanLine(y), px.data.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes),
                static_cast<size_t>(rowBytes));
  // Releases the pixel memory now that it has been copied.
  px.data = {};
  return image;
}

RecordDecodeState NewImageDecodeState() {
  RecordDecodeState state;
  state.codec = &QtCodec;
  return state;
}

RecordImageResult DecodeRecordImage(const NistRecord& record, RecordDecodeState& state, int index) {
  RecordImageResult r;
  if (RecordHasPicture(record)) {
    // A state without a codec gets the Qt one, so callers may pass a default-constructed state.
    if (!state.codec) state.codec = &QtCodec;
    r = ToImageResult(DecodeRecordPixels(record, index, state));
    r.hasPicture = true;
  } else {
    // Records without a picture only report their label's code; image stays null and hasPicture
    // false.
    r.labelCode = ImageCompressionCodeOf(record);
  }
  r.record = &record;
  r.index = index;
  return r;
}

RecordImageResult DecodeImageInput(const ImageInput& input, RecordDecodeState& state) {
  if (!state.codec) state.codec = &QtCodec;
  RecordImageResult r = ToImageResult(DecodeImagePixels(input, state));
  // hasPicture follows whether any input bytes were given, not whether decoding succeeded.
  r.hasPicture = input.length > 0;
  r.index = input.index;
  return r;
}

void DecodeAllRecordImages(const std::vector<PassRecord>& records, int workers,
                           const std::function<void(RecordImageResult&)>& deliver) {
  // Each worker writes only its own slot. After delivery the slot is reset so bitmaps are released
  // one by one instead of all at the end.
  std::vector<RecordImageResult> results(records.size());
  RunRecordPass(
      records, workers,
      [&](size_t i, RecordDecodeState& state) {
        results[i] = DecodeRecordImage(*records[i].record, state, records[i].index);
      },
      [&](size_t i) {
        deliver(results[i]);
        results[i] = RecordImageResult();  // one bitmap less held
      },
      NewImageDecodeState());
}

QImage GenerateTBitmapFromBinaryField(int recordType, int compressionCode, const std::string* stream,
                                      const unsigned char* bytes, int length, int imageWidth, int imageHeight) {
  // bytes takes precedence over stream; when only the stream is given, length is clamped to its
  // size.
  if (length <= 0) return {};
  if (!bytes) {
    if (!stream) return {};
    bytes = reinterpret_cast<const unsigned char*>(stream->data());
    length = static_cast<int>(std::min<size_t>(stream->size(), static_cast<size_t>(length)));
  }
  ImageInput in;
  in.recordType = recordType;
  in.data = bytes;
  in.length = static_cast<size_t>(length);
  in.labelCode = compressionCode;
  // The label text is the code's decimal form.
  in.labelText = std::to_string(compressionCode);
  in.width = imageWidth;
  in.height = imageHeight;
  RecordDecodeState state = NewImageDecodeState();
  const RecordImageResult r = ToImageResult(DecodeImagePixels(in, state));
  // The caller's width and height stand in for the globals when no image could be made.
  Publish(r, imageWidth, imageHeight);
  return r.image;
}

QImage DecodeRecordImage(const NistRecord& record) {
  RecordDecodeState state = NewImageDecodeState();
  // A record outside the current transaction gets index -1.
  const RecordImageResult r = DecodeRecordImage(record, state, IndexInCurrent(record));
  // The globals are left untouched for records without a picture.
  if (r.hasPicture) Publish(r, NistTextToIntDef(record.HLL, 0), NistTextToIntDef(record.VLL, 0));
  return r.image;
}

QImage RecordImage(const NistRecord& r, PictureCache::Request request) {
  PictureCache& cache = PictureCache::Instance();
  // Records held by the picture cache are answered from it; the bitmap stored in the record is not
  // consulted.
  if (cache.Holds(r)) return cache.Picture(r, request);
  const auto* b = dynamic_cast<const QtRecordBitmap*>(r.bitmap.get());
  return b ? b->image : QImage();
}

void SetRecordImage(NistRecord& r, QImage image) {
  // A null image clears the record's bitmap instead of storing an empty one.
  if (image.isNull())
    r.bitmap.reset();
  else
    r.bitmap = std::make_unique<QtRecordBitmap>(std::move(image));
}

int ImagePpi(const QImage& image) {
  bool ok = false;
  // A missing or non-numeric "ppi" text, or a value of zero or below, gives -1.
  const int ppi = image.text(QStringLiteral("ppi")).toInt(&ok);
  return ok && ppi > 0 ? ppi : -1;
}

void SetImagePpi(QImage& image, int ppi) {
  // Null images and out-of-range values leave the image unchanged. For 500 ppi: 500 / 0.0254 =
  // 19685.04, rounded to 19685 dots per metre.
  if (image.isNull() || ppi <= 0 || ppi > 100000) return;
  const int dpm = static_cast<int>(std::lround(ppi / 0.0254));
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  image.setText(QStringLiteral("ppi"), QString::number(ppi));
}

bool IsGrayImage(const QImage& image) {
  if (image.isNull()) return false;
  if (image.format() == QImage::Format_Grayscale8) return true;
  // RGB32 and ARGB32 are read in place; only red, green and blue are compared, so alpha is
  // ignored.
  const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                         ? image
                         : image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x])) return false;
  }
  return true;
}

void CreateHBITMAPsForType(int type, int workers) {
  RecordTypeState* s = NistType(type);
  // Type-9 holds minutiae, Type-11 sound and Type-12 dental charts: no pictures.
  if (!s || !TypeHasPictures(type)) return;
  // Bitmaps are cleared first, so records the pass does not reach end with none instead of keeping
  // stale ones.
  for (const auto& rec : s->list) rec->bitmap.reset();
  RunPass(PictureRecordsOfType(nist_current, type), workers);
  // Set only after the whole pass has delivered.
  s->hbitmapsCreated = 1;
}

// Each per-type entry runs with the default of one worker.
void CreateHBITMAPsForType3() { CreateHBITMAPsForType(3); }
void CreateHBITMAPsForType4() { CreateHBITMAPsForType(4); }
void CreateHBITMAPsForType5() { CreateHBITMAPsForType(5); }
void CreateHBITMAPsForType6() { CreateHBITMAPsForType(6); }
void CreateHBITMAPsForType7() { CreateHBITMAPsForType(7); }
void CreateHBITMAPsForType8() { CreateHBITMAPsForType(8); }
void CreateHBITMAPsForType9() { CreateHBITMAPsForType(9); }
void CreateHBITMAPsForType10() { CreateHBITMAPsForType(10); }
void CreateHBITMAPsForType11() { CreateHBITMAPsForType(11); }
void CreateHBITMAPsForType12() { CreateHBITMAPsForType(12); }
void CreateHBITMAPsForType13() { CreateHBITMAPsForType(13); }
void CreateHBITMAPsForType14() { CreateHBITMAPsForType(14); }
void CreateHBITMAPsForType15() { CreateHBITMAPsForType(15); }
void CreateHBITMAPsForType16() { CreateHBITMAPsForType(16); }
void CreateHBITMAPsForType17() { CreateHBITMAPsForType(17); }
void CreateHBITMAPsForType18() { CreateHBITMAPsForType(18); }
void CreateHBITMAPsForType19() { CreateHBITMAPsForType(19); }
void CreateHBITMAPsForType20() { CreateHBITMAPsForType(20); }
void CreateHBITMAPsForType21() { CreateHBITMAPsForType(21); }
void CreateHBITMAPsForType22() { CreateHBITMAPsForType(22); }
void CreateHBITMAPsForType98() { CreateHBITMAPsForType(98); }
void CreateHBITMAPsForType99() { CreateHBITMAPsForType(99); }

void CreateAllRecordBitmaps(int workers) {
  std::vector<int> types;
  for (int type : kNistRecordTypes) {
    RecordTypeState* s = NistType(type);
    // Only types whose present flag is 1 and that can hold pictures are cleared and queued.
    if (s->present != 1 || !TypeHasPictures(type)) continue;
    for (const auto& rec : s->list) rec->bitmap.reset();
    types.push_back(type);
  }
  // Records are joined in type order and decoded in one pass with one decode state; each type is
  // marked as created only after that pass.
  std::vector<PassRecord> records;
  for (int type : types) {
    std::vector<PassRecord> ofType = PictureRecordsOfType(nist_current, type);
    records.insert(records.end(), ofType.begin(), ofType.end());
  }
  RunPass(records, workers);
  for (int type : types) NistType(type)->hbitmapsCreated = 1;
}
