// sample.wsq against the image a reference decoder made of it.
#include "imaging/wsq/wsq.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// An unreadable path gives an empty vector, which the test catches with its first assertion.
std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(WsqOracle, SampleMatchesReferenceDecoder) {
  const auto wsq = read_file(std::string(VAZI_CORPUS_DIR) + "/sample.wsq");
  ASSERT_FALSE(wsq.empty());
  QImage ref(QString::fromUtf8(VAZI_CORPUS_DIR "/sample-decoded.png"));
  ASSERT_FALSE(ref.isNull());
  // In RGB32 every scanline can be read as an array of QRgb, one per pixel.
  ref = ref.convertToFormat(QImage::Format_RGB32);

  wsq_decoder dec;
  std::vector<unsigned char> gray;
  int w = 0, h = 0, ppi = 0;
  const DecoderResult r = WSQ_decode_stream(dec, wsq.data(), wsq.size(), gray, w, h, ppi);
  ASSERT_TRUE(r.ok()) << r.reason;
  ASSERT_EQ(w, ref.width());
  ASSERT_EQ(h, ref.height());
  EXPECT_EQ(ppi, 500);

  int differing = 0, worst = 0;
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(qRed(line[x]), qGreen(line[x]));  // the reference is gray
      // The decoded gray buffer is row-major with w bytes per row.
      const int diff = std::abs(int(gray[std::size_t(y) * w + x]) - qRed(line[x]));
      if (diff) {
        ++differing;
        if (diff > worst) worst = diff;
      }
    }
  }
  RecordProperty("differing_pixels", differing);
  std::printf("sample.wsq: %d of %d pixels differ from the reference (largest difference %d)\n",
              differing, w * h, worst);
  // Only the order of floating-point operations may differ.
  EXPECT_LE(worst, 1);
  // At most one pixel in a thousand may differ; with integer division, 545x622 = 338990 pixels
  // allows 338.
  EXPECT_LE(differing, w * h / 1000);
}

}  // namespace
