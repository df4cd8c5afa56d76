/*
 * Builds transactions as byte strings for the engine tests: tagged records of "type.field:value"
 * fields joined by GS and closed by FS, a Type-1 whose CNT field lists the records that follow,
 * and binary fingerprint records with an 18-byte big-endian header. Read then hands the bytes to
 * the engine from memory and collects every message it presents, which Contains and ContainsPrefix
 * search.
 */
#include "transaction_builder.h"

#include "nist_engine.h"

namespace tb {

namespace {
// Field numbers are zero-padded to three digits, as in "9.004:"; larger ones such as 1000 print in
// full.
std::string Tag(int type, int field) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%03d:", type, field);
  return buf;
}
}  // namespace

std::string TaggedRaw(int type, const Fields& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    out += Tag(type, fields[i].first) + fields[i].second;
    out += (i + 1 == fields.size()) ? FS : GS;
  }
  return out;
}

std::string Tagged(int type, const Fields& fields) {
  for (const auto& f : fields)
    if (f.first == 1) return TaggedRaw(type, fields);
  Fields all;
  all.push_back({1, "0"});
  all.insert(all.end(), fields.begin(), fields.end());
  // LEN counts its own digits: settle it by iterating.
  size_t len = TaggedRaw(type, all).size();
  // Starting from LEN "0", each pass writes the last size; for type 9 with fields 2 and 4 the
  // sizes go 24, 25, 25, so the value settles.
  for (int i = 0; i < 4; ++i) {
    all[0].second = std::to_string(len);
    len = TaggedRaw(type, all).size();
  }
  return TaggedRaw(type, all);
}

std::string Type1(const std::vector<std::pair<int, std::string>>& entries, const Fields& extra) {
  std::string cnt = "1" + US + std::to_string(entries.size());
  for (const auto& e : entries) cnt += RS + std::to_string(e.first) + US + e.second;
  Fields fields{{2, "0400"}, {3, cnt}, {4, "TEST"}};
  fields.insert(fields.end(), extra.begin(), extra.end());
  return Tagged(1, fields);
}

std::string BigEndian(uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string Fingerprint(int type, uint8_t idc, const std::string& image, uint16_t hll, uint16_t vll, uint8_t gca,
                        std::vector<uint8_t> fgp, int64_t lenOverride) {
  (void)type;
  // Unless overridden, LEN is the 18-byte header plus the image bytes.
  const uint64_t len = lenOverride >= 0 ? static_cast<uint64_t>(lenOverride) : 18 + image.size();
  std::string out = BigEndian(len, 4);
  out += static_cast<char>(idc);
  out += static_cast<char>(1);  // IMP
  fgp.resize(6, 255);
  for (uint8_t f : fgp) out += static_cast<char>(f);
  out += static_cast<char>(1);  // ISR
  out += BigEndian(hll, 2) + BigEndian(vll, 2);
  out += static_cast<char>(gca);
  return out + image;
}

std::vector<std::string> Read(const std::string& bytes) {
  std::vector<std::string> messages;
  nist_error_handler = 1;
  SetNISTMessagePresenter([&messages](const std::string& m) { messages.push_back(m); });
  ReadBinaryNISTfromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The presenter refers to the local messages vector, so it is removed before returning.
  SetNISTMessagePresenter(nullptr);
  return messages;
}

bool Contains(const std::vector<std::string>& messages, const std::string& text) {
  for (const auto& m : messages)
    if (m == text) return true;
  return false;
}

bool ContainsPrefix(const std::vector<std::string>& messages, const std::string& prefix) {
  for (const auto& m : messages)
    if (m.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace tb
