// Helpers shared by the image tests: sample files, streams written by libtiff
// (an independent encoder), and transactions read without the engine's globals.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "nist_engine.h"

namespace imaging_test {

inline std::string CorpusPath(const std::string& name) { return std::string(VAZI_CORPUS_DIR) + "/" + name; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline NistTransaction ReadTransaction(std::string bytes) {
  return NistReadTraditional(std::make_shared<const std::string>(std::move(bytes)), NistLimits{});
}

// One byte per pixel, 1 black and 0 white.
using Bits = std::vector<std::vector<int>>;

// A whole bilevel TIFF file written by libtiff with the given compression;
// `strip` receives the raw coded strip (a bare stream for Group 4).
inline std::string BilevelTiff(const Bits& rows, int compression, std::string* strip = nullptr) {
  const int w = static_cast<int>(rows[0].size());
  const int h = static_cast<int>(rows.size());
  const std::string path = ::testing::TempDir() + "imaging_bilevel_" + std::to_string(getpid()) + ".tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(h));
  std::vector<unsigned char> row(static_cast<size_t>(w + 7) / 8);
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < w; ++x)
      if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)]) row[static_cast<size_t>(x >> 3)] |= 0x80 >> (x & 7);
    TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tif);
  if (strip) {
    tif = TIFFOpen(path.c_str(), "r");
    strip->assign(static_cast<size_t>(TIFFRawStripSize(tif, 0)), '\0');
    TIFFReadRawStrip(tif, 0, strip->data(), static_cast<tmsize_t>(strip->size()));
    TIFFClose(tif);
  }
  std::string file = ReadFile(path);
  std::remove(path.c_str());
  return file;
}

// An image record of `type` holding `bytes`, its compression field (the one
// the type has) set to `compression`.
inline std::unique_ptr<NistRecord> ImageRecord(int type, std::string bytes, const char* compression,
                                               const std::string& hll = "1", const std::string& vll = "1") {
  auto rec = NewRecordOfType(type);
  rec->HLL = hll;
  rec->VLL = vll;
  if (type >= 3 && type <= 7)
    rec->GCA = compression;
  else if (type == 8)
    rec->SRT = compression;
  else
    rec->CGA = compression;
  rec->imageDataLength = static_cast<int>(bytes.size());
  rec->imageStream = std::make_unique<std::string>(std::move(bytes));
  return rec;
}

// A bare Group 4 stream of the bitmap.
inline std::string Group4Strip(const Bits& rows) {
  std::string strip;
  BilevelTiff(rows, COMPRESSION_CCITTFAX4, &strip);
  return strip;
}

}  // namespace imaging_test
