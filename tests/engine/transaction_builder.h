// Builds small traditional transactions for the engine tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tb {

inline const std::string FS(1, '\x1C'), GS(1, '\x1D'), RS(1, '\x1E'), US(1, '\x1F');

using Fields = std::vector<std::pair<int, std::string>>;

// A tagged record "T.001:LEN<GS>T.002:…<FS>" whose LEN is computed from the
// result, unless a field 1 is given (then it is used as it stands). A field
// 999 value is binary and written as is.
std::string Tagged(int type, const Fields& fields);

// The same without any LEN of its own: the fields exactly as given.
std::string TaggedRaw(int type, const Fields& fields);

// A Type-1 record listing the given (type, idc) entries after "1<US>count".
std::string Type1(const std::vector<std::pair<int, std::string>>& entries, const Fields& extra = {});

// Binary fingerprint record (Types 3 to 6) with an 18-byte header.
std::string Fingerprint(int type, uint8_t idc, const std::string& image, uint16_t hll = 0, uint16_t vll = 0,
                        uint8_t gca = 0, std::vector<uint8_t> fgp = {1, 255, 255, 255, 255, 255},
                        int64_t lenOverride = -1);

// Big-endian bytes of a value.
std::string BigEndian(uint64_t value, int bytes);

// Loads bytes into the engine and returns the messages it reported.
std::vector<std::string> Read(const std::string& bytes);

// Whether a message equals text / starts with prefix.
bool Contains(const std::vector<std::string>& messages, const std::string& text);
bool ContainsPrefix(const std::vector<std::string>& messages, const std::string& prefix);

}  // namespace tb
