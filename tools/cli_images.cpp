// Image commands: decode (sizes and hashes) and export (PNG files).
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <functional>
#include <vector>
#include <iostream>

#include "check/image_probe.h"
#include "cli_commands.h"
#include "image_content.h"
#include "image_dispatcher.h"
#include "record_pass.h"
#include "picture_file.h"
#include "nist_engine.h"

namespace cli {
namespace {

// 64-bit FNV-1a over the gray values, or over the RGB bytes of colour images.
uint64_t Hash(const QImage& image) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](unsigned char b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  if (image.format() == QImage::Format_Grayscale8) {
    for (int y = 0; y < image.height(); ++y) {
      const uchar* line = image.constScanLine(y);
      for (int x = 0; x < image.width(); ++x) mix(line[x]);
    }
    return h;
  }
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
  for (const NistMessage& m : r.messages) {
    if (m.kind == NistMessage::kError)
      NISTErrorHandler(m.text);
    else
      NISTNotice(m.text);
  }
}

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

bool RunImagePasses(int workers) {
  CreateAllRecordBitmaps(workers);
  return true;
}

bool RecordBitmapSize(const NistRecord& record, int& w, int& h) {
  const QImage image = RecordImage(record);
  if (image.isNull()) return false;
  w = image.width();
  h = image.height();
  return true;
}

namespace {

// One record's decode with what the command makes of it, done on the worker.
struct Worked {
  RecordImageResult result;
  uint64_t hash = 0;
  std::string file;  // export: the file written
  bool written = false;
};

// Decodes on `workers` threads; `work` runs on the worker right after the
// decode of a record with a picture (hashing, writing a file), `deliver` on
// the calling thread in record order. Memory holds the records in flight only.
void Pass(int workers, const std::function<void(Worked&)>& work, const std::function<void(Worked&)>& deliver) {
  const std::vector<PassRecord> records = PictureRecordsOf(nist_current);
  std::vector<Worked> results(records.size());
  RunRecordPass(
      records, workers,
      [&](size_t i, RecordDecodeState& state) {
        results[i].result = DecodeRecordImage(*records[i].record, state, records[i].index);
        if (!results[i].result.image.isNull()) work(results[i]);
      },
      [&](size_t i) {
        deliver(results[i]);
        results[i] = Worked();
      },
      NewImageDecodeState());
}

}  // namespace

int Decode(const std::string& path, int workers) {
  LoadResult loaded;
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  Pass(
      workers, [](Worked& w) { w.hash = Hash(w.result.image); },
      [](Worked& w) {
        const RecordImageResult& r = w.result;
        Report(r);
        if (r.image.isNull()) return;
        std::printf("type%d-%d %dx%d %016llx\n", r.record->recordType, r.index, r.image.width(), r.image.height(),
                    static_cast<unsigned long long>(w.hash));
      });
  for (const std::string& m : Messages()) std::cerr << m << "\n";
  return 0;
}

int Export(const std::string& path, const std::string& dir, int workers, bool minutiae, bool bmp) {
  LoadResult loaded;
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  if (!QDir().mkpath(QString::fromStdString(dir))) {
    std::cerr << "Error: cannot create folder " << dir << "\n";
    return 2;
  }
  int failures = 0;
  Pass(
      workers,
      [&dir, bmp](Worked& w) {
        const RecordImageResult& r = w.result;
        w.file = dir + "/type" + std::to_string(r.record->recordType) + "-" + std::to_string(r.index) +
                 (bmp ? ".bmp" : ".png");
        // 8-bit gray stays gray; the record's resolution goes into pHYs (BMP: its header).
        const QByteArray encoded = EncodePictureFile(r.image, PicturePpi(nist_current, *r.record, r.image),
                                                     bmp ? PictureFileFormat::kBmp : PictureFileFormat::kPng);
        QFile file(QString::fromStdString(w.file));
        w.written = !encoded.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(encoded) == encoded.size();
      },
      [&](Worked& w) {
        Report(w.result);
        if (w.result.image.isNull()) return;
        if (w.written) {
          std::printf("%s\n", w.file.c_str());
        } else {
          std::cerr << "Error: write to file failed: " << w.file << "\n";
          ++failures;
        }
      });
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
    if (bytes.empty()) continue;
    const std::string file = dir + "/type" + std::to_string(p.record->recordType) + "-" + std::to_string(p.index) +
                             ImageContentExtension(DetectImageContent(bytes));
    QFile out(QString::fromStdString(file));
    const auto size = static_cast<qint64>(bytes.size());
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
