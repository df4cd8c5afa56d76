// Edits on small transactions built for the fault each case shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "nist_edit_history.h"
#include "transaction_builder.h"
#include "writer_test_support.h"

namespace {

using namespace writer_test;
using tb::FS;
using tb::GS;
using tb::RS;
using tb::US;

// Default limits for every edit below; one refused case is too long for them.
const NistLimits kLimits{};

// Type-1, Type-2, three Type-4 and a Type-14 with an image.
std::string Sample() {
  // The Type-14 field 999 holds separator bytes and a zero byte, so any edit that parsed image
  // data as fields would corrupt it.
  return tb::Type1({{2, "00"}, {4, "01"}, {4, "02"}, {4, "03"}, {14, "04"}}) +
         tb::Tagged(2, {{2, "00"}, {18, "SMITH,JOHN"}}) + tb::Fingerprint(4, 1, "AAAA", 2, 2) +
         tb::Fingerprint(4, 2, "BBBBBB", 3, 2) + tb::Fingerprint(4, 3, "CC", 1, 2) +
         tb::Tagged(14, {{2, "04"}, {6, "2"}, {7, "2"}, {11, "NONE"}, {999, std::string("\x1D\x1C\x00\x01", 4)}});
}

// LEN includes its own digits: rest 97 gives 99, but rest 98 would give 100, which has three
// digits, so it becomes 101.
TEST(WriterLength, CountsItsOwnDigits) {
  for (int64_t rest : {0, 5, 8, 9, 96, 97, 98, 99, 100, 996, 997, 998, 999999}) {
    const int64_t len = NistTaggedLength(rest);
    EXPECT_EQ(len, rest + static_cast<int64_t>(std::to_string(len).size())) << rest;
  }
}

TEST(WriterSetField, ValueLandsAndOnlyItsRecordChanges) {
  const NistTransaction tx = ReadBytes(Sample());
  ASSERT_FALSE(tx.partial);
  // Every edit returns a new transaction in r.tx and leaves tx as it was, so later cases can start
  // again from the same sample.
  NistEditResult r = NistSetField(tx, {2, 0}, 18, "DOE,JANE", kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  ExpectWellFormed(r.tx);
  EXPECT_EQ(NistRecordAt(r.tx, {2, 0})->fieldGrid.Value(18), "DOE,JANE");
  EXPECT_EQ(r.record, (RecordRef{2, 0}));
  // Type-1 untouched: CNT needs no change for a field edit.
  EXPECT_EQ(r.tx.bytes->substr(0, static_cast<size_t>(tx.t1Header.recordEnd)),
            tx.bytes->substr(0, static_cast<size_t>(tx.t1Header.recordEnd)));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BytesOf(r.tx, {4, i}), BytesOf(tx, {4, i}));
  EXPECT_EQ(BytesOf(r.tx, {14, 0}), BytesOf(tx, {14, 0}));
  EXPECT_EQ(r.kept.size(), 4u);
}

// Pads field 20 one byte at a time until the whole record is 98 bytes, leaving two LEN digits.
TEST(WriterSetField, LenGainsADigit) {
  // A Type-2 record just under 100 bytes grows past it.
  std::string filler(70, 'x');
  std::string t2 = tb::Tagged(2, {{2, "00"}, {20, filler}});
  while (t2.size() < 98) t2 = tb::Tagged(2, {{2, "00"}, {20, filler += 'x'}});
  ASSERT_EQ(t2.size(), 98u);
  const NistTransaction tx = ReadBytes(tb::Type1({{2, "00"}}) + t2);
  // "abc" adds GS, "2.021:" and three bytes, 10 in all; "" adds nothing, since an empty value
  // removes the field; "y" adds 8.
  for (const char* value : {"abc", "", "y"}) {
    NistEditResult r = NistSetField(tx, {2, 0}, 21, value, kLimits);
    ASSERT_TRUE(r.ok) << r.reason;
    ExpectWellFormed(r.tx);
    EXPECT_EQ(NistRecordAt(r.tx, {2, 0})->fieldGrid.Value(21), value);
  }
  NistEditResult r = NistSetField(tx, {2, 0}, 21, "abc", kLimits);
  EXPECT_EQ(NistRecordAt(r.tx, {2, 0})->LEN, 109);  // 98 + 10 bytes + one more digit
}

TEST(WriterSetField, EmptyValueRemovesTheField) {
  const NistTransaction tx = ReadBytes(Sample());
  // An empty value removes the field entirely, both from the grid and from the bytes.
  NistEditResult r = NistSetField(tx, {2, 0}, 18, "", kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  ExpectWellFormed(r.tx);
  EXPECT_EQ(NistRecordAt(r.tx, {2, 0})->fieldGrid.Values().count(18), 0u);
  EXPECT_EQ(r.tx.bytes->find("SMITH"), std::string::npos);
}

TEST(WriterSetField, Type1FieldKeepsEverythingElse) {
  const NistTransaction tx = ReadBytes(Sample());
  NistEditResult r = NistSetField(tx, {1, 0}, 9, "TCN-2", kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  ExpectWellFormed(r.tx);
  EXPECT_EQ(r.tx.type1Grid.Value(9), "TCN-2");
  EXPECT_EQ(r.tx.type1Grid.Value(3), tx.type1Grid.Value(3));
  // Type-1 changes length here, yet every byte after it is kept exactly.
  const size_t t1 = static_cast<size_t>(tx.t1Header.recordEnd), t1New = static_cast<size_t>(r.tx.t1Header.recordEnd);
  EXPECT_EQ(r.tx.bytes->substr(t1New), tx.bytes->substr(t1));
}

TEST(WriterSetField, BinaryHeaderFields) {
  const NistTransaction tx = ReadBytes(Sample());
  struct Case {
    int field;
    const char* value;
    const char* shown;
  } cases[] = {{3, "3", "3"}, {4, "2,7", "2,7,255,255,255,255"}, {6, "500", "500"}, {8, "1", "1"}};
  for (const Case& c : cases) {
    NistEditResult r = NistSetField(tx, {4, 1}, c.field, c.value, kLimits);
    ASSERT_TRUE(r.ok) << c.field << ": " << r.reason;
    ExpectWellFormed(r.tx);
    const NistRecord* rec = NistRecordAt(r.tx, {4, 1});
    EXPECT_EQ(rec->fieldGrid.Value(c.field), c.shown);
    EXPECT_EQ(rec->ImageBytes(), "BBBBBB");
    EXPECT_EQ(BytesOf(r.tx, {4, 0}), BytesOf(tx, {4, 0}));
  }
}

TEST(WriterSetField, RefusedEditsChangeNothing) {
  const NistTransaction tx = ReadBytes(Sample());
  // Each case must fail with the given phrase in the reason: LEN, IDC and CNT are set by the
  // writer, field 999 holds the image, GS and FS cannot appear in a value, values have a length
  // limit, unknown fields and records are refused, and binary fields have ranges.
  struct Case {
    RecordRef ref;
    int field;
    std::string value;
    const char* reason;
  } cases[] = {
      {{2, 0}, 1, "99", "(LEN) is the writer's"},
      {{2, 0}, 2, "5", "(IDC) is the writer's"},
      {{4, 0}, 2, "5", "(IDC) is the writer's"},
      {{1, 0}, 3, "1", "(CNT) is the writer's"},
      {{14, 0}, 999, "x", "holds the record's image"},
      {{2, 0}, 20, "a" + GS + "b", "cannot hold the separators"},
      {{2, 0}, 20, "a" + FS, "cannot hold the separators"},
      {{2, 0}, 20, std::string(16384, 'a'), "is longer than"},
      {{14, 0}, 1000, "x", "has no field"},
      {{1, 0}, 19, "x", "has no field"},
      {{4, 0}, 3, "256", "takes a number from 0 to 255"},
      {{4, 0}, 6, "-1", "takes a number from 0 to 65535"},
      {{4, 0}, 4, "1,2,3,4,5,6,7", "at most six"},
      {{4, 0}, 9, "1", "has no field"},
      {{4, 3}, 3, "1", "has no Type-4 record #3"},
      {{5, 0}, 3, "1", "has no Type-5 record #0"},
  };
  for (const Case& c : cases) {
    NistEditResult r = NistSetField(tx, c.ref, c.field, c.value, kLimits);
    EXPECT_FALSE(r.ok) << c.ref.type << "." << c.field;
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    // A refused edit yields no bytes at all, so a caller cannot save a half-made change.
    EXPECT_FALSE(r.tx.bytes);
  }
}

TEST(WriterDelete, ImageRecordAmongType4s) {
  const NistTransaction tx = ReadBytes(Sample());
  // Deleting index 1 moves the old index 2 into its place; the other records keep their bytes.
  NistEditResult r = NistDeleteRecord(tx, {4, 1}, kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  ExpectWellFormed(r.tx);
  ASSERT_EQ(r.tx.Type(4)->list.size(), 2u);
  EXPECT_EQ(BytesOf(r.tx, {4, 0}), BytesOf(tx, {4, 0}));
  EXPECT_EQ(BytesOf(r.tx, {4, 1}), BytesOf(tx, {4, 2}));
  EXPECT_EQ(BytesOf(r.tx, {14, 0}), BytesOf(tx, {14, 0}));
  // CNT's first entry drops from 5 listed records to 4, and the IDC 02 entry goes while the order
  // of the rest is kept.
  EXPECT_EQ(r.tx.t1Header.CNT, "1" + US + "4" + RS + "2" + US + "00" + RS + "4" + US + "01" + RS + "4" + US + "03" +
                                   RS + "14" + US + "04");
  // The Type-1 record cannot be deleted.
  EXPECT_FALSE(NistDeleteRecord(tx, {1, 0}, kLimits).ok);
}

TEST(WriterDoubled999, FieldAddedKeepsBoth999sAndTheData) {
  // The image holds GS and FS bytes, so it can only be told apart from field separators by its
  // place in the record.
  const std::string data("\xFF\xD8\x1D\x1C\x00\xFF", 6);
  // Build "13.999:TEXT<GS>13.999:data<FS>" by hand around the builder's LEN.
  std::string body = std::string("13.002:01") + GS + "13.011:JPEGB" + GS + "13.999:TEXT" + GS + "13.999:" + data + FS;
  // The 8 counts "13.001:" and its GS; NistTaggedLength then adds the digits of LEN itself.
  std::string rec = "13.001:" + std::to_string(NistTaggedLength(static_cast<int64_t>(8 + body.size()))) + GS + body;
  const NistTransaction tx = ReadBytes(tb::Type1({{13, "01"}}) + rec);
  ASSERT_FALSE(tx.partial);
  ASSERT_EQ(NistRecordAt(tx, {13, 0})->ImageBytes(), data);
  NistEditResult r = NistSetField(tx, {13, 0}, 20, "comment", kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  ExpectWellFormed(r.tx);
  const NistRecord* edited = NistRecordAt(r.tx, {13, 0});
  EXPECT_EQ(edited->fieldGrid.Value(20), "comment");
  EXPECT_EQ(edited->ImageBytes(), data);
  // Both 999 fields stay, in their order, with the data byte-for-byte intact, after field 20 is
  // added.
  EXPECT_NE(edited->RecordBytes().find("13.999:TEXT" + GS + "13.999:" + data + FS), std::string::npos);
}

TEST(WriterStrays, TagOfAnotherTypeKeptWithItsTag) {
  const std::string t2 = tb::Tagged(2, {{2, "00"}, {5, "a"}, {7, "b"}});
  // Retag field 5 as "4.005" and fix nothing else: the reader keeps it as a stray.
  std::string raw = t2;
  // Same length, so LEN stays right; only the tag's type no longer matches the record.
  raw.replace(raw.find("2.005:"), 6, "4.005:");
  const NistTransaction tx = ReadBytes(tb::Type1({{2, "00"}}) + raw);
  ASSERT_FALSE(tx.partial);
  ASSERT_EQ(NistRecordAt(tx, {2, 0})->strayFields.size(), 1u);
  NistEditResult r = NistSetField(tx, {2, 0}, 9, "z", kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  const NistRecord* rec = NistRecordAt(r.tx, {2, 0});
  ASSERT_EQ(rec->strayFields.size(), 1u);
  EXPECT_EQ(rec->strayFields[0].tagType, 4);
  // The stray keeps its foreign tag and its place, and the new field 9 is written after field 7.
  EXPECT_NE(rec->RecordBytes().find("4.005:a" + GS + "2.007:b" + GS + "2.009:z" + FS), std::string::npos);
}

TEST(WriterAdd, RecordsOfEachKind) {
  const NistTransaction tx = ReadBytes(Sample());
  struct Case {
    NistNewRecord added;
    RecordRef expected;
  } cases[] = {
      {{2, {{18, "NEW,ONE"}}, ""}, {2, 1}},
      {{4, {{6, "2"}, {7, "1"}, {8, "1"}}, "QQ"}, {4, 3}},
      {{14, {{6, "1"}, {7, "1"}, {11, "WSQ20"}}, std::string("\xFF\xA0\x1C", 3)}, {14, 1}},
      {{10, {{6, "1"}, {7, "1"}, {11, "JPEGB"}}, "JJ"}, {10, 0}},
      {{9, {{4, "S"}}, ""}, {9, 0}},
  };
  // A new record gets IDC 5, one past the sample's highest (04), and the next free index in its
  // type's list, so Type-10 and Type-9 start at 0.
  for (const Case& c : cases) {
    NistEditResult r = NistAddRecord(tx, c.added, kLimits);
    ASSERT_TRUE(r.ok) << c.added.type << ": " << r.reason;
    ExpectWellFormed(r.tx);
    EXPECT_EQ(r.record, c.expected);
    const NistRecord* rec = NistRecordAt(r.tx, r.record);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->ImageBytes(), c.added.image);
    EXPECT_EQ(NistTextToIntDef(rec->IDC, -1), 5) << "one past the highest IDC";
    for (const auto& [field, value] : c.added.fields) EXPECT_EQ(rec->fieldGrid.Value(field), value);
  }
  // Refused: a second Type-1, image bytes for a Type-2, and type 25.
  EXPECT_FALSE(NistAddRecord(tx, {1, {}, ""}, kLimits).ok);
  EXPECT_FALSE(NistAddRecord(tx, {2, {}, "data"}, kLimits).ok);
  EXPECT_FALSE(NistAddRecord(tx, {25, {}, ""}, kLimits).ok);
}

TEST(WriterReplaceImage, TaggedAndBinary) {
  const NistTransaction tx = ReadBytes(Sample());
  const std::string image(300, '\x1D');
  // An image of GS bytes again checks that it is stored raw; CGA is taken from field 11 and HLL
  // from field 6.
  NistEditResult r = NistReplaceImage(tx, {14, 0}, image, {{6, "20"}, {7, "15"}, {11, "PNG"}}, kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  ExpectWellFormed(r.tx);
  const NistRecord* rec = NistRecordAt(r.tx, {14, 0});
  EXPECT_EQ(rec->ImageBytes(), image);
  EXPECT_EQ(rec->CGA, "PNG");
  EXPECT_EQ(rec->HLL, "20");

  r = NistReplaceImage(tx, {4, 2}, image, {{6, "20"}, {7, "15"}, {8, "6"}}, kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  ExpectWellFormed(r.tx);
  rec = NistRecordAt(r.tx, {4, 2});
  EXPECT_EQ(rec->ImageBytes(), image);
  // 300 image bytes plus the 18-byte binary Type-4 header give 318.
  EXPECT_EQ(rec->LEN, 318);
  EXPECT_EQ(rec->GCA, "6");
  EXPECT_FALSE(NistReplaceImage(tx, {2, 0}, image, {}, kLimits).ok);
}

TEST(WriterLayout, TrailingBytesAndUnknownRecordsStay) {
  // An unknown Type-25 record between the Type-2 and the Type-4, and bytes
  // after the last record.
  const std::string t25 = tb::Tagged(25, {{2, "07"}});
  const std::string bytes = tb::Type1({{2, "00"}, {25, "07"}, {4, "01"}}) + tb::Tagged(2, {{2, "00"}}) + t25 +
                            tb::Fingerprint(4, 1, "AAAA") + "TRAILER";
  const NistTransaction tx = ReadBytes(bytes);
  ASSERT_FALSE(tx.partial);
  std::string reason;
  // Saving an unedited transaction gives back the input exactly, the unknown record and the
  // trailer included.
  EXPECT_EQ(*NistBytesToSave(tx, kLimits, reason), bytes);
  NistEditResult r = NistSetField(tx, {2, 0}, 5, "x", kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_NE(r.tx.bytes->find(t25), std::string::npos);
  EXPECT_EQ(r.tx.bytes->substr(r.tx.bytes->size() - 7), "TRAILER");
  r = NistAddRecord(tx, {2, {}, ""}, kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  // After adding a Type-2 record, the Type-25 entry still sits inside CNT, with separators on both
  // sides.
  EXPECT_NE(r.tx.t1Header.CNT.find(RS + "25" + US + "07" + RS), std::string::npos);
  EXPECT_NE(r.tx.bytes->find(t25), std::string::npos);
}

TEST(WriterPartial, SaveDropsWhatCouldNotBeReadAndSaysWhat) {
  // The second Type-4 is cut off; the Type-14 after it is never reached.
  std::string bytes = tb::Type1({{2, "00"}, {4, "01"}, {4, "02"}, {14, "03"}}) + tb::Tagged(2, {{2, "00"}}) +
                      tb::Fingerprint(4, 1, "AAAA") + tb::Fingerprint(4, 2, "BB").substr(0, 10);
  const NistTransaction tx = ReadBytes(bytes);
  ASSERT_TRUE(tx.partial);
  const std::vector<std::string> missing = NistMissingRecords(tx);
  // The cut record and every record after it are listed as missing, by type and IDC.
  EXPECT_EQ(missing, (std::vector<std::string>{"Type-4 IDC 02", "Type-14 IDC 03"}));
  std::string reason;
  auto saved = NistBytesToSave(tx, kLimits, reason);
  ASSERT_TRUE(saved) << reason;
  const NistTransaction back = ReadBytes(*saved);
  ExpectWellFormed(back);
  EXPECT_EQ(back.Type(4)->list.size(), 1u);
  EXPECT_EQ(BytesOf(back, {4, 0}), BytesOf(tx, {4, 0}));
  // An edit of a partial read gives the same transaction with the edit.
  NistEditResult r = NistSetField(tx, {2, 0}, 20, "x", kLimits);
  ASSERT_TRUE(r.ok) << r.reason;
  ExpectWellFormed(r.tx);

  // A file that ends inside its last record: that record goes.
  const std::string whole = tb::Type1({{2, "00"}, {4, "01"}}) + tb::Tagged(2, {{2, "00"}}) + tb::Fingerprint(4, 1, "AAAAAAAA");
  // Dropping the last 3 bytes cuts into the Type-4 image.
  const NistTransaction cut = ReadBytes(whole.substr(0, whole.size() - 3));
  ASSERT_TRUE(cut.partial);
  EXPECT_EQ(NistMissingRecords(cut), (std::vector<std::string>{"Type-4 IDC 01"}));
  saved = NistBytesToSave(cut, kLimits, reason);
  ASSERT_TRUE(saved) << reason;
  ExpectWellFormed(ReadBytes(*saved));
  EXPECT_TRUE(ReadBytes(*saved).Type(4)->list.empty());
}

TEST(WriterRefuses, WhatCannotBeEdited) {
  std::string reason;
  // No Type-1.
  const NistTransaction broken = ReadBytes("garbage");
  EXPECT_FALSE(NistBytesToSave(broken, kLimits, reason));
  EXPECT_FALSE(NistSetField(broken, {1, 0}, 9, "x", kLimits).ok);
  // Records not read from these bytes (as the XML reader leaves them).
  NistTransaction xml = ReadBytes(Sample());
  // Removing one record's source makes the whole transaction uneditable.
  const_cast<NistRecord&>(*NistRecordAt(xml, {4, 0})).source.reset();
  EXPECT_FALSE(NistCanEdit(xml, reason));
  EXPECT_NE(reason.find("traditional encoding"), std::string::npos);
}

TEST(WriterFile, AtomicWrite) {
  // The process id keeps concurrent test runs apart.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vazi-writer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.nist").string();
  std::string reason;
  ASSERT_TRUE(NistWriteFileAtomically(path, "first", reason)) << reason;
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(NistWriteFileAtomically(path, "second", reason)) << reason;
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second");
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A link is followed, and stays a link.
  const std::string link = (dir / "link.nist").string();
  ::symlink(path.c_str(), link.c_str());
  ASSERT_TRUE(NistWriteFileAtomically(link, "third", reason)) << reason;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "third");
  // Failures leave nothing behind.
  EXPECT_FALSE(NistWriteFileAtomically((dir / "missing" / "x.nist").string(), "x", reason));
  EXPECT_FALSE(NistWriteFileAtomically(dir.string(), "x", reason));
  // Only out.nist and link.nist remain: failed writes leave no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
  std::filesystem::remove_all(dir);
}

// The bytes go out in pieces: sizes around a piece's edge come back whole,
// flushed or not, and a longer old file leaves nothing behind.
TEST(WriterFile, PiecesComeBackWhole) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vazi-pieces-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.nist").string();
  constexpr size_t kMiB = size_t{1} << 20;
  // The 9 MiB file comes first, so every later, shorter write must truncate it; the sizes straddle
  // 4 MiB and include 0 and 1 byte.
  const size_t sizes[] = {9 * kMiB + 3, 0, 1, 4 * kMiB - 1, 4 * kMiB, 4 * kMiB + 1, 8 * kMiB};
  for (const bool flush : {true, false}) {
    for (const size_t size : sizes) {
      std::string bytes(size, '\0');
      // The bytes change every few positions, so a piece written at the wrong offset shows up as a
      // mismatch.
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 7);
      std::string reason;
      ASSERT_TRUE(NistWriteFileAtomically(path, bytes, reason, flush)) << reason;
      std::ifstream in(path, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes) << size << " bytes, flush " << flush;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(WriterFile, FullDiskIsReported) {
  // Every write to /dev/full fails with ENOSPC, which must reach the caller through errno.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  errno = 0;
  EXPECT_FALSE(NistWriteAllToDescriptor(fd, std::string(100000, 'x')));
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
}

}  // namespace

namespace {

TEST(WriterHistory, UndoRedoAndBounds) {
  auto b = [](const char* s) { return std::make_shared<const std::string>(s); };
  // Ten bytes of stored states at most, per the check at the end.
  NistEditHistory h(3, 10);
  EXPECT_FALSE(h.CanUndo());
  auto v0 = b("0000"), v1 = b("1111"), v2 = b("2222");
  // Done takes the state from before an edit; Undo takes the current state and returns the one
  // before it.
  h.Done(v0);  // v0 -> v1
  h.Done(v1);  // v1 -> v2
  EXPECT_EQ(h.Undo(v2), v1);
  EXPECT_EQ(h.Undo(v1), v0);
  EXPECT_FALSE(h.CanUndo());
  EXPECT_EQ(h.Redo(v0), v1);
  // v1 has already been undone and redone, so a new Done clears the redo steps.
  h.Done(v1);  // a new edit forgets the redo
  EXPECT_FALSE(h.CanRedo());
  // 10 bytes at most: the oldest steps go.
  h.Done(b("3333"));
  h.Done(b("4444"));
  // Each state is 4 bytes, so a 10-byte budget holds at most two.
  EXPECT_LE(h.UndoSteps(), 2u);
}

}  // namespace
