// Helpers shared by the reader and the record decoders; not part of the interface.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace nist_detail {

// recordStart + LEN without overflow; a hostile LEN cannot wrap the cursor.
inline int AdvancedPosition(int start, long long len) {
  const long long p = static_cast<long long>(start) + len;
  return static_cast<int>(std::clamp<long long>(p, 0, INT_MAX));
}

}  // namespace nist_detail
