// Real sample transactions: record counts and known values, and robustness
// against truncated and damaged copies of them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "nist_engine.h"
#include "transaction_builder.h"

namespace {

// Opens the sample in binary mode under VAZI_CORPUS_DIR. A missing or unreadable file gives an
// empty string rather than an error, so callers assert non-empty before using it.
std::string Slurp(const std::string& name) {
  std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Maps each record type to its record count in the engine's current read. Type 1 and types with
// empty lists are left out, so the map compares directly against CorpusCase::counts, which never
// lists either.
std::map<int, int> Counts() {
  std::map<int, int> counts;
  for (int t : kNistRecordTypes)
    if (t != 1 && !NistType(t)->list.empty()) counts[t] = static_cast<int>(NistType(t)->list.size());
  return counts;
}

// counts holds record type to number of records, with type 1 omitted; a type missing from the map
// must have no records after the read.
struct CorpusCase {
  const char* file;
  std::map<int, int> counts;
};

// Expected record counts per sample; the Type-1 record is checked separately through type1record.
const CorpusCase kCorpus[] = {
    {"type3.an2k", {{2, 1}, {3, 1}}},
    {"type4-slaps.an2k", {{2, 1}, {4, 4}}},
    {"type9.an2k", {{9, 1}}},
    {"type9-13.an2k", {{2, 1}, {9, 1}, {13, 1}}},
    {"type9-15.an2k", {{2, 1}, {9, 1}, {15, 2}}},
    {"type9-efs.an2k", {{9, 8}}},
    {"type_3_wvu.an2", {{2, 1}, {3, 14}}},
    {"type_5_wvu.an2", {{2, 1}, {5, 14}}},
    {"type_6_wvu.an2", {{2, 1}, {6, 14}}},
    {"sign_raw.an2", {{8, 1}}},
    {"sign_vec.an2", {{8, 1}}},
    {"face_jpb_DOM_GMT_DCS.an2", {{10, 1}}},
    {"valid1.1.an2", {{2, 1}, {4, 1}}},
    {"valid1.2.an2", {{2, 1}, {4, 1}, {6, 1}}},
    {"valid1.3.an2", {{2, 1}, {10, 1}}},
    {"valid1.4.an2", {{2, 1}, {13, 1}}},
    {"valid1.5.an2", {{2, 1}, {13, 1}}},
    {"valid1.6.an2", {{2, 1}, {13, 1}}},
    {"valid1.7.an2", {{2, 1}, {14, 1}}},
    {"valid1.8.an2", {{2, 1}, {14, 3}}},
    {"valid1.9.an2", {{2, 1}, {4, 1}, {7, 1}, {8, 1}, {10, 1}, {14, 1}, {17, 1}}},
    {"valid1.10.an2", {{2, 1}, {17, 1}}},
    {"valid1.11.an2", {{2, 1}, {4, 1}, {10, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {99, 1}}},
    {"valid1.13.an2", {{2, 1}, {99, 1}}},
    {"valid1.14.an2", {{2, 1}, {4, 1}, {9, 1}}},
    {"valid1.15.an2", {{2, 1}, {9, 1}}},
    {"valid1.16.an2", {{2, 1}, {4, 1}, {10, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {99, 1}}},
};

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

}  // namespace

// tb::Read loads the bytes into the engine's global state. Counts() and the span check below then
// read those globals, so they must follow the read.
TEST_P(Corpus, ReadsWithTheListedRecords) {
  const CorpusCase& c = GetParam();
  const std::string bytes = Slurp(c.file);
  ASSERT_FALSE(bytes.empty()) << c.file;
  tb::Read(bytes);
  EXPECT_EQ(Counts(), c.counts);
  // type1record is 1 only when the Type-1 record decoded.
  EXPECT_EQ(type1record, 1);
  // Every image span lies inside the transaction.
  for (int t : kNistRecordTypes) {
    // Type 1 carries no image span here.
    if (t == 1) continue;
    for (const auto& r : NistType(t)->list) {
      // Records with no image data have nothing to bound.
      if (!r->imageData) continue;
      // buffer holds the bytes of the last read. Each span [imageData, imageData +
      // imageDataLength] must sit within [base, base + buffer_length]; an end exactly at base +
      // buffer_length is allowed.
      const auto* base = reinterpret_cast<const unsigned char*>(buffer.data());
      EXPECT_GE(r->imageData, base);
      EXPECT_LE(r->imageData + r->imageDataLength, base + buffer_length);
    }
  }
}

// Test names may hold only letters, digits and underscores, so every other byte becomes '_'. For
// example, "type9-13.an2k" becomes "type9_13_an2k".
INSTANTIATE_TEST_SUITE_P(Engine, Corpus, ::testing::ValuesIn(kCorpus), [](const auto& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(CorpusValues, KnownFields) {
  // ReadBinaryNistFile returns 1 after a read; it returns 0 when the file cannot be opened.
  ASSERT_EQ(ReadBinaryNistFile(std::string(VAZI_CORPUS_DIR) + "/type4-slaps.an2k"), 1);
  const RecordList& t4 = list_type4_high_resolution_grayscale_fingerprint_image;
  ASSERT_EQ(t4.size(), 4u);
  // Expected HLL and VLL text of the four Type-4 records, in file order.
  const char* sizes[4][2] = {{"1608", "1000"}, {"412", "1000"}, {"392", "1000"}, {"1572", "1000"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t4[i]->HLL, sizes[i][0]);
    EXPECT_EQ(t4[i]->VLL, sizes[i][1]);
    EXPECT_EQ(t4[i]->GCA, "1");
    // WSQ streams start with their SOI marker.
    ASSERT_GE(t4[i]->imageDataLength, 2);
    EXPECT_EQ(t4[i]->imageData[0], 0xFF);
    EXPECT_EQ(t4[i]->imageData[1], 0xA0);
  }
  // Row 9 of the Type-1 value grid as read from this sample.
  EXPECT_EQ(StringGridInternal1.Value(9), "jck t4 slaps");

  ASSERT_EQ(ReadBinaryNistFile(std::string(VAZI_CORPUS_DIR) + "/type_3_wvu.an2"), 1);
  std::set<int> positions;
  // FGP1 is parsed with std::stoi, which throws on non-numeric text and so fails the test. The set
  // removes duplicates. Fourteen distinct values running from 1 to 14 means each position 1..14
  // appears exactly once.
  for (const auto& r : list_type3_low_resolution_grayscale_fingerprint_image) positions.insert(std::stoi(r->FGP1));
  EXPECT_EQ(positions.size(), 14u);
  EXPECT_EQ(*positions.begin(), 1);
  EXPECT_EQ(*positions.rbegin(), 14);

  ASSERT_EQ(ReadBinaryNistFile(std::string(VAZI_CORPUS_DIR) + "/type9-15.an2k"), 1);
  // at(1) is the second palm record; it throws if the file held fewer than two.
  const NistRecord& palm = *list_type15_variable_resolution_palmprint_image.at(1);
  EXPECT_EQ(palm.CGA, "JP2L");
  EXPECT_EQ(palm.HLL, "2750");
}

// Truncated and damaged copies of real files: no crash, no read outside the
// buffer (the sanitizer build checks), and whatever was read stays consistent.
TEST(CorpusRobustness, TruncatedAndDamagedCopies) {
  // A fixed seed makes the damaged bytes the same on every run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  for (const char* file : {"valid1.9.an2", "valid1.11.an2", "type9-efs.an2k", "type_6_wvu.an2", "valid1.2.an2"}) {
    const std::string bytes = Slurp(file);
    ASSERT_FALSE(bytes.empty());
    // Reads 60 evenly spaced prefixes, the full file excluded. For a 6000-byte file, n runs 0,
    // 100, ..., 5900, starting with the empty buffer.
    for (int cut = 0; cut < 60; ++cut) {
      const size_t n = bytes.size() * static_cast<size_t>(cut) / 60;
      tb::Read(bytes.substr(0, n));
    }
    for (int round = 0; round < 60; ++round) {
      std::string damaged = bytes;
      for (int k = 0; k < 8; ++k) {
        // Damage lands in the first 4096 bytes, or anywhere in a smaller file. The modulo needs a
        // non-empty file, which the assertion above guarantees.
        const size_t at = rng() % std::min<size_t>(damaged.size(), 4096);
        damaged[at] = static_cast<char>(rng() & 0xFF);
      }
      tb::Read(damaged);
      for (int t : kNistRecordTypes) {
        if (t == 1) continue;
        // After any read, even a failed one, fileCount must equal the number of listed records.
        EXPECT_EQ(NistType(t)->fileCount, static_cast<int>(NistType(t)->list.size()));
      }
    }
  }
}

// Reads on several threads at once: each gives what a read alone gives, and
// none touches the engine's current transaction.
namespace {

// A compact picture of a transaction: every record's type, fields and spans.
std::string Digest(const NistTransaction& tx) {
  // Any difference in Type-1 values, record type, IDC, record span, image length, field values or
  // reader messages changes the string. Equal digests therefore mean equal reads for these
  // purposes.
  std::string d;
  // Type-1 values come first, one "1.row=value" line each.
  for (const auto& [row, value] : tx.type1Grid.Values()) d += "1." + std::to_string(row) + "=" + value + "\n";
  for (const RecordTypeState& s : tx.types) {
    for (const auto& r : s.list) {
      // One header line per record: type, IDC, start-end span and image length.
      d += "T" + std::to_string(r->recordType) + " " + r->IDC + " " + std::to_string(r->recordStart) + "-" +
           std::to_string(r->recordEnd) + " " + std::to_string(r->imageDataLength) + "\n";
      for (const auto& [row, value] : r->fieldGrid.Values()) d += std::to_string(row) + "=" + value + "\n";
    }
  }
  // Messages are included, so a read that reports different errors also differs.
  for (const NistMessage& m : tx.messages) d += "M " + m.text + "\n";
  return d;
}

}  // namespace

// Runs 20 concurrent NistReadTraditional calls, four per file. It compares each result to a serial
// read and checks that the global nist_current is left untouched.
TEST(CorpusReentrancy, ConcurrentReadsEqualSerialReads) {
  const char* files[] = {"valid1.11.an2", "type9-efs.an2k", "type_6_wvu.an2", "type9-13.an2k", "valid1.9.an2"};
  std::vector<std::shared_ptr<const std::string>> bytes;
  std::vector<std::string> expected;
  for (const char* f : files) {
    // The shared buffers are created once and handed to every thread, so all reads of one file see
    // the same bytes.
    bytes.push_back(std::make_shared<const std::string>(Slurp(f)));
    // The expected digests come from single-threaded reads made before any thread starts.
    expected.push_back(Digest(NistReadTraditional(bytes.back(), NIST_Engine_Limits())));
  }
  // Loads a different sample into the engine's globals. If a concurrent read wrote to
  // nist_current, the digest taken here would change.
  tb::Read(Slurp("type3.an2k"));
  const std::string before = Digest(nist_current);

  // got is sized before the threads start, so it never reallocates. Each thread writes only slot
  // i.
  std::vector<std::string> got(std::size(files) * 4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    // i is captured by value, so each thread keeps its own index while the loop goes on.
    threads.emplace_back([&, i] {
      got[i] = Digest(NistReadTraditional(bytes[i % std::size(files)], NIST_Engine_Limits()));
    });
  }
  // All threads are joined before got is read.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i % std::size(files)]) << files[i % std::size(files)];
  EXPECT_EQ(Digest(nist_current), before);
}
