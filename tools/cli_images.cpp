// Image commands: decode (sizes and hashes) and export (PNG files).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <vector>

#include "check/image_probe.h"
#include "cli_commands.h"
#include "image_dispatcher.h"
#include "minutiae.h"
#include "picture_file.h"
#include "record_pass.h"
#include "nist_engine.h"
#include "output_files.h"

namespace cli {
namespace {

// 64-bit FNV-1a over the gray values, or over the RGB bytes of colour images.
uint64_t Hash(const QImage& image) {
  // Starts from the FNV-1a 64-bit offset basis; each byte is XORed in and then multiplied by the
  // FNV prime, so the result depends on pixel order as well as on pixel values.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](unsigned char b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  // An 8-bit gray image is hashed straight from its scan lines, one byte per pixel; walking x only
  // up to width() keeps row padding out of the hash.
  if (image.format() == QImage::Format_Grayscale8) {
    for (int y = 0; y < image.height(); ++y) {
      const uchar* line = image.constScanLine(y);
      for (int x = 0; x < image.width(); ++x) mix(line[x]);
    }
    return h;
  }
  // Any other format is brought to RGB32 first, so qRed, qGreen and qBlue read the same way
  // whatever the source; when IsGrayImage holds, only the red value is mixed, one byte per pixel
  // as in the 8-bit case.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const bool gray = IsGrayImage(rgb);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      mix(static_cast<unsigned char>(qRed(line[x])));
      if (!gray) {
        mix(static_cast<unsigned char>(qGreen(line[x])));
        mix(static_cast<unsigned char>(qBlue(line[x])));
      }
    }
  }
  return h;
}

// The messages of one decode go the way every other message goes, in record order.
void Report(const RecordImageResult& r) {
  // Errors go to NISTErrorHandler and every other kind to NISTNotice, in the order the decode
  // recorded them.
  for (const NistMessage& m : r.messages) {
    if (m.kind == NistMessage::kError)
      NISTErrorHandler(m.text);
    else
      NISTNotice(m.text);
  }
}

// Returns 0 once the file is read; otherwise prints the pending messages to stderr and returns the
// load's status, which callers pass on as their own result.
int LoadOrFail(const std::string& path, LoadResult& loaded) {
  loaded = Load(path);
  if (!loaded.read) {
    for (const std::string& m : Messages()) std::cerr << m << "\n";
    return loaded.status;
  }
  return 0;
}

}  // namespace

nist_check::ImageProbe CheckImageProbe() { return nist_check::DecodingImageProbe(); }

bool DecodedImageSizes(int workers, ImageSizes& sizes) {
  // Only the size is kept: the image is released inside the callback, so decoded pixels are not
  // held beyond one record. Records that did not decode get no entry.
  DecodeAllRecordImages(PictureRecordsOf(nist_current), workers, [&sizes](RecordImageResult& r) {
    Report(r);
    if (!r.image.isNull()) sizes[r.record] = {r.image.width(), r.image.height()};
    r.image = QImage();
  });
  // Always true here; the build without image support returns false instead.
  return true;
}

namespace {

// The PNG export writes: gray as 8-bit gray, colour as 24-bit, the resolution
// when it is known and no pHYs at all otherwise (Qt would write its screen's).
bool EncodePng(const QImage& image, const PictureResolution& resolution, std::string& bytes) {
  // The resolution is set only when x is known, e.g. 500 pixels per inch arrives as about 19685
  // dots per metre; y is taken as given.
  QImage out = IsGrayImage(image) ? image.convertToFormat(QImage::Format_Grayscale8)
                                  : image.convertToFormat(QImage::Format_RGB888);
  if (resolution.x > 0) {
    out.setDotsPerMeterX(resolution.x);
    out.setDotsPerMeterY(resolution.y);
  }
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  if (!QImageWriter(&buffer, "PNG").write(out)) return false;
  bytes.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
  // With a known resolution the pHYs chunk Qt wrote stays; otherwise success also needs the pHYs
  // chunk to be stripped from the encoded bytes.
  return resolution.x > 0 || batch::DropPngChunks(bytes, "pHYs");
}

// Record type 14 at index 2 with ".png" gives "type14-2.png".
std::string OutputName(const RecordImageResult& r, const char* extension) {
  return "type" + std::to_string(r.record->recordType) + "-" + std::to_string(r.index) + extension;
}

// The data as stored is named by what it is; PNG data would take the decoded
// PNG's name, so it gets ".native.png".
std::string NativeName(const RecordImageResult& r) {
  const std::string_view bytes = r.record->ImageBytes();
  const ImageContent content = DetectImageContent(bytes);
  // Stored PNG data of that record becomes "type14-2.native.png", so it sits beside the decoded
  // "type14-2.png" instead of overwriting it.
  return OutputName(r, content == ImageContent::kPng ? ".native.png" : ImageContentExtension(content));
}

// One record's decode with what the command makes of it, done on the worker.
struct Worked {
  RecordImageResult result;
  uint64_t hash = 0;
  // Filled only by WriteRecordImages and the BMP export; Decode uses hash and leaves this at its
  // default.
  ImageOutput output;
};

// Decodes on `workers` threads; `work` runs on the worker right after the
// decode of a record with a picture (hashing, writing a file), `deliver` on
// the calling thread in record order. Memory holds the records in flight only.
void Pass(int workers, const std::function<void(Worked&)>& work, const std::function<void(Worked&)>& deliver) {
  // One slot per picture record, but each slot is reset to Worked() right after delivery, so only
  // records decoded and not yet delivered keep their images.
  const std::vector<PassRecord> records = PictureRecordsOf(nist_current);
  std::vector<Worked> results(records.size());
  RunRecordPass(
      records, workers,
      [&](size_t i, RecordDecodeState& state) {
        results[i].result = DecodeRecordImage(*records[i].record, state, records[i].index);
        work(results[i]);
      },
      [&](size_t i) {
        deliver(results[i]);
        results[i] = Worked();
      },
      NewImageDecodeState());
}

}  // namespace

bool WriteRecordImages(const std::string& dir, int workers, const ImageOutputOptions& options,
                       const std::function<void(const ImageOutput&)>& deliver) {
  // An empty type list selects every type.
  auto selected = [&options](int type) {
    return options.types.empty() || std::find(options.types.begin(), options.types.end(), type) != options.types.end();
  };
  Pass(
      workers,
      [&](Worked& w) {
        const RecordImageResult& r = w.result;
        ImageOutput& o = w.output;
        // These are filled for every record, selected or not, so the caller gets type, index and
        // size (0 by 0 when nothing decoded) even for records it does not export.
        o.type = r.record->recordType;
        o.index = r.index;
        o.selected = selected(o.type);
        o.decoded = !r.image.isNull();
        o.width = r.image.width();
        o.height = r.image.height();
        if (!o.selected) return;
        std::string error;
        if (o.decoded) {
          o.png = dir + "/" + OutputName(r, ".png");
          std::string bytes;
          if (!EncodePng(r.image, PictureDotsPerMetre(nist_current, *r.record, r.image), bytes)) {
            o.error = "cannot encode " + o.png;
          } else if (!batch::WriteFileAtomically(dir, OutputName(r, ".png"), bytes, error)) {
            o.error = error;
          } else {
            o.pngWritten = true;
            o.pngSize = bytes.size();
          }
        }
        // The stored bytes are written even when decoding failed, since they need no decode.
        if (options.native) {
          const std::string name = NativeName(r);
          const std::string_view bytes = r.record->ImageBytes();
          o.native = dir + "/" + name;
          if (!batch::WriteFileAtomically(dir, name, bytes, error)) {
            // A PNG error found earlier is kept; the native write's error is recorded only when
            // the PNG step did not fail.
            if (o.error.empty()) o.error = error;
          } else {
            o.nativeWritten = true;
            o.nativeSize = bytes.size();
          }
        }
      },
      [&](Worked& w) {
        Report(w.result);
        deliver(w.output);
      });
  // Always true here; false comes only from the build without image support.
  return true;
}

int Decode(const std::string& path, int workers) {
  LoadResult loaded;
  // A nonzero status from loading ends the command at once.
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  Pass(
      workers,
      [](Worked& w) {
        // Hashing runs on the worker, so the calling thread only prints.
        if (!w.result.image.isNull()) w.hash = Hash(w.result.image);
      },
      [](Worked& w) {
        const RecordImageResult& r = w.result;
        Report(r);
        if (r.image.isNull()) return;
        // Prints e.g. "type4-0 800x750 " and the hash as 16 zero-padded hex digits; records that
        // did not decode print only their messages.
        std::printf("type%d-%d %dx%d %016llx\n", r.record->recordType, r.index, r.image.width(), r.image.height(),
                    static_cast<unsigned long long>(w.hash));
      });
  // Messages still pending after the pass go to stderr last.
  for (const std::string& m : Messages()) std::cerr << m << "\n";
  return 0;
}

int Export(const std::string& path, const std::string& dir, int workers, bool minutiae, bool bmp) {
  LoadResult loaded;
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  // mkpath also succeeds when the folder already exists; failing to create it returns 2.
  if (!QDir().mkpath(QString::fromStdString(dir))) {
    std::cerr << "Error: cannot create folder " << dir << "\n";
    return 2;
  }
  int failures = 0;
  if (!bmp) {
    // The same bytes as a batch's pictures.
    WriteRecordImages(dir, workers, {}, [&](const ImageOutput& o) {
      // Empty options select all types and no native copy; records that did not decode are skipped
      // without counting as a failure.
      if (!o.decoded) return;
      if (o.pngWritten) {
        std::printf("%s\n", o.png.c_str());
      } else {
        std::cerr << "Error: write to file failed: " << o.png << "\n";
        ++failures;
      }
    });
  } else {
    Pass(
        workers,
        [&dir](Worked& w) {
          const RecordImageResult& r = w.result;
          if (r.image.isNull()) return;
          ImageOutput& o = w.output;
          o.png = dir + "/" + OutputName(r, ".bmp");
          // 8-bit gray stays gray; the record's resolution goes into the header.
          const QByteArray encoded =
              EncodePictureFile(r.image, PictureDotsPerMetre(nist_current, *r.record, r.image), PictureFileFormat::kBmp);
          QFile file(QString::fromStdString(o.png));
          // Counts as written only when encoding gave bytes, the file opened and every byte went
          // out.
          o.pngWritten =
              !encoded.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(encoded) == encoded.size();
        },
        [&](Worked& w) {
          Report(w.result);
          if (w.result.image.isNull()) return;
          if (w.output.pngWritten) {
            std::printf("%s\n", w.output.png.c_str());
          } else {
            std::cerr << "Error: write to file failed: " << w.output.png << "\n";
            ++failures;
          }
        });
  }
  // ExportMinutiaeImages returns its own failure count, so a failed minutiae picture also makes
  // the result 1.
  if (minutiae) failures += ExportMinutiaeImages(dir);
  for (const std::string& m : Messages()) std::cerr << m << "\n";
  return failures ? 1 : 0;
}

int ExportOriginal(const std::string& path, const std::string& dir) {
  LoadResult loaded;
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  if (!QDir().mkpath(QString::fromStdString(dir))) {
    std::cerr << "Error: cannot create folder " << dir << "\n";
    return 2;
  }
  int failures = 0;
  for (const PassRecord& p : PictureRecordsOf(nist_current)) {
    const std::string_view bytes = p.record->ImageBytes();
    // Records with no stored image bytes are skipped without a message.
    if (bytes.empty()) continue;
    // The detected content's own extension, with no ".native" marker, since nothing decoded is
    // written beside these files.
    const std::string file = dir + "/type" + std::to_string(p.record->recordType) + "-" + std::to_string(p.index) +
                             ImageContentExtension(DetectImageContent(bytes));
    QFile out(QString::fromStdString(file));
    const auto size = static_cast<qint64>(bytes.size());
    // A short write counts as a failure, the same as a file that will not open.
    if (out.open(QIODevice::WriteOnly) && out.write(bytes.data(), size) == size) {
      std::printf("%s\n", file.c_str());
    } else {
      std::cerr << "Error: write to file failed: " << file << "\n";
      ++failures;
    }
  }
  for (const std::string& m : Messages()) std::cerr << m << "\n";
  return failures ? 1 : 0;
}

}  // namespace cli
