// The reader's working state and helpers shared by the reader and the record
// decoders; not part of the interface.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "nist_engine.h"

namespace nist_detail {

// recordStart + LEN without overflow; a hostile LEN cannot wrap the cursor.
inline int AdvancedPosition(int start, long long len) {
  const long long p = static_cast<long long>(start) + len;
  return static_cast<int>(std::clamp<long long>(p, 0, INT_MAX));
}

// One decode of the traditional encoding: the transaction it fills, the bytes
// it reads and its cursor. Everything a decode touches is reached from here,
// so decodes on different threads share nothing but the constant label tables.
class Reader {
 public:
  Reader(NistTransaction& tx, const NistLimits& limits, const NistReadControl& control = {})
      : tx(tx),
        source(tx.bytes),
        data(tx.bytes ? tx.bytes->data() : ""),
        length(tx.bytes ? static_cast<int>(std::min<size_t>(tx.bytes->size(), INT_MAX)) : 0),
        limits(limits),
        control(control) {}

  NistTransaction& tx;
  const std::shared_ptr<const std::string> source;
  const char* const data;
  const int length;
  const NistLimits limits;
  const NistReadControl control;

  int& position = tx.position;
  int& positionStartWord = tx.positionStartWord;
  Tag& tag = tx.tag;
  std::string& currentIdc = tx.currentIdc;

  void Error(std::string text) { tx.Error(std::move(text)); }
  void Notice(std::string text) { tx.Notice(std::move(text)); }

  // nextWord and getTagInfo on this decode's bytes.
  std::string NextWord(std::string_view delimiters, int maxLength);
  int GetTagInfo(Tag& t);

  // The record decoder of a type (extractTN); the statuses of the interface.
  int Extract(int type);
  // The whole transaction from offset 0 (BinaryNISTdecode).
  void Decode();

 private:
  int ExtractType1();
  int ExtractBinary(int type);
  int ExtractTaggedRecord(int type);
  bool SkipUnknownRecord(int type);
  void ReportTruncation(size_t unreadEntries);
};

}  // namespace nist_detail
