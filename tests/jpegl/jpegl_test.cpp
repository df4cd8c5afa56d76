// Lossless JPEG decoder: round trips through the writer in lossless_writer.h,
// header checks, and damaged streams.
#include "jpegl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lossless_writer.h"

namespace {

using jpegl_test::WriterOptions;
using jpegl_test::WriteLossless;
using jpegl_test::Written;

// Chooses what MakeImage fills the image with: kRandom draws each sample uniformly below
// 2^precision, and kGradient builds a ramp whose neighbouring samples differ little.
enum class Pattern { kRandom, kGradient };

// Fills an interleaved width x height x components buffer, one value per sample, in the order
// WriteLossless reads. The same options, pattern and seed always give the same image, because the
// only source of variation is an mt19937 seeded with seed.
std::vector<uint16_t> MakeImage(const WriterOptions& o, Pattern pattern, unsigned seed) {
  const size_t n = size_t(o.width) * size_t(o.height) * size_t(o.components);
  // One past the largest sample value. The shift is done in 32 bits, so precision 16 gives 65536
  // without overflow.
  const uint32_t range = uint32_t(1) << o.precision;
  std::vector<uint16_t> v(n);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) {
    if (pattern == Pattern::kRandom) {
      v[i] = uint16_t(rng() % range);
    } else {
      // Splits the flat index into pixel and component. With 3 components and width 10, i = 37
      // gives px = 12, c = 1, x = 2, y = 1.
      const size_t px = i / size_t(o.components), c = i % size_t(o.components);
      const size_t x = px % size_t(o.width), y = px / size_t(o.width);
      // A smooth ramp with a little noise, wrapping at the top of the range.
      v[i] = uint16_t((x * 37 + y * 11 + c * 1000 + rng() % 5) % range);
    }
  }
  return v;
}

// round(v x 255 / (2^p - 1)), computed independently of the decoder.
uint8_t Scale(uint32_t v, int precision) {
  // Scale maps the largest sample to 255. For precision 12, maxv is 4095: 4095 becomes 255 and
  // 2048 becomes floor(127.53 + 0.5) = 128. For precision 8, maxv is 255 and every value maps to
  // itself.
  const double maxv = double((uint32_t(1) << precision) - 1);
  return uint8_t(std::floor(double(v) * 255.0 / maxv + 0.5));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  // A missing or unreadable file yields an empty vector. The tests treat an empty result as "not
  // available".
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The decoder's result as code and reason, the way these tests read it.
int Decode(const unsigned char* data, size_t length, JpeglImage* img, std::string* err = nullptr,
           bool keep_samples = false) {
  // keep_samples asks the decoder to also fill img.samples with full-precision values. Without it
  // only the 8-bit pixels are expected.
  const DecoderResult r = jpegl_decode_mem(data, length, img, keep_samples);
  if (err) *err = r.reason;
  return r.code;
}

// Accepts only a message that has the fixed 26-character decoder prefix followed by at least one
// character of reason, so a bare prefix or an empty string fails.
bool IsDecoderMessage(const std::string& e) { return e.rfind("ERROR : jpegl_decode_mem: ", 0) == 0 && e.size() > 26; }

// --- Round trips ----------------------------------------------------------

struct RoundTrip {
  // Test name shown by gtest. It must outlive the test run, so generated names point into
  // RoundTrips' static storage.
  const char* name;
  WriterOptions o;
  Pattern pattern;
};

std::vector<RoundTrip> RoundTrips() {
  std::vector<RoundTrip> cases;
  // The reserve keeps the vector from reallocating while names are appended. A reallocation could
  // move the strings' characters and leave the stored c_str() pointers dangling. Each call adds 28
  // names.
  static std::vector<std::string> names;  // keeps the generated names alive
  names.reserve(64);
  // Runs every predictor at 8 and 12 bits. Each combination gets one 17x13 gray image and one 33x7
  // RGB image with restarts, identifiers starting at 0 and a gradient pattern.
  for (int precision : {8, 12}) {
    for (int predictor = 1; predictor <= 7; ++predictor) {
      WriterOptions gray;
      gray.width = 17;
      gray.height = 13;
      gray.precision = precision;
      gray.predictor = predictor;
      names.push_back("Gray" + std::to_string(precision) + "Pred" + std::to_string(predictor));
      cases.push_back({names.back().c_str(), gray, Pattern::kRandom});

      WriterOptions rgb = gray;
      rgb.width = 33;
      rgb.height = 7;
      rgb.components = 3;
      rgb.first_id = 0;
      rgb.restart_interval = 33;  // one line per interval
      names.push_back("Rgb" + std::to_string(precision) + "Pred" + std::to_string(predictor) + "Restarts");
      cases.push_back({names.back().c_str(), rgb, Pattern::kGradient});
    }
  }
  // Starts each special case from WriterOptions' defaults (1x1, one component, 8 bits, predictor
  // 1) and lets the lambda change only what the case needs.
  auto add = [&](const char* name, Pattern p, auto&& set) {
    WriterOptions o;
    set(o);
    cases.push_back({name, o, p});
  };
  // The defaults make this a single pixel, so only the start-of-interval prediction 2^(P-Pt-1) is
  // exercised.
  add("OnePixel", Pattern::kRandom, [](WriterOptions& o) { o.predictor = 4; });
  add("OneColumn", Pattern::kRandom, [](WriterOptions& o) { o.height = 9; o.predictor = 7; });
  add("OneRow", Pattern::kRandom, [](WriterOptions& o) { o.width = 9; o.predictor = 2; });
  add("TwoBits", Pattern::kRandom, [](WriterOptions& o) { o.width = 11; o.height = 5; o.precision = 2; o.predictor = 4; });
  add("SixteenBitsRandom", Pattern::kRandom, [](WriterOptions& o) {
    o.width = 19; o.height = 6; o.precision = 16; o.predictor = 6;
  });
  // With point transform 3, the low three bits of each sample are dropped before coding. The
  // decoder must shift them back in as zeros.
  add("SixteenBitsRgbPointTransform", Pattern::kGradient, [](WriterOptions& o) {
    o.width = 10; o.height = 10; o.components = 3; o.precision = 16; o.predictor = 5; o.point_transform = 3;
  });
  add("TwelveBitsPointTransform", Pattern::kRandom, [](WriterOptions& o) {
    o.width = 15; o.height = 8; o.precision = 12; o.predictor = 4; o.point_transform = 4;
  });
  // A restart after every pixel, so each pixel is predicted from the start value alone.
  add("RestartEverySample", Pattern::kRandom, [](WriterOptions& o) {
    o.width = 6; o.height = 5; o.components = 3; o.predictor = 7; o.restart_interval = 1;
  });
  // An interval of 5 on 13-pixel lines means restarts fall in the middle of lines. The first line
  // after each restart must then be predicted from the left only.
  add("RestartMidLine", Pattern::kGradient, [](WriterOptions& o) {
    o.width = 13; o.height = 9; o.predictor = 4; o.restart_interval = 5;
  });
  add("RestartTwoLinesFillBytes", Pattern::kRandom, [](WriterOptions& o) {
    o.width = 8; o.height = 11; o.components = 3; o.predictor = 6; o.restart_interval = 16; o.fill_bytes = true;
  });
  // Three separate scans with a restart interval of two lines (42 = 2 x 21) in each scan.
  add("ScanPerComponent", Pattern::kGradient, [](WriterOptions& o) {
    o.width = 21; o.height = 4; o.components = 3; o.precision = 12; o.predictor = 5; o.interleaved = false;
    o.restart_interval = 42; o.first_id = 0;
  });
  // Identifiers 253, 254 and 255, the top of the one-byte range.
  add("LargeIdentifiers", Pattern::kRandom, [](WriterOptions& o) {
    o.width = 5; o.height = 5; o.components = 3; o.first_id = 253; o.predictor = 3;
  });
  return cases;
}

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const RoundTrip& rt, std::ostream* os) { *os << rt.name; }

class JpeglRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(JpeglRoundTrip, DecodesExactly) {
  const RoundTrip& rt = GetParam();
  const WriterOptions& o = rt.o;
  // Each predictor gets its own seed, so the 8- and 12-bit cases for the same predictor use the
  // same random sequence but different ones across predictors.
  const std::vector<uint16_t> src = MakeImage(o, rt.pattern, 1234u + unsigned(o.predictor));
  const Written w = WriteLossless(o, src);
  ASSERT_TRUE(IsLosslessJpeg(w.data.data(), w.data.size()));

  JpeglImage img;
  std::string err;
  // Decodes asking for full-precision samples, which the exact comparison below needs.
  ASSERT_EQ(Decode(w.data.data(), w.data.size(), &img, &err, true), JPEGL_OK) << err;
  EXPECT_TRUE(err.empty());
  ASSERT_EQ(img.width, o.width);
  ASSERT_EQ(img.height, o.height);
  ASSERT_EQ(img.components, o.components);
  EXPECT_EQ(img.precision, o.precision);
  ASSERT_EQ(img.samples.size(), src.size());
  ASSERT_EQ(img.pixels.size(), src.size());
  size_t bad_samples = 0, bad_pixels = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    // The expected value has its low point_transform bits cleared. With a point transform of 4,
    // 1234 becomes 1232.
    const uint16_t expect = uint16_t((src[i] >> o.point_transform) << o.point_transform);
    bad_samples += img.samples[i] != expect;
    // The 8-bit pixel is checked against an independent rescale of that same expected value, using
    // the frame precision.
    bad_pixels += img.pixels[i] != Scale(expect, o.precision);
  }
  EXPECT_EQ(bad_samples, 0u);
  EXPECT_EQ(bad_pixels, 0u);

  // Without asking for them, the full-precision samples are not kept.
  JpeglImage plain;
  // A second decode without keep_samples. It must give identical pixels and leave samples empty.
  ASSERT_EQ(Decode(w.data.data(), w.data.size(), &plain), JPEGL_OK);
  EXPECT_TRUE(plain.samples.empty());
  EXPECT_EQ(plain.pixels, img.pixels);
}

// Each round trip becomes one test named after its RoundTrip.name.
INSTANTIATE_TEST_SUITE_P(Streams, JpeglRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

// --- Streams from an independent encoder ----------------------------------

// Binary PGM/PPM (maxval up to 65535, 16-bit samples big-endian).
struct Pnm {
  // bits is the smallest count whose all-ones value reaches maxval: 255 gives 8, 4095 gives 12,
  // 65535 gives 16.
  int width = 0, height = 0, components = 0, bits = 0;
  std::vector<uint16_t> samples;
};

Pnm ReadPnm(const std::string& path) {
  Pnm p;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  unsigned maxval = 0;
  // Reads the text header; the following get() consumes the single whitespace byte before the
  // binary samples.
  f >> magic >> p.width >> p.height >> maxval;
  f.get();
  // Any header read failure or an unknown magic returns an empty Pnm. The test then stops on its
  // empty-samples assertion.
  if (!f || (magic != "P5" && magic != "P6")) return Pnm();
  p.components = magic == "P5" ? 1 : 3;
  while ((1u << p.bits) - 1 < maxval) ++p.bits;
  // Samples are read one byte each, or two bytes big-endian when maxval is above 255. A short file
  // fails the stream check below and also yields an empty Pnm.
  p.samples.resize(size_t(p.width) * size_t(p.height) * size_t(p.components));
  for (uint16_t& v : p.samples) {
    v = uint16_t(f.get());
    if (maxval > 255) v = uint16_t((v << 8) | f.get());
  }
  return f ? p : Pnm();
}

struct Fixture {
  const char* stream;
  const char* source;
  // For example, g12.pgm coded in a 16-bit frame: the samples are compared unchanged, but the
  // pixels are scaled from the 16-bit range.
  int precision;  // of the frame, which may exceed the source's bit depth
  int point_transform;
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.stream; }

class JpeglFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(JpeglFixture, MatchesSource) {
  const Fixture& fx = GetParam();
  // Fixture files are read from the directory named by JPEGL_TEST_DATA.
  const std::string dir = JPEGL_TEST_DATA;
  const Pnm src = ReadPnm(dir + "/" + fx.source);
  ASSERT_FALSE(src.samples.empty()) << fx.source;
  const std::vector<uint8_t> data = ReadFile(dir + "/" + fx.stream);
  ASSERT_FALSE(data.empty()) << fx.stream;
  EXPECT_TRUE(IsLosslessJpeg(data.data(), data.size()));

  JpeglImage img;
  std::string err;
  ASSERT_EQ(Decode(data.data(), data.size(), &img, &err, true), JPEGL_OK) << err;
  ASSERT_EQ(img.width, src.width);
  ASSERT_EQ(img.height, src.height);
  ASSERT_EQ(img.components, src.components);
  ASSERT_EQ(img.precision, fx.precision);
  ASSERT_EQ(img.samples.size(), src.samples.size());
  size_t bad_samples = 0, bad_pixels = 0;
  for (size_t i = 0; i < src.samples.size(); ++i) {
    // The source is reduced by the fixture's point transform the same way the round trips are, so
    // a transform of 3 compares against samples with their low three bits cleared.
    const uint16_t expect = uint16_t((src.samples[i] >> fx.point_transform) << fx.point_transform);
    bad_samples += img.samples[i] != expect;
    bad_pixels += img.pixels[i] != Scale(expect, fx.precision);
  }
  EXPECT_EQ(bad_samples, 0u);
  EXPECT_EQ(bad_pixels, 0u);
}

// Made by data/make_fixtures.py: predictors 1 to 7 at 12 bits, point
// transforms, 12-bit content in 16-bit frames, 8-bit gray, RGB with component
// identifiers from 0, and 16 bits.
INSTANTIATE_TEST_SUITE_P(
    IndependentEncoder, JpeglFixture,
    ::testing::Values(Fixture{"g12_sv1.ljpg", "g12.pgm", 12, 0}, Fixture{"g12_sv2.ljpg", "g12.pgm", 12, 0},
                      Fixture{"g12_sv3.ljpg", "g12.pgm", 12, 0}, Fixture{"g12_sv4.ljpg", "g12.pgm", 12, 0},
                      Fixture{"g12_sv5.ljpg", "g12.pgm", 12, 0}, Fixture{"g12_sv6.ljpg", "g12.pgm", 12, 0},
                      Fixture{"g12_sv7.ljpg", "g12.pgm", 12, 0}, Fixture{"g12_sv4_pt3.ljpg", "g12.pgm", 12, 3},
                      Fixture{"g12_p16_sv1.ljpg", "g12.pgm", 16, 0}, Fixture{"g12_p16_sv6.ljpg", "g12.pgm", 16, 0},
                      Fixture{"g8_sv1.ljpg", "g8.pgm", 8, 0}, Fixture{"g8_sv7_pt2.ljpg", "g8.pgm", 8, 2},
                      Fixture{"rgb8_sv1.ljpg", "rgb8.ppm", 8, 0}, Fixture{"rgb8_sv5.ljpg", "rgb8.ppm", 8, 0},
                      Fixture{"g16_sv1.ljpg", "g16.pgm", 16, 0}),
    [](const ::testing::TestParamInfo<Fixture>& i) {
      // Test names are the stream file names without extension, for example g12_sv4_pt3.
      std::string n = i.param.stream;
      n = n.substr(0, n.find('.'));
      return n;
    });

// At 8 bits the pixels must be the samples themselves. All 256 values appear, one ramp per line.
TEST(Jpegl, EightBitsNeedNoScaling) {
  WriterOptions o;
  o.width = 256;
  o.height = 2;
  o.predictor = 1;
  std::vector<uint16_t> src(512);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t(i % 256);
  const Written w = WriteLossless(o, src);
  JpeglImage img;
  ASSERT_EQ(Decode(w.data.data(), w.data.size(), &img), JPEGL_OK);
  for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(img.pixels[i], src[i]) << i;
}

// Random 8-bit data makes a 0xFF byte in the entropy data likely. The test checks that the writer
// stuffed at least one 0xFF 0x00, so the decoder's unstuffing path is reached.
TEST(Jpegl, RandomDataExercisesByteStuffing) {
  WriterOptions o;
  o.width = 40;
  o.height = 40;
  const Written w = WriteLossless(o, MakeImage(o, Pattern::kRandom, 7));
  bool stuffed = false;
  // Only bytes between entropy_begin and entropy_end are scanned, so marker bytes in the headers
  // cannot count.
  for (size_t i = w.entropy_begin; i + 1 < w.entropy_end; ++i) stuffed |= w.data[i] == 0xFF && w.data[i + 1] == 0;
  EXPECT_TRUE(stuffed);
}

TEST(Jpegl, DifferenceCategorySixteen) {
  // With 16-bit samples a step of half the range is coded as category 16
  // with no extra bits.
  WriterOptions o;
  // A single line: the first sample is predicted as 2^15 = 32768, so sample 0 gives a difference
  // of -32768. That becomes 32768 modulo 2^16, which is category 16.
  o.width = 5;
  o.precision = 16;
  const std::vector<uint16_t> src = {0, 32768, 65535, 0, 32768};
  const Written w = WriteLossless(o, src);
  JpeglImage img;
  ASSERT_EQ(Decode(w.data.data(), w.data.size(), &img, nullptr, true), JPEGL_OK);
  EXPECT_EQ(img.samples, src);
  // 32768 scales to floor(32768 x 255 / 65535 + 0.5) = 128.
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 128, 255, 0, 128}));
}

// --- Colour ---------------------------------------------------------------

TEST(Jpegl, ColourMarkersDecideYcbcr) {
  // Three pixels on one line, each written as a (Y, Cb, Cr) triple.
  WriterOptions o;
  o.width = 3;
  o.components = 3;
  // (Y, Cb, Cr) triples: neutral gray, strong red difference, strong blue one.
  const std::vector<uint16_t> src = {77, 128, 128, 100, 128, 255, 50, 0, 128};
  // Each variant says which markers are written (adobe -1 means no Adobe segment) and whether the
  // decoder should convert from YCbCr. No marker means RGB. JFIF alone means YCbCr. An Adobe
  // transform flag decides on its own: 0 means RGB even with JFIF, and 1 means YCbCr.
  struct Variant {
    bool jfif;
    int adobe;
    bool ycc;
  } variants[] = {{false, -1, false}, {true, -1, true}, {true, 0, false}, {false, 1, true}};
  for (const Variant& v : variants) {
    o.jfif = v.jfif;
    o.adobe_transform = v.adobe;
    const Written w = WriteLossless(o, src);
    JpeglImage img;
    ASSERT_EQ(Decode(w.data.data(), w.data.size(), &img), JPEGL_OK);
    // When no conversion applies, the pixels are the written values unchanged. The neutral triple
    // (77, 128, 128) gives gray 77 in every channel.
    const std::vector<uint8_t> want =
        v.ycc ? std::vector<uint8_t>{77, 77, 77, 255, 9, 100, 50, 94, 0}
              : std::vector<uint8_t>(src.begin(), src.end());
    EXPECT_EQ(img.pixels, want) << "jfif " << v.jfif << " adobe " << v.adobe;
  }
}

// --- Recognition ----------------------------------------------------------

TEST(Jpegl, RecognisesOnlyLosslessFrames) {
  // A JFIF segment follows SOI, so that cutting the stream at 10 bytes ends inside APP0.
  WriterOptions o;
  o.width = 4;
  o.height = 4;
  o.jfif = true;
  Written w = WriteLossless(o, MakeImage(o, Pattern::kRandom, 1));
  EXPECT_TRUE(IsLosslessJpeg(w.data.data(), w.data.size()));
  EXPECT_FALSE(IsLosslessJpeg(w.data.data(), 10));  // cut inside APP0
  EXPECT_FALSE(IsLosslessJpeg(nullptr, 0));

  const std::vector<uint8_t> not_jpeg = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
  EXPECT_FALSE(IsLosslessJpeg(not_jpeg.data(), not_jpeg.size()));

  // Starts after SOI and turns the first SOF3 marker into SOF1. The stream stays otherwise intact,
  // so only the frame type decides the result.
  for (size_t i = 2; i + 1 < w.data.size(); ++i) {
    if (w.data[i] == 0xFF && w.data[i + 1] == 0xC3) {
      w.data[i + 1] = 0xC1;  // extended sequential DCT
      break;
    }
  }
  EXPECT_FALSE(IsLosslessJpeg(w.data.data(), w.data.size()));
  JpeglImage img;
  std::string err;
  // A non-lossless frame is reported as unsupported, and the message names the frame type.
  EXPECT_EQ(Decode(w.data.data(), w.data.size(), &img, &err), JPEGL_ERR_UNSUPPORTED);
  EXPECT_EQ(err, "ERROR : jpegl_decode_mem: not a lossless JPEG (frame type SOF1)");
}

TEST(Jpegl, BaselineSampleIsNotLossless) {
  // The file comes from the directory named by VAZI_CORPUS_DIR. The test is skipped when it cannot
  // be read.
  const std::vector<uint8_t> jpg = ReadFile(std::string(VAZI_CORPUS_DIR) + "/sample.jpg");
  if (jpg.empty()) GTEST_SKIP() << "sample.jpg not available";
  EXPECT_FALSE(IsLosslessJpeg(jpg.data(), jpg.size()));
  JpeglImage img;
  std::string err;
  EXPECT_EQ(Decode(jpg.data(), jpg.size(), &img, &err), JPEGL_ERR_UNSUPPORTED);
  EXPECT_TRUE(IsDecoderMessage(err)) << err;
  EXPECT_TRUE(img.pixels.empty());
}

// --- Damaged streams ------------------------------------------------------

// Offset of the first marker `code` in the stream's headers.
size_t FindMarker(const Written& w, uint8_t code) {
  // Looks only before entropy_begin, so bytes in the entropy data cannot match. Returns 0 together
  // with a recorded failure when the marker is absent.
  for (size_t i = 0; i + 1 < w.entropy_begin; ++i)
    if (w.data[i] == 0xFF && w.data[i + 1] == code) return i;
  ADD_FAILURE() << "marker not found";
  return 0;
}

// Decodes every proper prefix of a 9x7 RGB stream that has a restart every line.
TEST(Jpegl, EveryTruncationFailsCleanly) {
  WriterOptions o;
  o.width = 9;
  o.height = 7;
  o.components = 3;
  o.predictor = 4;
  o.restart_interval = 9;
  const std::vector<uint16_t> src = MakeImage(o, Pattern::kRandom, 3);
  const Written w = WriteLossless(o, src);
  for (size_t n = 0; n < w.data.size(); ++n) {
    const std::vector<uint8_t> cut(w.data.begin(), w.data.begin() + std::ptrdiff_t(n));
    JpeglImage img;
    std::string err;
    const int rc = Decode(cut.data(), cut.size(), &img, &err);
    // Any cut before entropy_end loses coded data and must fail with a decoder message and no
    // pixels. Longer prefixes lack only EOI, or part of it, and must decode fully.
    if (n < w.entropy_end) {
      EXPECT_LT(rc, 0) << "length " << n;
      EXPECT_TRUE(IsDecoderMessage(err)) << "length " << n << ": " << err;
      EXPECT_TRUE(img.pixels.empty());
    } else {
      // Only (part of) EOI is missing: the image is complete.
      ASSERT_EQ(rc, JPEGL_OK) << "length " << n << ": " << err;
      EXPECT_EQ(img.pixels, std::vector<uint8_t>(src.begin(), src.end()));
    }
  }
}

TEST(Jpegl, MarkerInsideEntropyDataEndsTheScan) {
  WriterOptions o;
  o.width = 32;
  o.height = 32;
  const std::vector<uint16_t> src = MakeImage(o, Pattern::kRandom, 5);
  const Written w = WriteLossless(o, src);
  // Cuts in the middle of the entropy data. Stepping past a trailing 0xFF keeps the cut from
  // leaving half of a stuffed pair, which would merge with the appended marker.
  size_t cut = w.entropy_begin + (w.entropy_end - w.entropy_begin) / 2;
  if (w.data[cut - 1] == 0xFF) ++cut;  // keep a stuffed 0xFF00 whole
  std::vector<uint8_t> d(w.data.begin(), w.data.begin() + std::ptrdiff_t(cut));
  // EOI right after the cut ends the scan early. The decoder still returns OK with the undecoded
  // samples left at zero.
  d.push_back(0xFF);
  d.push_back(0xD9);
  JpeglImage img;
  std::string err;
  ASSERT_EQ(Decode(d.data(), d.size(), &img, &err), JPEGL_OK) << err;
  ASSERT_EQ(img.pixels.size(), src.size());
  for (size_t x = 0; x < 32; ++x) EXPECT_EQ(img.pixels[x], src[x]);        // first line decoded
  for (size_t x = 0; x < 32; ++x) EXPECT_EQ(img.pixels[31 * 32 + x], 0);  // last line never reached
}

TEST(Jpegl, BadHeadersAreRefused) {
  WriterOptions o;
  o.width = 6;
  o.height = 5;
  o.components = 3;
  const Written good = WriteLossless(o, MakeImage(o, Pattern::kRandom, 9));
  // Each header offset skips the marker and its two-byte length. In SOF that lands on P, then Y at
  // +1, X at +3, Nf at +5, and three bytes (id, sampling, table) per component from +6.
  const size_t sof = FindMarker(good, 0xC3) + 4;  // at P
  const size_t dht = FindMarker(good, 0xC4) + 4;  // at Tc/Th
  const size_t sos = FindMarker(good, 0xDA) + 4;  // at Ns
  // In SOS, Ns is followed by two bytes per component (three here), so ss is Ss, the predictor. Se
  // and Ah/Al follow at ss + 1 and ss + 2.
  const size_t ss = sos + 1 + 2 * 3;              // predictor

  struct Patch {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    int rc;
  } patches[] = {
      {"precision 1", sof, {1}, JPEGL_ERR_DATA},
      {"precision 17", sof, {17}, JPEGL_ERR_DATA},
      {"height 0", sof + 1, {0, 0}, JPEGL_ERR_UNSUPPORTED},
      {"width 0", sof + 3, {0, 0}, JPEGL_ERR_DATA},
      {"too large", sof + 1, {0xFF, 0xFF, 0xFF, 0xFF}, JPEGL_ERR_TOO_LARGE},
      {"2^28 pixels, data too short", sof + 1, {0x40, 0x00, 0x40, 0x00}, JPEGL_ERR_DATA},
      {"subsampled chroma", sof + 7, {0x22}, JPEGL_ERR_UNSUPPORTED},
      {"duplicate component id", sof + 9, {1}, JPEGL_ERR_DATA},
      // Two 1-bit codes leave no room for three 3-bit ones (table 3, the
      // last one, so that writing past it would be seen).
      {"overfull Huffman table", dht, {0x03, 2, 0}, JPEGL_ERR_DATA},
      {"Huffman table id 4", dht, {0x04}, JPEGL_ERR_DATA},
      {"scan names unknown component", sos + 1, {9}, JPEGL_ERR_DATA},
      {"scan uses undefined table", sos + 2, {0x30}, JPEGL_ERR_DATA},
      {"predictor 0", ss, {0}, JPEGL_ERR_UNSUPPORTED},
      {"predictor 8", ss, {8}, JPEGL_ERR_UNSUPPORTED},
      {"point transform 8", ss + 2, {8}, JPEGL_ERR_DATA},
      {"successive approximation", ss + 2, {0x10}, JPEGL_ERR_DATA},
      {"no SOI", 1, {0xD9}, JPEGL_ERR_DATA},
  };
  // Each patch overwrites bytes in a fresh copy of the good stream. It must get the expected code
  // and a decoder message, and leave img untouched: width 0 and no pixels.
  for (const Patch& p : patches) {
    std::vector<uint8_t> d = good.data;
    for (size_t i = 0; i < p.bytes.size(); ++i) d[p.at + i] = p.bytes[i];
    JpeglImage img;
    std::string err;
    EXPECT_EQ(Decode(d.data(), d.size(), &img, &err), p.rc) << p.what << ": " << err;
    EXPECT_TRUE(IsDecoderMessage(err)) << p.what << ": " << err;
    // The overfull-table case also pins the exact reason. Its patch sets identifier 3, two 1-bit
    // codes and no 2-bit codes, and the three 3-bit codes stay from kCounts.
    if (std::string(p.what) == "overfull Huffman table") {
      EXPECT_EQ(err, "ERROR : jpegl_decode_mem: Huffman table with too many codes of one length");
    }
    EXPECT_EQ(img.width, 0) << p.what;
    EXPECT_TRUE(img.pixels.empty()) << p.what;
  }
}

// Some encoders file lossless tables under class 1 (the AC class); the scan
// refers to them by identifier alone. Class 0 wins when both define one.
TEST(Jpegl, TablesOfEitherClassServeTheScan) {
  // table_class is the Tc of the tables the scans use. decoy adds, before them, a table of the
  // other class under identifier 0 with table 1's category order.
  struct Case {
    const char* what;
    int table_class;
    bool decoy;
    int components;
  } cases[] = {
      {"class 1, gray", 1, false, 1},
      {"class 1, two tables for RGB", 1, false, 3},
      {"class 0 beside a class-1 table of the same identifier", 0, true, 3},
      {"class 1 beside a class-0 table of the same identifier", 1, true, 1},
  };
  for (const Case& c : cases) {
    WriterOptions o;
    o.width = 23;
    o.height = 9;
    o.components = c.components;
    o.predictor = 4;
    o.table_class = c.table_class;
    o.decoy_table = c.decoy;
    const std::vector<uint16_t> src = MakeImage(o, Pattern::kRandom, 17);
    const Written w = WriteLossless(o, src);
    JpeglImage img;
    std::string err;
    const int rc = Decode(w.data.data(), w.data.size(), &img, &err, true);
    // With class-1 tables and a class-0 decoy, the decoder takes the decoy for the first
    // component. It must then either fail or produce samples that differ from the source.
    if (c.table_class == 1 && c.decoy) {
      // The class-0 decoy is taken: the image cannot come out right.
      EXPECT_TRUE(rc != JPEGL_OK || img.samples != src) << c.what;
      continue;
    }
    ASSERT_EQ(rc, JPEGL_OK) << c.what << ": " << err;
    EXPECT_EQ(img.samples, src) << c.what;
  }
}

TEST(Jpegl, MissingComponentScanIsAnError) {
  WriterOptions o;
  o.width = 4;
  o.height = 4;
  o.components = 3;
  // Non-interleaved, so the stream has one scan per component.
  o.interleaved = false;
  const Written w = WriteLossless(o, MakeImage(o, Pattern::kRandom, 2));
  // Drop the third scan: keep everything up to its SOS, then EOI.
  size_t third = 0;
  int seen = 0;
  // The search starts at entropy_begin, past the first SOS, so the second match found is the third
  // scan's SOS. Cutting there and appending EOI leaves component 3 without any scan.
  for (size_t i = w.entropy_begin; i + 1 < w.data.size(); ++i)
    if (w.data[i] == 0xFF && w.data[i + 1] == 0xDA && ++seen == 2) third = i;
  ASSERT_NE(third, 0u);
  std::vector<uint8_t> d(w.data.begin(), w.data.begin() + std::ptrdiff_t(third));
  d.push_back(0xFF);
  d.push_back(0xD9);
  JpeglImage img;
  std::string err;
  // The missing scan is reported by component number, counted from 1.
  EXPECT_EQ(Decode(d.data(), d.size(), &img, &err), JPEGL_ERR_DATA);
  EXPECT_EQ(err, "ERROR : jpegl_decode_mem: component 3 has no scan");
}

// Three thousand rounds, each overwriting one to four random bytes of a valid stream. The damage
// can hit headers, markers or entropy data.
TEST(Jpegl, RandomDamageNeverMisbehaves) {
  WriterOptions o;
  o.width = 12;
  o.height = 9;
  o.components = 3;
  o.predictor = 6;
  o.restart_interval = 24;
  const Written w = WriteLossless(o, MakeImage(o, Pattern::kGradient, 4));
  std::mt19937 rng(99);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> d = w.data;
    const int flips = 1 + int(rng() % 4);
    for (int k = 0; k < flips; ++k) d[rng() % d.size()] = uint8_t(rng());
    JpeglImage img;
    std::string err;
    const int rc = Decode(d.data(), d.size(), &img, &err);
    // Whatever the damage, the result must be consistent. On success the pixel count matches the
    // reported dimensions. On failure there is a decoder message and no pixels.
    if (rc == JPEGL_OK) {
      EXPECT_EQ(img.pixels.size(), size_t(img.width) * size_t(img.height) * size_t(img.components));
    } else {
      EXPECT_TRUE(IsDecoderMessage(err)) << err;
      EXPECT_TRUE(img.pixels.empty());
    }
  }
}

}  // namespace
