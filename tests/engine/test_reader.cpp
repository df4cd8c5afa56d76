// The traditional reader: CNT walk, framing, tokenizer limits and the faults
// a hostile file can contain.
#include <gtest/gtest.h>

#include <atomic>

#include "nist_engine.h"
#include "transaction_builder.h"

using namespace tb;

namespace {

// Builds a tagged Type-2 record with the IDC as field 2, followed by the extra fields in the given
// order.
std::string Type2(const std::string& idc, const Fields& extra = {}) {
  Fields f{{2, idc}};
  f.insert(f.end(), extra.begin(), extra.end());
  return Tagged(2, f);
}

}  // namespace

// The CNT lists IDCs "00" and "01" while the records carry "0" and "1". Because they compare as
// integers, no mismatch is reported. A plain read leaves the changed flags at 0.
TEST(Reader, CntWalkReadsRecordsInOrderAndComparesIdcAsIntegers) {
  const std::string file = Type1({{2, "00"}, {4, "01"}}) + Type2("0") + Fingerprint(4, 1, "abc");
  const auto messages = Read(file);
  // The streamed message is evaluated only when the expectation fails. At that point messages is
  // non-empty, so front() is valid.
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(type1record, 1);
  ASSERT_EQ(list_type2_user_defined_descriptive_text_record.size(), 1u);
  ASSERT_EQ(list_type4_high_resolution_grayscale_fingerprint_image.size(), 1u);
  EXPECT_EQ(t2FileCount, 1);
  EXPECT_EQ(t4FileCount, 1);
  EXPECT_EQ(type4record, 1);
  EXPECT_EQ(type2record_binary_has_changed, 0);
  // The three image bytes "abc" give imageDataLength 3.
  EXPECT_EQ(list_type4_high_resolution_grayscale_fingerprint_image[0]->imageDataLength, 3);
}

TEST(Reader, CntEndings) {
  // The last entry completes without RS when its last byte is a digit.
  std::string cnt = "1" + US + "1" + RS + "2" + US + "00";
  // Building Type-1 from raw fields lets the CNT bytes be set exactly.
  Read(Tagged(1, {{2, "0400"}, {3, cnt}}) + Type2("0"));
  EXPECT_EQ(t2FileCount, 1);

  // A trailing US drops the incomplete entry.
  cnt = "1" + US + "1" + RS + "2" + US;
  const auto messages = Read(Tagged(1, {{2, "0400"}, {3, cnt}}) + Type2("0"));
  EXPECT_EQ(t2FileCount, 0);
  EXPECT_TRUE(messages.empty());
}

// The non-digit in "0x0" is reported, but the entry is still used and the Type-2 record is read.
TEST(Reader, IllegalCntByteIsReportedAndIgnored) {
  const std::string cnt = "1" + US + "1" + RS + "2" + US + "0x0";
  const auto messages = Read(Tagged(1, {{2, "0400"}, {3, cnt}}) + Type2("0"));
  EXPECT_TRUE(Contains(messages, "Error: illegal character detected in Type-1 record File content (CNT) field."));
  EXPECT_EQ(t2FileCount, 1);
}

// CNT IDC 05 against record IDC 3 produces a message. The read continues and the Type-4 record is
// still decoded.
TEST(Reader, IdcMismatchIsReportedAndTheDecodeGoesOn) {
  const auto messages = Read(Type1({{2, "05"}, {4, "01"}}) + Type2("3") + Fingerprint(4, 1, "x"));
  EXPECT_TRUE(Contains(messages,
                       "Error: Record Type = 2 Image designation character (IDC) = 3\ndoes not match IDC specified "
                       "in\nType-1 record File content (CNT) field where IDC = 05"));
  EXPECT_EQ(t4FileCount, 1);
}

TEST(Reader, EmptyBufferReportsAndStillReturnsOne) {
  std::vector<std::string> messages;
  SetNISTMessagePresenter([&](const std::string& m) { messages.push_back(m); });
  // A null, zero-length buffer still returns 1, but it reports the position error and leaves
  // type1record at 0.
  EXPECT_EQ(ReadBinaryNISTfromMemory(nullptr, 0), 1);
  SetNISTMessagePresenter(nullptr);
  EXPECT_TRUE(Contains(messages, "Error reading Type-1 record: position >= buffer_length"));
  EXPECT_EQ(type1record, 0);
}

TEST(Reader, MissingFileIsReportedWithItsPath) {
  std::vector<std::string> messages;
  SetNISTMessagePresenter([&](const std::string& m) { messages.push_back(m); });
  // Unlike a memory read, a file that cannot be opened returns 0.
  EXPECT_EQ(ReadBinaryNistFile("/nonexistent/x.an2"), 0);
  SetNISTMessagePresenter(nullptr);
  EXPECT_TRUE(Contains(messages, "Error: file not found. Unable to read file:\n/nonexistent/x.an2"));
}

// Faults a file can carry in its CNT; each stops or skips cleanly and keeps
// what was read before.
TEST(Reader, MalformedCntTypeStopsTheDecodeAndKeepsEarlierRecords) {
  // The third CNT entry has an empty type, which stops the decode. The Type-2 record read before
  // it stays, the Type-4 record is never read, and type2record_binary_has_changed ends at 1.
  std::string cnt = "1" + US + "2" + RS + "2" + US + "0" + RS + US + "1";
  const auto messages = Read(Tagged(1, {{2, "0400"}, {3, cnt}}) + Type2("0") + Fingerprint(4, 1, "x"));
  EXPECT_TRUE(ContainsPrefix(messages, "Error: invalid record type () in Type-1 record File content (CNT) field."));
  EXPECT_EQ(t2FileCount, 1);
  EXPECT_EQ(t4FileCount, 0);
  EXPECT_EQ(type2record_binary_has_changed, 1);
}

// An unknown type with a readable LEN is skipped by that length. The following Type-4 record is
// then read, and the unknown type is the only message.
TEST(Reader, UnknownTypeIsSkippedByItsOwnLen) {
  const std::string file = Type1({{25, "1"}, {4, "01"}}) + Tagged(25, {{2, "1"}, {3, "stuff"}}) + Fingerprint(4, 1, "x");
  const auto messages = Read(file);
  EXPECT_TRUE(Contains(messages, "Error: Unknown Record Type (25) found in NIST file."));
  EXPECT_EQ(t4FileCount, 1);
  EXPECT_EQ(messages.size(), 1u);
}

// Without a LEN there is no way to find the next record, so the decode stops and the Type-4 record
// is never read.
TEST(Reader, UnknownTypeWithoutReadableLenStopsTheDecode) {
  const std::string file = Type1({{25, "1"}, {4, "01"}}) + "garbage bytes" + Fingerprint(4, 1, "x");
  const auto messages = Read(file);
  EXPECT_TRUE(Contains(messages, "Error: unable to decode Record Type = 25, IDC = 1\nExiting.."));
  EXPECT_EQ(t4FileCount, 0);
}

// Checks that each record type's reader ends exactly at its record's end: a misplaced end would
// break the Type-4 record read last. Type-11 field 999 keeps its separator bytes as image data.
TEST(Reader, TypeSixAndModernTypesAreReadAndTheNextRecordFollows) {
  const std::string file = Type1({{6, "1"}, {11, "2"}, {18, "3"}, {98, "4"}, {4, "5"}}) +
                           Fingerprint(6, 1, std::string(10, '\xFF'), 8, 10, 0) +
                           Tagged(11, {{2, "2"}, {999, std::string("\x1C\x1Dvoice", 7)}}) +
                           Tagged(18, {{2, "3"}, {4, "LAB"}}) + Tagged(98, {{2, "4"}}) + Fingerprint(4, 5, "abc");
  const auto messages = Read(file);
  EXPECT_TRUE(messages.empty()) << messages.front();
  ASSERT_EQ(t6FileCount, 1);
  EXPECT_EQ(list_type6_high_resolution_binary_fingerprint_image[0]->imageDataLength, 10);
  ASSERT_EQ(t11FileCount, 1);
  EXPECT_EQ(list_type11_forensic_and_investigatory_voice_record[0]->ImageBytes(), std::string("\x1C\x1Dvoice", 7));
  EXPECT_EQ(t18FileCount, 1);
  EXPECT_EQ(list_type18_DNA_record[0]->fieldGrid.Value(4), "LAB");
  EXPECT_EQ(t98FileCount, 1);
  ASSERT_EQ(t4FileCount, 1);
  EXPECT_EQ(list_type4_high_resolution_grayscale_fingerprint_image[0]->IDC, "5");
}

// A value of 16383 bytes is stored whole.
TEST(Reader, FieldLengthLimit) {
  const std::string exact(16383, 'a');
  Read(Type1({{2, "0"}}) + Type2("0", {{3, exact}}));
  ASSERT_EQ(t2FileCount, 1);
  EXPECT_EQ(list_type2_user_defined_descriptive_text_record[0]->fieldGrid.Value(3), exact);

  // One byte more: the first 16383 are kept and the rest misreads as a tag.
  const auto messages = Read(Type1({{2, "0"}}) + Type2("0", {{3, exact + "b"}}));
  // With one byte more, the first 16383 bytes are stored, the leftover "b" is taken as the start
  // of a tag, and at least one message results.
  ASSERT_EQ(t2FileCount, 1);
  EXPECT_EQ(list_type2_user_defined_descriptive_text_record[0]->fieldGrid.Value(3), exact);
  EXPECT_FALSE(messages.empty());
}

// Without the final FS, the tokenizer runs into the buffer's end and the Type-2 record fails.
TEST(Reader, ValueRunningToTheEndWithoutSeparator) {
  std::string file = Type1({{2, "0"}}) + Type2("0");
  file.pop_back();  // drop the FS
  const auto messages = Read(file);
  EXPECT_TRUE(Contains(messages, "Error: position+2 >= buffer_length"));
  EXPECT_TRUE(Contains(messages, "Error: unable to decode Record Type = 2, IDC = 0\nExiting.."));
}

// A file cut inside its Type-1 record says so in one plain sentence, at the
// end of what the tokenizer reported; a Type-1 record that fails otherwise
// (it has its FS) is not called truncated.
TEST(Reader, FileCutInsideTypeOne) {
  const std::string whole = Type1({{2, "0400"}}) + Type2("0");
  const size_t type1End = whole.find(FS) + 1;
  // The cuts fall at 7 bytes, at 12 bytes and just before the Type-1 FS.
  for (const size_t cut : {size_t{7}, size_t{12}, type1End - 1}) {
    SCOPED_TRACE(cut);
    const auto messages = Read(whole.substr(0, cut));
    ASSERT_FALSE(messages.empty());
    // rfind(prefix, 0) == 0 checks that the last message begins with the sentence naming the cut
    // length.
    EXPECT_EQ(messages.back().rfind("Error: the transaction is truncated: the file ends at byte " +
                                        std::to_string(cut) + ", inside the Type-1 record",
                                    0),
              0u)
        << messages.back();
    EXPECT_EQ(type1record, 0);
  }
  std::string cnt = "1" + US + "1" + RS + "2" + US + "0";
  // This Type-1 record has its FS but ends with the invalid tag 20. It fails, yet no message may
  // call it truncated.
  const auto messages = Read(Tagged(1, {{2, "0400"}, {3, cnt}, {20, "x"}}) + Type2("0"));
  for (const std::string& m : messages) EXPECT_EQ(m.find("truncated"), std::string::npos) << m;
}

TEST(Reader, TypeOneInvalidTag) {
  std::string cnt = "1" + US + "1" + RS + "2" + US + "0";
  // Tag 20 inside the Type-1 record is reported and skipped, and the Type-2 record is still read.
  auto messages = Read(Tagged(1, {{2, "0400"}, {3, cnt}, {20, "x"}, {4, "T"}}) + Type2("0"));
  EXPECT_TRUE(Contains(messages, "Error: Type-1 record invalid tag = 20"));
  EXPECT_EQ(t2FileCount, 1);

  // As the last field it fails the Type-1 record and nothing else is read.
  messages = Read(Tagged(1, {{2, "0400"}, {3, cnt}, {20, "x"}}) + Type2("0"));
  EXPECT_EQ(t2FileCount, 0);
  EXPECT_EQ(type1record, 0);
}

TEST(Reader, TypeTwoRules) {
  // Tag 20000 fails the Type-2 decode, yet the record stays listed.
  auto messages = Read(Type1({{2, "00"}}) + Type2("0", {{20000, "x"}}));
  EXPECT_TRUE(Contains(messages, "Error: Type-2 record invalid tag = 20000"));
  EXPECT_TRUE(Contains(messages, "Error: unable to decode Record Type = 2, IDC = 00\nExiting.."));
  EXPECT_EQ(t2FileCount, 1);  // the failing record is still listed

  // When field 5 appears twice, the later value wins. The IDC keeps its text "01", while CNT IDC 1
  // matches it as an integer, so no messages result.
  messages = Read(Type1({{2, "1"}}) + Type2("01", {{5, "first"}, {5, "second"}}));
  ASSERT_EQ(t2FileCount, 1);
  const NistRecord& r = *list_type2_user_defined_descriptive_text_record[0];
  EXPECT_EQ(r.IDC, "01");
  EXPECT_EQ(r.fieldGrid.Value(5), "second");
  EXPECT_TRUE(messages.empty());
  // A Type-2 record ends where its LEN says, whatever separators follow.
  EXPECT_EQ(r.recordEnd, r.recordStart + r.LEN);
}

TEST(Reader, TaggedRecordWithoutLenStopsInsteadOfLooping) {
  std::string cnt = "1" + US + "3" + RS + "2" + US + "0" + RS + "2" + US + "0" + RS + "2" + US + "0";
  // TaggedRaw builds the record without a LEN. The CNT lists three Type-2 records, but the reader
  // reports the invalid LEN and stops after the first, so only one is listed.
  const auto messages = Read(Tagged(1, {{2, "0400"}, {3, cnt}}) + TaggedRaw(2, {{2, "0"}}));
  EXPECT_TRUE(ContainsPrefix(messages, "Error: Type-2 record invalid length (LEN) = "));
  EXPECT_EQ(t2FileCount, 1);
}

TEST(Reader, RecordsOfAPreviousReadAreReplaced) {
  Read(Type1({{4, "1"}, {4, "2"}, {4, "3"}}) + Fingerprint(4, 1, "a") + Fingerprint(4, 2, "b") +
       Fingerprint(4, 3, "c"));
  EXPECT_EQ(t4FileCount, 3);
  // A second read replaces the first read's lists rather than adding to them.
  Read(Type1({{4, "1"}}) + Fingerprint(4, 1, "a"));
  EXPECT_EQ(list_type4_high_resolution_grayscale_fingerprint_image.size(), 1u);
}

TEST(Tokenizer, NextWordStopsAtTheFirstOrLastDelimiterOnly) {
  // Read loads the bytes into the tokenizer's buffer. position is then reset to 0 because Read
  // advanced it.
  Read(std::string("ab,c\x1D"));
  position = 0;
  // The comma in the middle of the delimiter set does not end the word, so "ab,c" returns whole
  // and position stops at index 4. With a limit of 2, only "ab" is returned and position is 2.
  EXPECT_EQ(nextWord(std::string_view("\x1C,\x1D", 3), 100), "ab,c");
  EXPECT_EQ(position, 4);
  position = 0;
  EXPECT_EQ(nextWord(std::string_view("\x1C,\x1D", 3), 2), "ab");
  EXPECT_EQ(position, 2);
}

TEST(Tokenizer, TagInfo) {
  // "14.999:" is 7 bytes, so position stops right after the colon.
  Read(std::string("14.999:xyz"));
  position = 0;
  Tag t;
  EXPECT_EQ(getTagInfo(&t), 1);
  EXPECT_EQ(t.tagType, 14);
  EXPECT_EQ(t.tagField, 999);
  EXPECT_EQ(position, 7);

  Read(std::string("x4.1:abc"));
  position = 0;
  std::vector<std::string> messages;
  SetNISTMessagePresenter([&](const std::string& m) { messages.push_back(m); });
  // A type field that is not a number ("x4") sets tagType to -1 and presents a message.
  getTagInfo(&t);
  SetNISTMessagePresenter(nullptr);
  EXPECT_EQ(t.tagType, -1);
  EXPECT_TRUE(Contains(messages, "Error: tagType = -1, t = x4"));
}

// Files that are not transactions, or stop early, say so in one plain sentence.
TEST(Reader, PlainMessagesForFilesThatAreNoTransactionOrEndEarly) {
  // The 100-byte image puts the Type-4 record at the end of the file. Cutting 40 bytes lands
  // inside that record, which should end at file.size(). Cutting 118 ends the file before that
  // record starts, so the message counts it as one listed record not reached.
  const std::string file = Type1({{2, "0"}, {4, "1"}}) + Type2("0") + Fingerprint(4, 1, std::string(100, 'p'));
  struct Case {
    const char* name;
    std::string bytes;
    std::string prefix;
  } cases[] = {
      {"text", "hello, world\n", "Error: this file is not an ANSI/NIST-ITL transaction"},
      {"xml", "<?xml version=\"1.0\"?><itl:NISTBiometricInformationExchangePackage/>",
       "Error: this file is not an ANSI/NIST-ITL transaction"},
      {"inside a record", file.substr(0, file.size() - 40),
       "Error: the transaction is truncated: the file ends at byte " + std::to_string(file.size() - 40) +
           ", inside the Type-4 record (IDC 1) that should end at byte " + std::to_string(file.size())},
      {"before listed records", file.substr(0, file.size() - 118),
       "Error: the transaction is truncated: the file ends at byte " + std::to_string(file.size() - 118) +
           ", before 1 record that the Type-1 record's CNT field lists"},
  };
  for (const Case& c : cases) {
    const auto messages = Read(c.bytes);
    EXPECT_TRUE(ContainsPrefix(messages, c.prefix)) << c.name << ": " << (messages.empty() ? "" : messages.back());
    // Every failing or truncated read sets partial, and the full read after the loop clears it.
    EXPECT_TRUE(nist_current.partial) << c.name;
  }
  Read(file);
  EXPECT_FALSE(nist_current.partial);
}

TEST(Reader, ControlCountsRecordsAndStopsBeforeTheNextOne) {
  const std::string file = Type1({{2, "00"}, {4, "01"}, {4, "02"}}) + Type2("0") + Fingerprint(4, 1, "abc") +
                           Fingerprint(4, 2, "def");
  const auto bytes = std::make_shared<const std::string>(file);

  // Atomics let another thread set cancel or watch the count while the read is running.
  std::atomic<bool> cancel{false};
  std::atomic<int> read{0};
  const NistTransaction whole = NistReadTraditional(bytes, NistLimits{}, {&cancel, &read});
  // The count of 4 is the Type-1 record, the Type-2 record and two Type-4 records.
  EXPECT_EQ(read.load(), 4);  // the Type-1 record counts too
  EXPECT_FALSE(whole.partial);
  EXPECT_EQ(whole.Type(4)->list.size(), 2u);

  // Asked to stop: the Type-1 record is read, nothing after it, and the
  // transaction says it is incomplete.
  cancel = true;
  // The counter is reset, because the reader adds to the existing value.
  read = 0;
  const NistTransaction stopped = NistReadTraditional(bytes, NistLimits{}, {&cancel, &read});
  // Even with cancel already set, the Type-1 record is read and counted before the reader stops.
  EXPECT_EQ(read.load(), 1);
  EXPECT_TRUE(stopped.partial);
  EXPECT_EQ(stopped.types[0].present, 1);
  EXPECT_TRUE(stopped.Type(2)->list.empty());
  EXPECT_TRUE(stopped.Type(4)->list.empty());
}
