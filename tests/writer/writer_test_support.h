// Helpers of the writer tests: reading bytes into a transaction of their own,
// and the checks every written transaction must pass when read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "nist_writer.h"

namespace writer_test {

inline std::string Slurp(const std::string& name) {
  std::ifstream in(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline NistTransaction ReadBytes(const std::string& bytes) {
  return NistReadTraditional(std::make_shared<const std::string>(bytes), NistLimits{});
}

inline std::string_view BytesOf(const NistTransaction& tx, RecordRef ref) {
  const NistRecord* rec = NistRecordAt(tx, ref);
  return rec ? rec->RecordBytes() : std::string_view();
}

// Read back: complete; CNT names exactly the records present, in file order
// (their IDCs as listed, which some samples list differently from the record);
// every LEN is its record's real length.
inline void ExpectWellFormed(const NistTransaction& tx) {
  ASSERT_TRUE(tx.bytes);
  EXPECT_FALSE(tx.partial);
  const std::string& bytes = *tx.bytes;
  EXPECT_EQ(NistTextToIntDef(tx.type1Grid.Value(1), -1), tx.t1Header.recordEnd) << "Type-1 LEN";
  ASSERT_FALSE(tx.cntEntries.empty());
  EXPECT_EQ(tx.cntEntries[0].typeText, "1");
  size_t records = 0;
  for (int type : kNistRecordTypes)
    if (type != 1) records += tx.Type(type)->list.size();
  EXPECT_EQ(NistTextToIntDef(tx.cntEntries[0].idcText, -1), static_cast<int>(records)) << "CNT count";
  EXPECT_EQ(tx.cntEntries.size(), records + 1) << "CNT entries";
  int cursor = tx.t1Header.recordEnd;
  for (size_t i = 1; i < tx.cntEntries.size(); ++i) {
    const NistCntEntry& e = tx.cntEntries[i];
    EXPECT_TRUE(e.reached && e.status == 0 && e.recordIndex >= 0) << "CNT entry " << i;
    EXPECT_EQ(NistTextToIntDef(e.typeText, -1), e.recordType) << "CNT entry " << i;
    const NistRecord* rec = NistRecordAt(tx, {e.recordType, e.recordIndex});
    ASSERT_TRUE(rec) << "CNT entry " << i;
    EXPECT_EQ(rec->recordStart, cursor) << "records follow one another";
    ASSERT_LE(rec->recordEnd, static_cast<int>(bytes.size()));
    EXPECT_EQ(rec->LEN, rec->recordEnd - rec->recordStart);
    if (e.recordType < 3 || e.recordType > 8) {
      EXPECT_EQ(bytes[static_cast<size_t>(rec->recordEnd - 1)], '\x1C') << "Type-" << e.recordType << " ends at its FS";
    }
    cursor = rec->recordEnd;
  }
}

}  // namespace writer_test
