// Huffman-coded blocks of quantized subband coefficients.
#include "imaging/wsq/wsq_internal.h"

#include <cstring>

namespace wsq_detail {

namespace {

constexpr int MAX_HUFFBITS = 16;
// Codes up to this long are resolved by one table look-up; longer ones (rare
// in real tables) walk the canonical code bit by bit.
constexpr int LUT_BITS = 12;

// Table entries: the first symbol in bits 0-7, a second symbol in bits 8-15
// (0 for none), the first code's length in bits 16-19 and the length of both
// codes in bits 20-23.
constexpr std::uint32_t kResolved = 1u << 24;  // the first symbol is there
constexpr std::uint32_t kPlain = 1u << 25;     // and takes no extra bits

struct HuffDecode {
  int maxcode[MAX_HUFFBITS + 1];
  int mincode[MAX_HUFFBITS + 1];
  int valptr[MAX_HUFFBITS + 1];
  const std::uint8_t* values;
  int nvalues;
  // Indexed by the next LUT_BITS bits. Decoding two symbols per look-up
  // halves the chain of dependent loads and shifts that bounds the speed.
  std::uint32_t lut[1 << LUT_BITS];
};

// A zero run of 1..100 or a coefficient of -73..74.
constexpr bool is_plain(int symbol) {
  return (symbol >= 1 && symbol <= 100) || (symbol >= 107 && symbol <= 254);
}

std::uint32_t first_entry(int symbol, int len) {
  return static_cast<std::uint32_t>(symbol) | static_cast<std::uint32_t>(len) << 16 |
         static_cast<std::uint32_t>(len) << 20 | kResolved | (is_plain(symbol) ? kPlain : 0);
}

void build_huffman_decode(const wsq_decoder& d, int table_id, HuffDecode& h) {
  const wsq_huffman_table& t = d.dht[table_id];
  h.values = t.huffvalues;
  h.nvalues = t.nvalues;
  int code = 0;
  int k = 0;
  bool prefix_free = true;  // within the lengths the table covers
  for (int l = 1; l <= MAX_HUFFBITS; ++l) {
    const int n = t.huffbits[l - 1];
    if (n == 0) {
      h.maxcode[l] = -1;
      h.mincode[l] = 0;
      h.valptr[l] = 0;
    } else {
      h.valptr[l] = k;
      h.mincode[l] = code;
      code += n;
      k += n;
      h.maxcode[l] = code - 1;
    }
    if (l <= LUT_BITS && code > (1 << l)) prefix_free = false;
    code <<= 1;
  }

  constexpr int kEntries = 1 << LUT_BITS;
  if (prefix_free) {
    // Each code owns the entries that start with it; the bit-by-bit walk
    // finds the same code, as no shorter one is a prefix of it.
    std::fill_n(h.lut, kEntries, 0u);
    for (int l = 1; l <= LUT_BITS; ++l) {
      for (int c = h.mincode[l]; c <= h.maxcode[l]; ++c) {
        const std::uint32_t e = first_entry(h.values[h.valptr[l] + c - h.mincode[l]], l);
        const int shift = LUT_BITS - l;
        std::fill_n(h.lut + (c << shift), 1 << shift, e);
      }
    }
  } else {
    // Over-full tables: each entry replays the walk of decode_symbol on its
    // bits, so they resolve exactly as they would bit by bit.
    for (int v = 0; v < kEntries; ++v) {
      h.lut[v] = 0;
      for (int l = 1; l <= LUT_BITS; ++l) {
        const int c = v >> (LUT_BITS - l);
        if (c > h.maxcode[l]) continue;
        const int idx = h.valptr[l] + c - h.mincode[l];
        if (idx >= 0 && idx < h.nvalues) h.lut[v] = first_entry(h.values[idx], l);
        break;
      }
    }
  }

  // A second plain symbol whose code lies wholly in the bits left over. Only
  // the fields of the first symbol are read, and they stay as they are.
  for (int v = 0; v < kEntries; ++v) {
    const std::uint32_t e = h.lut[v];
    if (!(e & kPlain)) continue;
    const int len = static_cast<int>((e >> 16) & 0xF);
    const std::uint32_t next = h.lut[(v << len) & (kEntries - 1)];
    const int len2 = static_cast<int>((next >> 16) & 0xF);
    if ((next & kPlain) && len2 <= LUT_BITS - len)
      h.lut[v] = (e & ~(0xFu << 20)) | (next & 0xFF) << 8 | static_cast<std::uint32_t>(len + len2) << 20;
  }
}

inline std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// Bits of the coded data with the stuffed zeros removed. Bytes are taken in
// advance, but running out (end of input or a marker) only matters when the
// bits are actually needed, so results match a byte-at-a-time reader.
class BitReader {
 public:
  enum class Stop { None, Marker, End };

  BitReader(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

  const std::uint8_t* position() const { return p_; }

  // One bit of a Huffman code. A marker met here ends the block: returns 1 and
  // sets marker, with the position just after the marker.
  int bit(Diag& g, unsigned& value, unsigned& marker) {
    if (nbits_ == 0) {
      fill();
      if (nbits_ == 0) return starved(g, true, marker);
    }
    value = static_cast<unsigned>(acc_ >> 63);
    acc_ <<= 1;
    --nbits_;
    return 0;
  }

  // n (1..16) bits that follow a symbol; a marker here is an error.
  int bits(Diag& g, int n, unsigned& value) {
    if (nbits_ < n) {
      fill();
      if (nbits_ < n) {
        unsigned unused;
        return starved(g, false, unused);
      }
    }
    value = static_cast<unsigned>(acc_ >> (64 - n));
    acc_ <<= n;
    nbits_ -= n;
    return 0;
  }

  // The next LUT_BITS bits without consuming them, if they are all there.
  bool peek(unsigned& v) {
    if (nbits_ < LUT_BITS) {
      fill();
      if (nbits_ < LUT_BITS) return false;
    }
    v = static_cast<unsigned>(acc_ >> (64 - LUT_BITS));
    return true;
  }
  void skip(int n) {
    acc_ <<= n;
    nbits_ -= n;
  }

 private:
  // Tops the accumulator up to more than 56 bits while input and stuffing
  // allow: eight bytes at a time when none of them is 0xFF.
  void fill() {
    if (nbits_ > 56 || stop_ != Stop::None) return;
    if (end_ - p_ >= 8) {
      const std::uint64_t w = load_be64(p_);
      const std::uint64_t inv = ~w;  // a 0xFF byte becomes a zero byte
      if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
        const int k = (64 - nbits_) >> 3;  // whole bytes that fit, 1..8
        const int drop = 64 - 8 * k;
        acc_ |= ((w >> drop) << drop) >> nbits_;
        nbits_ += 8 * k;
        p_ += k;
        return;
      }
    }
    fill_bytewise();
  }

  void fill_bytewise() {
    while (nbits_ <= 56 && stop_ == Stop::None) {
      if (p_ >= end_) {
        stop_ = Stop::End;
        break;
      }
      const std::uint8_t b = *p_;
      if (b == 0xFF) {
        if (end_ - p_ < 2) {
          stop_ = Stop::End;
          break;
        }
        if (p_[1] != 0) {
          stop_ = Stop::Marker;
          break;
        }
        p_ += 2;
      } else {
        p_ += 1;
      }
      acc_ |= static_cast<std::uint64_t>(b) << (56 - nbits_);
      nbits_ += 8;
    }
  }

  int starved(Diag& g, bool single_bit, unsigned& marker) {
    if (stop_ == Stop::Marker) {
      if (!single_bit) {
        fail(g, -41, "ERROR: getc_nextbits_wsq : No stuffed zeros");
        return -41;  // spelled out, so that callers are seen to get an error
      }
      marker = 0xFF00u | p_[1];
      p_ += 2;
      stop_ = Stop::None;
      return 1;
    }
    fail(g, -39, "ERROR : getc_byte : premature End Of Buffer");
    return -39;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::uint64_t acc_ = 0;  // valid bits are the top nbits_, the rest zero
  int nbits_ = 0;
  Stop stop_ = Stop::None;
};

// One symbol; returns 1 with marker set when the block ended instead.
inline int decode_symbol(Diag& g, BitReader& br, const HuffDecode& h, int& symbol,
                         unsigned& marker) {
  unsigned v;
  if (br.peek(v)) {
    const std::uint32_t e = h.lut[v];
    if (e & kResolved) {
      br.skip(static_cast<int>((e >> 16) & 0xF));
      symbol = static_cast<int>(e & 0xFF);
      return 0;
    }
  }
  unsigned b;
  if (int ret = br.bit(g, b, marker)) return ret;
  int code = static_cast<int>(b);
  int l = 1;
  while (code > h.maxcode[l]) {
    if (++l > MAX_HUFFBITS) {
      fail(g, -52, "ERROR: huffman_decode_data_mem : Invalid code (longer than %d bits).", MAX_HUFFBITS);
      return -52;
    }
    if (int ret = br.bit(g, b, marker)) return ret;
    code = (code << 1) | static_cast<int>(b);
  }
  const int idx = h.valptr[l] + code - h.mincode[l];
  if (idx < 0 || idx >= h.nvalues) {
    fail(g, -52, "ERROR: huffman_decode_data_mem : Invalid code %d of length %d.", code, l);
    return -52;
  }
  symbol = h.values[idx];
  return 0;
}

int past_buffer(Diag& g, int which) {
  return fail(g, -51,
              "ERROR : huffman_decode_data_mem [%d]: Decoded data extends past image buffer. "
              "Encoded data appears corrupt or non-standard.",
              which);
}

}  // namespace

int huffman_decode_data_mem(wsq_decoder& d, Diag& g, Cursor& c, const Trees& t,
                            std::int16_t* qdata, std::size_t npix) {
  unsigned marker;
  if (int ret = getc_marker_wsq(g, c, Expect::TBLS_N_SOB, marker)) return ret;

  // Signed: a late DQT can lower the limit below what was already decoded.
  long long limit = static_cast<long long>(npix);
  long long count = 0;
  bool limit_adjusted = false;
  int blocks = 0;
  HuffDecode h{};
  BitReader br(c.p, c.end);

  while (marker != EOI_WSQ) {
    if (marker != 0) {
      ++blocks;
      while (marker != SOB_WSQ) {
        if (int ret = getc_table_wsq(d, g, c, marker)) return ret;
        if (int ret = getc_marker_wsq(g, c, Expect::TBLS_N_SOB, marker)) return ret;
      }
      if (d.dqt.defined && !limit_adjusted) {
        for (int k = 0; k < NUM_SUBBANDS; ++k)
          if (d.dqt.qbss[k] == 0.0f)
            limit -= static_cast<long long>(t.q[k].lenx) * t.q[k].leny;
        limit_adjusted = true;
      }
      unsigned table_id;
      if (int ret = getc_block_header(g, c, table_id)) return ret;
      if (table_id >= MAX_DHT_TABLES || !d.dht[table_id].defined)
        return fail(g, -51, "ERROR : huffman_decode_data_mem : huffman table {%u} undefined.",
                    table_id);
      build_huffman_decode(d, static_cast<int>(table_id), h);
      br = BitReader(c.p, c.end);
      marker = 0;
    }

    // Plain symbols resolved by the table, one or two per look-up, without a
    // branch on their kind: a run stores a zero where a zero already is, and
    // a missing second symbol (0) stores a zero and moves nothing. count
    // stays within limit, so every store lands in qdata[0..npix].
    for (;;) {
      unsigned v;
      if (!br.peek(v)) break;
      const std::uint32_t e = h.lut[v];
      if (!(e & kPlain)) break;
      br.skip(static_cast<int>((e >> 20) & 0xF));
      for (const long long symbol : {static_cast<long long>(e & 0xFF), static_cast<long long>((e >> 8) & 0xFF)}) {
        // Masks rather than branches: runs and coefficients alternate at random.
        const long long coefficient = -static_cast<long long>(symbol >= 107);  // all ones or zero
        const long long step = (symbol & ~coefficient) | (1 & coefficient);
        if (step > limit - count) return past_buffer(g, coefficient ? 1 : 2);
        qdata[count] = static_cast<std::int16_t>((symbol - 180) & coefficient);
        count += step;
      }
    }

    int symbol;
    const int r = decode_symbol(g, br, h, symbol, marker);
    if (r < 0) return r;
    if (r == 1) {
      c.p = br.position();
      if (blocks == 3) {
        while (marker == COM_WSQ) {
          std::vector<char> text;
          if (int ret = getc_comment(g, c, text)) return ret;
          if (int ret = getc_marker_wsq(g, c, Expect::ANY, marker)) return ret;
        }
      }
      continue;
    }

    if (symbol >= 107 && symbol <= 254) {  // the common case first
      if (count >= limit) return past_buffer(g, 1);
      qdata[count++] = static_cast<std::int16_t>(symbol - 180);
    } else if (symbol >= 1 && symbol <= 100) {
      if (symbol > limit - count) return past_buffer(g, 2);
      count += symbol;  // zeros are already there
    } else if (symbol >= 101 && symbol <= 104) {
      unsigned v;
      if (int ret = br.bits(g, symbol <= 102 ? 8 : 16, v)) return ret;
      if (count >= limit) return past_buffer(g, 1);
      const int value = (symbol & 1) ? static_cast<int>(v) : -static_cast<int>(v);
      qdata[count++] = static_cast<std::int16_t>(value);
    } else if (symbol == 105 || symbol == 106) {
      unsigned run;
      if (int ret = br.bits(g, symbol == 105 ? 8 : 16, run)) return ret;
      if (static_cast<long long>(run) > limit - count) return past_buffer(g, symbol == 105 ? 3 : 4);
      count += run;
    } else {
      return fail(g, -52, "ERROR: huffman_decode_data_mem : Invalid code %d (%x).", symbol, symbol);
    }
  }
  return 0;
}

}  // namespace wsq_detail
