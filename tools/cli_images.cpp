// Image commands: decode (sizes and hashes) and export (PNG files).
#include <QDir>
#include <QImage>
#include <cstdio>
#include <iostream>

#include "check/image_probe.h"
#include "cli_commands.h"
#include "image_dispatcher.h"

namespace cli {
namespace {

// 64-bit FNV-1a over the gray values, or over the RGB bytes of colour images.
uint64_t Hash(const QImage& image, bool gray) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](unsigned char b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (gray) {
        mix(static_cast<unsigned char>(qRed(line[x])));
      } else {
        mix(static_cast<unsigned char>(qRed(line[x])));
        mix(static_cast<unsigned char>(qGreen(line[x])));
        mix(static_cast<unsigned char>(qBlue(line[x])));
      }
    }
  }
  return h;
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

bool RunImagePasses() {
  CreateAllRecordBitmaps();
  return true;
}

bool RecordBitmapSize(const NistRecord& record, int& w, int& h) {
  const QImage image = RecordImage(record);
  if (image.isNull()) return false;
  w = image.width();
  h = image.height();
  return true;
}

int Decode(const std::string& path) {
  LoadResult loaded;
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  for (const RecordRef& r : AllRecords()) {
    // One image at a time: nothing is kept, so memory stays at one bitmap.
    const QImage image = DecodeRecordImage(*r.record);
    if (image.isNull()) continue;
    std::printf("type%d-%d %dx%d %016llx\n", r.type, r.index, image.width(), image.height(),
                static_cast<unsigned long long>(Hash(image, IsGrayImage(image))));
  }
  for (const std::string& m : Messages()) std::cerr << m << "\n";
  return 0;
}

int Export(const std::string& path, const std::string& dir, bool minutiae) {
  LoadResult loaded;
  if (const int rc = LoadOrFail(path, loaded)) return rc;
  if (!QDir().mkpath(QString::fromStdString(dir))) {
    std::cerr << "Error: cannot create folder " << dir << "\n";
    return 2;
  }
  int failures = 0;
  for (const RecordRef& r : AllRecords()) {
    const QImage image = DecodeRecordImage(*r.record);
    if (image.isNull()) continue;
    const QImage out = IsGrayImage(image) ? image.convertToFormat(QImage::Format_Grayscale8)
                                          : image.convertToFormat(QImage::Format_RGB888);
    const std::string file = dir + "/type" + std::to_string(r.type) + "-" + std::to_string(r.index) + ".png";
    if (out.save(QString::fromStdString(file), "PNG")) {
      std::printf("%s\n", file.c_str());
    } else {
      std::cerr << "Error: write to file failed: " << file << "\n";
      ++failures;
    }
  }
  if (minutiae) failures += ExportMinutiaeImages(dir);
  for (const std::string& m : Messages()) std::cerr << m << "\n";
  return failures ? 1 : 0;
}

}  // namespace cli
