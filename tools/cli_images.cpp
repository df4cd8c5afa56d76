// Image commands: decode (sizes and hashes) and export (PNG files).
#include <QDir>
#include <QImage>
#include <cstdio>
#include <iostream>

#include "cli_commands.h"
#include "image_dispatcher.h"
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

int Decode(const std::string& path, int workers) {
  LoadResult loaded;
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  // Results come in record order and are dropped once printed: memory holds
  // the bitmaps of the images in flight only.
  DecodeAllRecordImages(PictureRecordsOf(nist_current), workers, [](RecordImageResult& r) {
    Report(r);
    if (r.image.isNull()) return;
    std::printf("type%d-%d %dx%d %016llx\n", r.record->recordType, r.index, r.image.width(), r.image.height(),
                static_cast<unsigned long long>(Hash(r.image)));
  });
  for (const std::string& m : Messages()) std::cerr << m << "\n";
  return 0;
}

int Export(const std::string& path, const std::string& dir, int workers, bool minutiae) {
  LoadResult loaded;
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  if (!QDir().mkpath(QString::fromStdString(dir))) {
    std::cerr << "Error: cannot create folder " << dir << "\n";
    return 2;
  }
  int failures = 0;
  DecodeAllRecordImages(PictureRecordsOf(nist_current), workers, [&](RecordImageResult& r) {
    Report(r);
    if (r.image.isNull()) return;
    const QImage out = IsGrayImage(r.image) ? r.image.convertToFormat(QImage::Format_Grayscale8)
                                            : r.image.convertToFormat(QImage::Format_RGB888);
    const std::string file =
        dir + "/type" + std::to_string(r.record->recordType) + "-" + std::to_string(r.index) + ".png";
    if (out.save(QString::fromStdString(file), "PNG")) {
      std::printf("%s\n", file.c_str());
    } else {
      std::cerr << "Error: write to file failed: " << file << "\n";
      ++failures;
    }
  });
  if (minutiae) failures += ExportMinutiaeImages(dir);
  for (const std::string& m : Messages()) std::cerr << m << "\n";
  return failures ? 1 : 0;
}

}  // namespace cli
