// A record's image to pixels: the bytes decide over the label, uncompressed
// data goes by its length, Type-7's two header layouts, pen vectors, and the
// parallel pass giving exactly what the serial one gives.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "imaging_test_support.h"
#include "lossless_writer.h"
#include "record_decode.h"
#include "record_pass.h"
#include "transaction_builder.h"
#include "vector_signature.h"

using namespace imaging_test;

namespace {

// Builds a picture record from raw bytes, a compression label and sizes given as numbers but
// stored as text, and sets IDC to "1", which is why the expected messages for these records read
// "(IDC 1)".
std::unique_ptr<NistRecord> RecordWith(int type, std::string bytes, const char* compression, int hll, int vll) {
  auto rec = ImageRecord(type, std::move(bytes), compression, std::to_string(hll), std::to_string(vll));
  rec->IDC = "1";
  return rec;
}

// Each call gets a fresh RecordDecodeState, so nothing learned from one record (such as the WSQ
// table the Pass tests rely on) reaches the next; the index is what appears as "#n" in the message
// texts.
PixelDecodeResult Decode(const NistRecord& record, int index = 0) {
  RecordDecodeState state;
  return DecodeRecordPixels(record, index, state);
}

// Keeps the texts of one kind in their original order, so a test can compare the whole list of
// notices or errors at once.
std::vector<std::string> Texts(const PixelDecodeResult& r, NistMessage::Kind kind) {
  std::vector<std::string> texts;
  for (const NistMessage& m : r.messages)
    if (m.kind == kind) texts.push_back(m.text);
  return texts;
}

// Turns the samples into a string so they can be compared byte for byte with a record's
// ImageBytes().
std::string Bytes(const DecodedPixels& px) { return std::string(px.data.begin(), px.data.end()); }

// Row-major lookup with one sample per pixel, so it is meant for single-channel results; for
// example (4, 0) in a 12-wide picture is sample 4, and (1, 1) is sample 13.
int At(const DecodedPixels& px, int x, int y) { return px.data[static_cast<size_t>(y) * px.width + x]; }

// What a whole pass gives, record by record, in delivery order.
struct Outcome {
  int type;
  int index;
  PixelDecodeResult result;
};

// Decodes a transaction's pictures through RunRecordPass and collects them in the order the
// delivery callback fires. decoded is sized before the pass, so each decode callback writes only
// its own slot i, whichever worker runs it, and no reallocation happens. The delivery callback
// then moves slot i out, so record i must be decoded before it is delivered.
std::vector<Outcome> RunPass(const NistTransaction& tx, int workers) {
  const std::vector<PassRecord> records = PictureRecordsOf(tx);
  std::vector<PixelDecodeResult> decoded(records.size());
  std::vector<Outcome> delivered;
  RunRecordPass(
      records, workers,
      [&](size_t i, RecordDecodeState& state) {
        decoded[i] = DecodeRecordPixels(*records[i].record, records[i].index, state);
      },
      [&](size_t i) { delivered.push_back({records[i].record->recordType, records[i].index, std::move(decoded[i])}); });
  return delivered;
}

// Compares two runs field by field, messages included, so the parallel pass must match the serial
// one in every text and not only in pixels.
void ExpectSameOutcomes(const std::vector<Outcome>& a, const std::vector<Outcome>& b, const std::string& what) {
  // If the counts differ, the element-wise loop would index past the shorter run, so the helper
  // stops here.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(what + " type " + std::to_string(a[i].type) + " #" + std::to_string(a[i].index));
    EXPECT_EQ(a[i].type, b[i].type);
    EXPECT_EQ(a[i].index, b[i].index);
    const PixelDecodeResult &x = a[i].result, &y = b[i].result;
    EXPECT_EQ(x.pixels.width, y.pixels.width);
    EXPECT_EQ(x.pixels.height, y.pixels.height);
    EXPECT_EQ(x.pixels.channels, y.pixels.channels);
    // EXPECT_TRUE on == keeps a failure from printing both whole rasters, which EXPECT_EQ would
    // do.
    EXPECT_TRUE(x.pixels.data == y.pixels.data);
    EXPECT_EQ(x.decodedAs, y.decodedAs);
    EXPECT_EQ(x.content, y.content);
    EXPECT_EQ(x.ppi, y.ppi);
    // The sizes must agree before the loop indexes both message lists by k.
    ASSERT_EQ(x.messages.size(), y.messages.size());
    for (size_t k = 0; k < x.messages.size(); ++k) {
      EXPECT_EQ(x.messages[k].kind, y.messages[k].kind);
      EXPECT_EQ(x.messages[k].text, y.messages[k].text);
    }
  }
}

// A 33-byte Type-7 header as the engine reads it.
std::string Type7Long(uint8_t idc, uint16_t hll, uint16_t vll, uint8_t gca, const std::string& image) {
  // The 4-byte big-endian length counts the whole record, header and image; the fields below add
  // up to 4 + 1 + 1 + 1 + 10 + 11 + 2 + 2 + 1 = 33.
  std::string out = tb::BigEndian(33 + image.size(), 4);
  out += static_cast<char>(idc);
  out += '\x01';                 // IMT
  out += '\x00';                 // IMD
  out += std::string(10, '\0');  // PCN
  out += std::string(11, '\0');  // IMR
  // HLL and VLL are 16-bit big-endian at bytes 28 to 31, and the GCA byte ends the header at byte
  // 32.
  out += tb::BigEndian(hll, 2) + tb::BigEndian(vll, 2);
  out += static_cast<char>(gca);
  return out + image;
}

std::string Vectors(const std::vector<PenVector>& vectors) {
  std::string out;
  // Each vector takes five bytes: x and y as 16-bit big-endian values, then one pressure byte;
  // {20, 0, 100} becomes 00 14 00 00 64 in hex.
  for (const PenVector& v : vectors) out += tb::BigEndian(v.x, 2) + tb::BigEndian(v.y, 2) + static_cast<char>(v.pressure);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Samples whose label and data disagree

TEST(Samples, TiffFilesUnderTheUncompressedLabel) {
  NistTransaction tx = ReadTransaction(ReadFile(CorpusPath("type_5_wvu.an2")));
  const RecordList& list = tx.Type(5)->list;
  // The sample holds 14 Type-5 records, all labelled binary but holding TIFF data.
  ASSERT_EQ(list.size(), 14u);
  for (size_t i = 0; i < list.size(); ++i) {
    // The loop position is passed as the index, so each notice names record "#i".
    const PixelDecodeResult r = Decode(*list[i], static_cast<int>(i));
    SCOPED_TRACE(i);
    EXPECT_EQ(r.content, ImageContent::kTiff);
    EXPECT_EQ(r.labelCode, kImageBinary);
    ASSERT_EQ(r.pixels.channels, 1);
    // The decoded TIFF must be as large as the record's HLL and VLL say; the default of 0 makes an
    // unparsable field fail the check.
    EXPECT_EQ(r.pixels.width, NistTextToIntDef(list[i]->HLL, 0));
    EXPECT_EQ(r.pixels.height, NistTextToIntDef(list[i]->VLL, 0));
    // A fingerprint: black ridges on white, not noise or a black box.
    size_t black = 0;
    for (unsigned char v : r.pixels.data) black += v == 0;
    const double share = static_cast<double>(black) / static_cast<double>(r.pixels.data.size());
    EXPECT_GT(share, 0.02);
    EXPECT_LT(share, 0.6);
    // There is exactly one notice, the label-against-data one, and no error, so a label mismatch
    // is reported but not treated as a failure.
    ASSERT_EQ(Texts(r, NistMessage::kNotice).size(), 1u);
    EXPECT_TRUE(Texts(r, NistMessage::kError).empty());
  }
  // Record #3 is the one with IDC 4, as the text shows; the whole notice is pinned here, including
  // the Group 3 compression found in the TIFF.
  EXPECT_EQ(Texts(Decode(*list[3], 3), NistMessage::kNotice)[0],
            "Type-5 record #3 (IDC 4): labelled uncompressed binary, the data is a TIFF (CCITT G3) image; shown from "
            "its data");
}

TEST(Samples, UncompressedDataByItsLength) {
  // A 256 x 64 signature of one byte per pixel under the binary label.
  NistTransaction sign = ReadTransaction(ReadFile(CorpusPath("sign_raw.an2")));
  // at(0) throws instead of reading past an empty list if the sample lacks a Type-8 record.
  const NistRecord& signature = *sign.Type(8)->list.at(0);
  PixelDecodeResult r = Decode(signature);
  ASSERT_EQ(r.pixels.channels, 1);
  EXPECT_EQ(r.pixels.width, 256);
  EXPECT_EQ(r.pixels.height, 64);
  // The raw gray bytes come out unchanged: 256 x 64 = 16384 bytes, one per pixel.
  EXPECT_EQ(Bytes(r.pixels), std::string(signature.ImageBytes()));
  // Gray8 is chosen because the length equals width times height exactly.
  EXPECT_EQ(r.rawLayout, RawLayout::kGray8);
  EXPECT_EQ(Texts(r, NistMessage::kNotice),
            std::vector<std::string>{"Type-8 record #0 (IDC 0): labelled uncompressed binary, the data is uncompressed "
                                     "8-bit gray (256 x 64); shown from its data"});

  // A colour iris: CGA NONE with 24 bits per pixel.
  NistTransaction iris = ReadTransaction(ReadFile(CorpusPath("valid1.10.an2")));
  const NistRecord& eye = *iris.Type(17)->list.at(0);
  r = Decode(eye);
  ASSERT_EQ(r.pixels.channels, 3);
  EXPECT_EQ(r.pixels.width, 201);
  EXPECT_EQ(Bytes(r.pixels), std::string(eye.ImageBytes()));
  // There is no message, because the CGA NONE label and the 3-byte-per-pixel data agree.
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.ppi, 72);  // SLC 1, HPS 72

  // Binary, 800 x 800 by its label; 262144 bytes fit no layout: shown as
  // labelled, and said so.
  NistTransaction odd = ReadTransaction(ReadFile(CorpusPath("valid1.2.an2")));
  // At 1 bit a pixel, 800 x 800 is 640000 bits, or 80000 bytes; as 8-bit gray it would be 640000
  // bytes, so 262144 bytes fits neither.
  r = Decode(*odd.Type(6)->list.at(0));
  EXPECT_EQ(r.pixels.width, 800);
  // decodedAs stays the label's code when no layout fits the data.
  EXPECT_EQ(r.decodedAs, kImageBinary);
  EXPECT_EQ(Texts(r, NistMessage::kNotice),
            std::vector<std::string>{"Type-6 record #0 (IDC 2): labelled uncompressed binary 800 x 800, which needs "
                                     "80000 bytes; the record holds 262144; shown as labelled"});
}

TEST(Samples, Type7LaidOutLikeType4) {
  NistTransaction tx = ReadTransaction(ReadFile(CorpusPath("valid1.9.an2")));
  const NistRecord& rec = *tx.Type(7)->list.at(0);
  const PixelDecodeResult r = Decode(rec);
  // type4Layout reports that the 18-byte Type-4 reading won over the 33-byte Type-7 one.
  EXPECT_TRUE(r.type4Layout);
  EXPECT_EQ(r.content, ImageContent::kWsq);
  EXPECT_EQ(r.pixels.width, 2000);
  EXPECT_EQ(r.pixels.height, 2000);
  EXPECT_EQ(Texts(r, NistMessage::kNotice),
            std::vector<std::string>{"Type-7 record #0 (IDC 2): the header is laid out like a Type-4 record (18 bytes: "
                                     "HLL 2000, VLL 2000, GCA 1); shown from that reading"});
  EXPECT_TRUE(Texts(r, NistMessage::kError).empty());
  // The very stream that starts at byte 18 of the record.
  ImageInput wsq;
  wsq.recordType = 4;
  wsq.labelCode = kImageWsq;
  wsq.data = reinterpret_cast<const unsigned char*>(rec.RecordBytes().data()) + 18;
  wsq.length = rec.RecordBytes().size() - 18;
  RecordDecodeState state;
  EXPECT_TRUE(DecodeImagePixels(wsq, state).pixels.data == r.pixels.data);
  // The grid keeps the reading of the record's own layout.
  EXPECT_EQ(rec.GCA, "247");
}

TEST(Samples, VectorSignature) {
  NistTransaction tx = ReadTransaction(ReadFile(CorpusPath("sign_vec.an2")));
  const PixelDecodeResult r = Decode(*tx.Type(8)->list.at(0));
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.decodedAs, kImageVectorSignature);
  EXPECT_EQ(r.ppi, 500);
  // Pen-down points at 0, 2560 and 4112 thousandths of an inch on the
  // diagonal, then the end marker: 0 to 2056 pixels plus a pixel of margin.
  ASSERT_EQ(r.pixels.width, 2059);
  ASSERT_EQ(r.pixels.height, 2059);
  // Each p on the diagonal is stroke pixel p - 1 shifted by the margin: 1 is the first point, 1281
  // is the point at 2560 (1280 + 1), and 2057 is the last point.
  for (int p : {1, 700, 1281, 1800, 2057}) EXPECT_EQ(At(r.pixels, p, p), 0) << p;
  // Points well off the diagonal stay white.
  EXPECT_EQ(At(r.pixels, 1000, 10), 255);
  EXPECT_EQ(At(r.pixels, 10, 1000), 255);
}

// ---------------------------------------------------------------------------
// Fixtures: what the label says against what the data is

TEST(BytesDecide, SignatureWinsOverTheLabel) {
  // A fixed seed keeps the 21 x 9 bit pattern, and so any failing pixel, the same on every run.
  std::mt19937 rng(3);
  Bits rows(9, std::vector<int>(21));
  for (auto& row : rows)
    for (int& v : row) v = static_cast<int>(rng() & 1);
  const std::string tiff = BilevelTiff(rows, COMPRESSION_CCITTFAX4);
  const std::string wsq = ReadFile(CorpusPath("img.wsq"));

  // A Group 4 TIFF in a Type-4 record labelled uncompressed.
  NistTransaction a = ReadTransaction(tb::Type1({{4, "1"}}) + tb::Fingerprint(4, 1, tiff, 21, 9, 0));
  PixelDecodeResult r = Decode(*a.Type(4)->list.at(0));
  ASSERT_EQ(r.content, ImageContent::kTiff);
  ASSERT_EQ(r.pixels.width, 21);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_EQ(At(r.pixels, x, y), rows[y][x] ? 0 : 255) << x << "," << y;
  EXPECT_EQ(Texts(r, NistMessage::kNotice),
            std::vector<std::string>{"Type-4 record #0 (IDC 1): labelled uncompressed, the data is a TIFF (CCITT G4) "
                                     "image; shown from its data"});

  // A WSQ stream labelled JPEG: the same picture as under its own label.
  auto jpegLabel = RecordWith(4, wsq, "2", 0, 0);
  auto wsqLabel = RecordWith(4, wsq, "1", 0, 0);
  r = Decode(*jpegLabel);
  const PixelDecodeResult own = Decode(*wsqLabel);
  EXPECT_EQ(r.content, ImageContent::kWsq);
  EXPECT_EQ(r.pixels.width, 256);
  // The mislabelled stream must decode to exactly the pixels of the correctly labelled one.
  EXPECT_TRUE(r.pixels.data == own.pixels.data);
  EXPECT_EQ(Texts(r, NistMessage::kNotice),
            std::vector<std::string>{
                "Type-4 record #0 (IDC 1): labelled JPEG, the data is a WSQ image; shown from its data"});
  // When label and data agree, nothing is reported.
  EXPECT_TRUE(own.messages.empty());
}

TEST(BytesDecide, LosslessJpegWithClassOneTables) {
  // A 19 x 7 three-component lossless stream with predictor 1 and class-one tables, built in
  // memory for the test.
  jpegl_test::WriterOptions o;
  o.width = 19;
  o.height = 7;
  o.components = 3;
  o.predictor = 1;
  o.table_class = 1;
  std::vector<uint16_t> src(static_cast<size_t>(o.width * o.height * 3));
  // The values (i * 37) & 0xFF stay in 0 to 255, so the decoded samples, widened to uint16_t, can
  // equal the source exactly.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>((i * 37) & 0xFF);
  const jpegl_test::Written w = jpegl_test::WriteLossless(o, src);
  auto rec = RecordWith(14, std::string(w.data.begin(), w.data.end()), "JPEGL", 19, 7);
  const PixelDecodeResult r = Decode(*rec);
  ASSERT_EQ(r.content, ImageContent::kJpegLossless);
  ASSERT_EQ(r.pixels.channels, 3);
  // The stream is lossless, so every sample must come back unchanged.
  EXPECT_EQ(std::vector<uint16_t>(r.pixels.data.begin(), r.pixels.data.end()), src);
  EXPECT_TRUE(r.messages.empty());
}

TEST(BytesDecide, NoSignatureGoesByLabelThenLength) {
  struct Case {
    const char* what;
    int type;
    std::string bytes;
    const char* label;
    int w, h;
    RawLayout layout;  // kNone: no picture
    const char* message;  // notice (with a picture) or error
  };
  // 3 bytes x 4 x 2 = 24 bytes, which is exactly an RGB picture of 4 x 2.
  const std::string rgb(3 * 4 * 2, '\x40');
  // At 1 bit a pixel, 12 x 2 needs two bytes a row (12 bits rounded up to 16), so four bytes in
  // all.
  const std::string bits = "\xF0\x0F\xAA\x55";
  const Case cases[] = {
      {"RGB under a JPEG label", 14, rgb, "JPEGB", 4, 2, RawLayout::kRgb24,
       "Type-14 record #0 (IDC 1): labelled JPEG, the data is uncompressed RGB (4 x 2); shown from its data"},
      {"packed bits under a Group 4 label", 8, bits, "1", 12, 2, RawLayout::kBits1,
       "Type-8 record #0 (IDC 1): labelled Group 4, the data is uncompressed 1-bit binary (12 x 2); shown from its "
       "data"},
      {"gray under the RGB colour space", 10, std::string(6, '\x10'), "NONE", 3, 2, RawLayout::kGray8, nullptr},
      {"gray of the stated size", 3, std::string(6, '\x10'), "0", 3, 2, RawLayout::kGray8, nullptr},
      {"WSQ label, no WSQ data", 4, std::string(50, '\x11'), "1", 3, 2, RawLayout::kNone,
       "Error: Type-4 record WSQ image data could not be decoded: the data does not start like WSQ data.\n"
       "Unable to show the image"},
      {"WSQ signature, broken stream", 4, std::string("\xFF\xA0\xFF\xA8\x00\x02", 6) + std::string(40, '\x77'), "1",
       3, 2, RawLayout::kNone, "Error: Type-4 record WSQ image data could not be decoded: "},
      {"unknown label", 4, std::string(6, '\x10'), "9", 3, 2, RawLayout::kNone,
       "Error: Type-4 record Unknown image data compression algorithm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rec = RecordWith(c.type, c.bytes, c.label, c.w, c.h);
    // Only the Type-10 case gets a field grid, with field 12 set to "RGB", so the colour space
    // says three channels while the 6 bytes fit 3 x 2 gray.
    if (c.type == 10) rec->fieldGrid = FieldGrid(999, nullptr), rec->fieldGrid.SetValue(12, "RGB");
    const PixelDecodeResult r = Decode(*rec);
    EXPECT_EQ(r.rawLayout, c.layout);
    // Failure cases must give no pixels and exactly one error, and that error is checked by its
    // prefix only.
    if (c.layout == RawLayout::kNone) {
      EXPECT_TRUE(r.pixels.empty());
      ASSERT_EQ(Texts(r, NistMessage::kError).size(), 1u);
      // rfind(prefix, 0) can only match at position 0, so this is a starts-with test; in the
      // broken-stream case, the decoder's own reason after the colon is left unchecked.
      EXPECT_EQ(Texts(r, NistMessage::kError)[0].rfind(c.message, 0), 0u) << Texts(r, NistMessage::kError)[0];
      continue;
    }
    ASSERT_FALSE(r.pixels.empty());
    EXPECT_EQ(r.pixels.width, c.w);
    // RGB cases give three channels; gray and 1-bit cases give one.
    EXPECT_EQ(r.pixels.channels, c.layout == RawLayout::kRgb24 ? 3 : 1);
    // A null message means the notice list is not checked for that case.
    if (c.message) {
      EXPECT_EQ(Texts(r, NistMessage::kNotice), std::vector<std::string>{c.message});
    }
    if (c.layout == RawLayout::kBits1) {
      // Rows of two bytes; a set bit is white.
      EXPECT_EQ(At(r.pixels, 0, 0), 255);
      EXPECT_EQ(At(r.pixels, 4, 0), 0);
      EXPECT_EQ(At(r.pixels, 11, 0), 0);
      EXPECT_EQ(At(r.pixels, 0, 1), 255);
      EXPECT_EQ(At(r.pixels, 1, 1), 0);
    }
  }
}

TEST(Type7, EachHeaderLayout) {
  // 6 x 4 = 24 gray bytes valued 100 to 123, so a byte-for-byte match shows that no header bytes
  // slipped into the picture.
  std::string gray(6 * 4, '\0');
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<char>(100 + i);
  const std::string wsq = ReadFile(CorpusPath("img.wsq"));
  struct Case {
    const char* what;
    std::string record;
    bool type4Layout;
    int width;  // 0: no picture
  };
  const Case cases[] = {
      {"its own layout, uncompressed", Type7Long(1, 6, 4, 0, gray), false, 6},
      {"its own layout, WSQ", Type7Long(1, 256, 256, 1, wsq), false, 256},
      {"Type-4 layout, uncompressed", tb::Fingerprint(7, 1, gray, 6, 4, 0), true, 6},
      {"Type-4 layout, WSQ", tb::Fingerprint(7, 1, wsq, 256, 256, 1), true, 256},
      // GCA 9 in the 18-byte reading: not a known code, nothing to show.
      {"neither", tb::Fingerprint(7, 1, gray, 6, 4, 9), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A Type-1 record listing one Type-7 record with IDC 1, followed by the record under test.
    NistTransaction tx = ReadTransaction(tb::Type1({{7, "1"}}) + c.record);
    ASSERT_EQ(tx.Type(7)->list.size(), 1u);
    const PixelDecodeResult r = Decode(*tx.Type(7)->list[0]);
    EXPECT_EQ(r.type4Layout, c.type4Layout);
    EXPECT_EQ(r.pixels.width, c.width);
    // Uncompressed cases must pass their bytes through unchanged.
    if (c.width == 6) {
      EXPECT_EQ(Bytes(r.pixels), gray);
    }
    // The Type-4 reading is reported by exactly one notice, the record's own layout gives no
    // message, and a record that fits neither layout gives one error.
    if (c.type4Layout) {
      ASSERT_EQ(r.messages.size(), 1u);
      EXPECT_EQ(r.messages[0].kind, NistMessage::kNotice);
    } else if (c.width) {
      EXPECT_TRUE(r.messages.empty());
    } else {
      ASSERT_EQ(Texts(r, NistMessage::kError).size(), 1u);
    }
  }
}

// ---------------------------------------------------------------------------
// Pen vectors

TEST(PenVectors, PenUpBreaksTheLineAndTheEndMarkerEndsTheList) {
  // The vector after the end marker would stretch the picture to about 1000 pixels (2000 units at
  // two a pixel) if it were read, so the sizes below also show that the list stops at the marker.
  const std::string data = Vectors({{0, 0, 100},
                                    {20, 0, 100},
                                    {20, 20, 0},  // pen up: moves, draws nothing
                                    {40, 40, 100},
                                    {40, 60, 100},
                                    {99, 99, 255},  // end of the list
                                    {2000, 2000, 100}});
  auto rec = RecordWith(8, data, "2", 0, 0);
  const PixelDecodeResult r = Decode(*rec);
  ASSERT_TRUE(r.messages.empty());
  // Pixels 0..20 by 0..30 (two units a pixel) and a pixel of margin.
  ASSERT_EQ(r.pixels.width, 23);
  ASSERT_EQ(r.pixels.height, 33);
  // The first stroke runs along y 0 from unit 0 to unit 20, which is pixels 0 to 10; pixel 5 lies
  // on it.
  EXPECT_EQ(At(r.pixels, 1 + 5, 1), 0);       // first stroke
  // The second stroke runs down x 40 from y 40 to y 60, which is pixel column 20, rows 20 to 30.
  EXPECT_EQ(At(r.pixels, 1 + 20, 1 + 25), 0);  // second stroke
  EXPECT_EQ(At(r.pixels, 1 + 15, 1 + 5), 255);  // no line across the pen-up
  EXPECT_EQ(At(r.pixels, 1 + 10, 1 + 10), 255);  // the pen-up point itself
  // Strokes are drawn in pure black on white, with no gray in between.
  for (unsigned char v : r.pixels.data) ASSERT_TRUE(v == 0 || v == 255);

  // A lone pen-down point is a dot, three pixels wide at full pressure.
  const PixelDecodeResult dot = Decode(*RecordWith(5, Vectors({{10, 10, 254}}), "2", 0, 0));
  // The picture is 3 wide, the single point plus its margin, and every sample is black, so the dot
  // covers the margin too.
  ASSERT_EQ(dot.pixels.width, 3);
  for (unsigned char v : dot.pixels.data) EXPECT_EQ(v, 0);
}

TEST(PenVectors, HostileListsAreRefused) {
  std::string many;
  // One vector more than kMaxPenVectors, the smallest list that must be refused.
  for (size_t i = 0; i <= kMaxPenVectors; ++i) many += Vectors({{0, 0, 1}});
  std::string zigzag;
  // 20000 pen-down vectors alternate between x 0 and x 60000 units, so the strokes add up to about
  // 20000 x 60000 units of line; the expected reason is stroke length, not picture size.
  for (int i = 0; i < 20000; ++i) zigzag += Vectors({{static_cast<uint16_t>(i % 2 ? 60000 : 0), 0, 1}});
  struct Case {
    const char* what;
    std::string data;
    const char* reason;
  };
  const Case cases[] = {
      {"huge coordinates", Vectors({{0, 0, 1}, {65535, 65535, 1}}), "picture of 32770 x 32770 pixels is too large"},
      {"too many vectors", many, "more than 1048576 vectors"},
      {"strokes too long", zigzag, "the strokes are too long to draw"},
      {"pen never down", Vectors({{5, 5, 0}, {9, 9, 0}}), "no pen-down vector"},
      {"only the end marker", Vectors({{5, 5, 255}}), "no pen-down vector"},
      {"less than one vector", "\x01\x02", "no pen-down vector"},
  };
  for (const Case& c : cases) {
    const PixelDecodeResult r = Decode(*RecordWith(8, c.data, "2", 0, 0));
    EXPECT_TRUE(r.pixels.empty()) << c.what;
    // Every refusal gives no pixels and exactly one error, made of a fixed prefix, the reason and
    // a fixed ending.
    EXPECT_EQ(Texts(r, NistMessage::kError),
              std::vector<std::string>{std::string("Error: Type-8 record vector signature could not be drawn: ") +
                                       c.reason + ".\nUnable to show the image"})
        << c.what;
  }
}

// ---------------------------------------------------------------------------
// The pass: parallel gives what serial gives

// A WSQ stream without its own quantization table takes the one of the WSQ
// stream before it in the pass, in parallel as in serial.
TEST(Pass, WsqStreamsWithoutTheirOwnTable) {
  const std::string a = ReadFile(CorpusPath("img.wsq"));
  const std::string c = ReadFile(CorpusPath("sample.wsq"));
  auto withoutTable = [](std::string s) {
    // Drops the first segment that starts with this marker: the marker's two bytes plus the 16-bit
    // big-endian length read right after it.
    const size_t at = s.find("\xFF\xA5");
    EXPECT_NE(at, std::string::npos);
    const size_t len = (static_cast<unsigned char>(s[at + 2]) << 8) | static_cast<unsigned char>(s[at + 3]);
    s.erase(at, 2 + len);
    return s;
  };
  const std::string b = withoutTable(a);
  // The helper must report a table in a and none in b, or the record order below would test
  // nothing.
  ASSERT_TRUE(WsqStreamHasOwnTable(reinterpret_cast<const unsigned char*>(a.data()), a.size()));
  ASSERT_FALSE(WsqStreamHasOwnTable(reinterpret_cast<const unsigned char*>(b.data()), b.size()));
  // A stream that has a table but loses its way before reaching it: its
  // filter table claims more coefficients than its segment holds.
  std::string lost = a;
  const size_t dtt = lost.find("\xFF\xA4");
  ASSERT_NE(dtt, std::string::npos);
  lost[dtt + 4] = '\x7F';

  const std::string transaction = tb::Type1({{4, "1"}, {4, "2"}, {4, "3"}, {4, "4"}, {4, "5"}, {4, "6"}, {4, "7"}}) +
                                  tb::Fingerprint(4, 1, b, 256, 256, 1) +     // nothing before it: fails
                                  tb::Fingerprint(4, 2, a, 256, 256, 1) +     //
                                  tb::Fingerprint(4, 3, b, 256, 256, 1) +     // a's table
                                  tb::Fingerprint(4, 4, c, 545, 622, 1) +     //
                                  tb::Fingerprint(4, 5, lost, 256, 256, 1) +  //
                                  tb::Fingerprint(4, 6, b, 256, 256, 1) +     // c's table, unless lost set one
                                  tb::Fingerprint(4, 7, a, 256, 256, 1);
  const NistTransaction tx = ReadTransaction(transaction);
  // One worker gives the serial reference that the parallel runs are measured against.
  const std::vector<Outcome> serial = RunPass(tx, 1);
  ASSERT_EQ(serial.size(), 7u);
  // Record 1 has no earlier table, so it gives a message instead of pixels.
  EXPECT_TRUE(serial[0].result.pixels.empty());
  EXPECT_FALSE(serial[0].result.messages.empty());
  ASSERT_FALSE(serial[2].result.pixels.empty());
  // Record 3 borrows a's table from record 2 and so matches record 2's pixels exactly.
  EXPECT_TRUE(serial[2].result.pixels.data == serial[1].result.pixels.data);
  // Record 7 is a itself. Record 6 is not checked against a picture, since its table depends on
  // what record 5 did; only parallel-equals-serial is asserted for it.
  EXPECT_TRUE(serial[6].result.pixels.data == serial[1].result.pixels.data);
  // Seven workers means one per record.
  for (int workers : {2, 3, 7}) ExpectSameOutcomes(serial, RunPass(tx, workers), std::to_string(workers) + " workers");
}

TEST(Pass, ParallelEqualsSerialOnEverySample) {
  const char* const files[] = {"type4-slaps.an2k", "type_3_wvu.an2", "type_5_wvu.an2", "type_6_wvu.an2",
                               "type9-15.an2k",    "valid1.2.an2",   "valid1.9.an2",   "valid1.11.an2",
                               "valid1.16.an2",    "valid1.10.an2",  "sign_raw.an2",   "sign_vec.an2",
                               "type3.an2k",       "valid1.8.an2",   "valid1.14.an2",  "face_jpb_DOM_GMT_DCS.an2"};
  for (const char* file : files) {
    const NistTransaction tx = ReadTransaction(ReadFile(CorpusPath(file)));
    const std::vector<Outcome> serial = RunPass(tx, 1);
    // Every listed sample must hold at least one picture record, or the comparison would pass with
    // nothing compared.
    EXPECT_FALSE(serial.empty()) << file;
    ExpectSameOutcomes(serial, RunPass(tx, 3), file);
  }
}

// Reads and passes on several threads at once, each its own transaction.
TEST(Pass, ReadsAndDecodesOnSeveralThreadsAtOnce) {
  const char* const files[] = {"type4-slaps.an2k", "type_6_wvu.an2", "valid1.9.an2", "type_5_wvu.an2"};
  std::vector<std::vector<Outcome>> reference;
  // The references are built serially on this thread before any other thread starts.
  for (const char* file : files) reference.push_back(RunPass(ReadTransaction(ReadFile(CorpusPath(file))), 1));
  std::vector<std::vector<Outcome>> got(std::size(files));
  std::vector<std::thread> threads;
  for (size_t k = 0; k < std::size(files); ++k)
    threads.emplace_back([&, k] { got[k] = RunPass(ReadTransaction(ReadFile(CorpusPath(files[k]))), 2); });
  // All threads are joined before got is read.
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < std::size(files); ++k) ExpectSameOutcomes(reference[k], got[k], files[k]);
}

TEST(Pass, ResultsComeInRecordOrderWhateverFinishesFirst) {
  const NistTransaction tx = ReadTransaction(ReadFile(CorpusPath("type_5_wvu.an2")));
  const std::vector<PassRecord> records = PictureRecordsOf(tx);
  ASSERT_EQ(records.size(), 14u);
  // These are atomic because the decode callback runs on worker threads; most keeps the highest
  // number of decodes seen running at once.
  std::atomic<int> started{0}, running{0}, most{0};
  std::vector<size_t> order;
  RunRecordPass(
      records, 4,
      [&](size_t i, RecordDecodeState&) {
        ++started;
        const int now = ++running;
        // Raises most to now only while now is larger; a failed compare_exchange_weak reloads
        // seen, so a higher value stored by another thread ends the loop.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Early records take longest.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(3 * (14 - i))));
        --running;
      },
      [&](size_t i) { order.push_back(i); });
  EXPECT_EQ(started.load(), 14);
  // At least two decodes overlapped, and never more than the four workers.
  EXPECT_GE(most.load(), 2);  // the workers did decode side by side
  EXPECT_LE(most.load(), 4);
  // Delivery still runs 0, 1, ..., 13 whatever order the decodes finished in.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  ASSERT_EQ(order.size(), 14u);
}
