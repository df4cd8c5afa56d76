// The sample transactions: saved unchanged byte for byte; every record
// rewritten by an edit reads back as edited while the others keep their bytes.
#include <gtest/gtest.h>

#include "writer_test_support.h"

namespace {

using namespace writer_test;

// The samples every parameterised test below runs on, read from the corpus directory; a file that
// is missing or empty makes its tests skip rather than fail.
const char* const kTraditional[] = {
    "type3.an2k",     "type4-slaps.an2k", "type9.an2k",     "type9-13.an2k",   "type9-15.an2k",
    "type9-efs.an2k", "type_3_wvu.an2",   "type_5_wvu.an2", "type_6_wvu.an2",  "sign_raw.an2",
    "sign_vec.an2",   "face_jpb_DOM_GMT_DCS.an2", "valid1.1.an2", "valid1.2.an2", "valid1.3.an2",
    "valid1.4.an2",   "valid1.5.an2",     "valid1.6.an2",   "valid1.7.an2",    "valid1.8.an2",
    "valid1.9.an2",   "valid1.10.an2",    "valid1.11.an2",  "valid1.13.an2",   "valid1.14.an2",
    "valid1.15.an2",  "valid1.16.an2"};

class WriterCorpus : public ::testing::TestWithParam<const char*> {
 protected:
  // The transaction is parsed from the very bytes kept in bytes, so a save can be compared against
  // the input exactly.
  void SetUp() override {
    bytes = Slurp(GetParam());
    if (bytes.empty()) GTEST_SKIP() << "sample missing: " << GetParam();
    tx = ReadBytes(bytes);
  }
  std::string bytes;
  NistTransaction tx;
};

// A partial read would leave records out, so an unchanged save could not be expected to equal the
// whole file.
TEST_P(WriterCorpus, SavesUnchangedByteForByte) {
  ASSERT_FALSE(tx.partial);
  std::string reason;
  const auto saved = NistBytesToSave(tx, NistLimits{}, reason);
  ASSERT_TRUE(saved) << reason;
  EXPECT_EQ(*saved, bytes);
}

// One edit per record: a user-defined field on tagged records, the impression
// type or signature type on binary ones. Everything else keeps its bytes.
TEST_P(WriterCorpus, EveryRecordTakesAnEdit) {
  // Every record in order: Type-1 first as {1, 0}, then each other type's records by index.
  std::vector<RecordRef> refs{{1, 0}};
  for (int type : kNistRecordTypes)
    if (type != 1)
      for (size_t i = 0; i < tx.Type(type)->list.size(); ++i) refs.push_back({type, static_cast<int>(i)});
  for (const RecordRef ref : refs) {
    int field = 200;
    std::string value = "edited";
    if (ref.type == 1) field = 9;
    if (ref.type == 2) field = 18;
    if (ref.type == 9) field = 300;
    // For Type-3 to 8 the new value always differs from the stored one: "1" becomes "2" and
    // anything else becomes "1".
    if (ref.type >= 3 && ref.type <= 8) {
      field = 3;
      value = NistRecordAt(tx, ref)->fieldGrid.Value(3) == "1" ? "2" : "1";
    }
    // Each edit starts from the original tx, not from the previous result, so exactly one record
    // differs per round.
    NistEditResult r = NistSetField(tx, ref, field, value, NistLimits{});
    ASSERT_TRUE(r.ok) << "Type-" << ref.type << " #" << ref.index << ": " << r.reason;
    ExpectWellFormed(r.tx);
    if (ref.type == 1) {
      EXPECT_EQ(r.tx.type1Grid.Value(field), value);
    } else {
      EXPECT_EQ(NistRecordAt(r.tx, ref)->fieldGrid.Value(field), value);
      // Only the edited field may change; the record's image data must come through untouched.
      EXPECT_EQ(NistRecordAt(r.tx, ref)->ImageBytes(), NistRecordAt(tx, ref)->ImageBytes());
    }
    // Type-1 is left out here; its LEN and CNT are checked by ExpectWellFormed instead.
    for (const RecordRef other : refs) {
      if (other.type != 1 && !(other == ref)) {
        EXPECT_EQ(BytesOf(r.tx, other), BytesOf(tx, other));
      }
    }
  }
}

// Test names may hold only letters, digits and underscores, so "type9-13.an2k" becomes
// "type9_13_an2k".
INSTANTIATE_TEST_SUITE_P(Samples, WriterCorpus, ::testing::ValuesIn(kTraditional), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

TEST(WriterCorpusEdits, DeleteEachSlap) {
  const std::string bytes = Slurp("type4-slaps.an2k");
  if (bytes.empty()) GTEST_SKIP();
  const NistTransaction tx = ReadBytes(bytes);
  // Each slap is deleted from the same original. Survivors shift down: for i = 1, new indices 0,
  // 1, 2 must hold the old records 0, 2 and 3.
  for (int i = 0; i < 4; ++i) {
    NistEditResult r = NistDeleteRecord(tx, {4, i}, NistLimits{});
    ASSERT_TRUE(r.ok) << r.reason;
    ExpectWellFormed(r.tx);
    ASSERT_EQ(r.tx.Type(4)->list.size(), 3u);
    for (int j = 0, k = 0; j < 4; ++j) {
      if (j != i) {
        EXPECT_EQ(BytesOf(r.tx, {4, k++}), BytesOf(tx, {4, j}));
      }
    }
  }
}

TEST(WriterCorpusEdits, ImagesSniffed) {
  struct Case {
    const char* file;
    NistImageFormat format;
    int width, height;
  } cases[] = {{"img.wsq", NistImageFormat::kWsq, 256, 256},
               {"sample.wsq", NistImageFormat::kWsq, 545, 622},
               {"sample.jpg", NistImageFormat::kJpeg, 545, 622},
               {"img.jp2", NistImageFormat::kJpeg2000, 908, 1007},
               {"sample-decoded.png", NistImageFormat::kPng, 545, 622}};
  for (const Case& c : cases) {
    const std::string data = Slurp(c.file);
    if (data.empty()) continue;
    const NistImageInfo info = NistSniffImage(data);
    EXPECT_EQ(info.format, c.format) << c.file;
    EXPECT_EQ(info.width, c.width) << c.file;
    EXPECT_EQ(info.height, c.height) << c.file;
    // Truncated prefixes of 0, 3 and 20 bytes and of half the file only have to be sniffed without
    // crashing; their results are not checked.
    for (size_t n : {size_t{0}, size_t{3}, size_t{20}, data.size() / 2}) NistSniffImage(data.substr(0, n));
  }
  // The Type-6 prints hold TIFF files.
  const NistTransaction tx = ReadBytes(Slurp("type_6_wvu.an2"));
  // The check is skipped when the sample is missing and no Type-6 record was read.
  if (const NistRecord* rec = NistRecordAt(tx, {6, 0})) {
    const NistImageInfo info = NistSniffImage(rec->ImageBytes());
    EXPECT_EQ(info.format, NistImageFormat::kGroup4Tiff);
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 750);
  }
}

}  // namespace
