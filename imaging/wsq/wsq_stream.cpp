// Marker segments of a WSQ stream: reading primitives, tables, headers and the
// NIST comment that carries the scanning resolution.
#include "imaging/wsq/wsq_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace wsq_detail {

// Formats into a 256-byte buffer, cutting longer text, stores it as the reason and returns code
// unchanged, so callers can write return fail(...).
int fail(Diag& g, int code, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  g.reason = text;
  return code;
}

// At end of input it reports -39 and leaves the cursor where it was.
int getc_byte(Diag& g, Cursor& c, unsigned& out) {
  if (c.p >= c.end) {
    fail(g, -39, "ERROR : getc_byte : premature End Of Buffer");
    return -39;  // spelled out, so that callers are seen to get an error
  }
  out = *c.p++;
  return 0;
}

// All or nothing: with fewer than n bytes left nothing is copied and the cursor stays; n of zero
// succeeds even at end of input.
int getc_bytes(Diag& g, Cursor& c, std::uint8_t* out, std::size_t n) {
  if (c.left() < n) {
    fail(g, -40, "ERROR : getc_bytes : premature End Of Buffer");
    return -40;
  }
  if (n) std::memcpy(out, c.p, n);
  c.p += n;
  return 0;
}

// Big-endian: bytes 0x01 0x2C give 300.
int getc_ushort(Diag& g, Cursor& c, unsigned& out) {
  std::uint8_t b[2];
  if (int ret = getc_bytes(g, c, b, 2)) return ret;
  out = (unsigned(b[0]) << 8) | b[1];
  return 0;
}

// Big-endian: bytes 00 00 01 00 give 256.
int getc_uint(Diag& g, Cursor& c, std::uint32_t& out) {
  std::uint8_t b[4];
  if (int ret = getc_bytes(g, c, b, 4)) return ret;
  out = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  return 0;
}

// Example: v 12345 with scale 2 is divided by ten twice, giving about 123.45; scale 0 returns v as
// a float.
float scaled_value(std::uint32_t v, unsigned scale) {
  // Encoders divide by ten step by step in extended precision, rounding to
  // single precision each time; doing the same keeps the pixels identical.
  float f = static_cast<float>(v);
  for (unsigned i = 0; i < scale; ++i) f = static_cast<float>(static_cast<long double>(f) * 0.1L);
  return f;
}

// Segments allowed between others: transform, quantization and Huffman tables, and comments.
static bool is_table_or_com(unsigned m) {
  return m == DTT_WSQ || m == DQT_WSQ || m == DHT_WSQ || m == COM_WSQ;
}

// Reads a two-byte marker and checks it against what the caller's position allows, each
// expectation with its own code from -88 to -92; marker holds the value read even when it is
// refused.
int getc_marker_wsq(Diag& g, Cursor& c, Expect expect, unsigned& marker) {
  if (int ret = getc_ushort(g, c, marker)) return ret;
  switch (expect) {
    case Expect::SOI:
      if (marker != SOI_WSQ) {
        return fail(g, -88, "ERROR : getc_marker_wsq : No SOI marker. {%04X}", marker);
      }
      return 0;
    case Expect::TBLS_N_SOF:
      if (!is_table_or_com(marker) && marker != SOF_WSQ) {
        return fail(g, -89, "ERROR : getc_marker_wsq : No SOF, Table, or comment markers.");
      }
      return 0;
    case Expect::TBLS_N_SOB:
      if (!is_table_or_com(marker) && marker != SOB_WSQ) {
        return fail(g, -90, "ERROR : getc_marker_wsq : No SOB, Table, or comment markers.{%04X}",
                    marker);
      }
      return 0;
    case Expect::ANY:
      // ANY needs a high byte of 0xFF and a value from SOI to COM, 0xFFA0 to 0xFFA8.
      if ((marker & 0xFF00) != 0xFF00) {
        return fail(g, -91, "ERROR : getc_marker_wsq : no marker found {%04X}", marker);
      }
      if (marker < SOI_WSQ || marker > COM_WSQ) {
        return fail(g, -92, "ERROR : getc_marker_wsq : {%04X} not a valid marker", marker);
      }
      return 0;
  }
  // Reached only for an Expect value outside its enumerators.
  return 0;
}

// Expands a half-filter (centre tap first) into the full symmetric filter.
static void expand_filter(const std::vector<float>& half, int size, bool lowpass,
                          std::vector<float>& out) {
  // Taps sit around index a = half.size() - 1; odd sizes centre on a and mirror with alternating
  // signs, so size 3 with half {h0, h1} gives {-h1, h0, -h1}.
  out.assign(static_cast<std::size_t>(size), 0.0f);
  const int a = static_cast<int>(half.size()) - 1;
  for (int i = 0; i <= a; ++i) {
    const float sgn = (i % 2 == 0) ? 1.0f : -1.0f;
    if (size % 2 == 1) {
      out[a + i] = sgn * half[i];
      if (i > 0) out[a - i] = out[a + i];
    } else if (lowpass) {
      out[a + i + 1] = -sgn * half[i];  // sign of i + 1
      out[a - i] = out[a + i + 1];
    } else {
      out[a + i + 1] = sgn * half[i];
      out[a - i] = -out[a + i + 1];
    }
  }
}

// Reads the highpass then lowpass half filters, each coefficient a sign byte, a scale byte and a
// 32-bit magnitude, then expands both into d.dtt and marks them defined.
static int getc_transform_table(wsq_decoder& d, Diag& g, Cursor& c) {
  unsigned len, hisz, losz;
  if (int ret = getc_ushort(g, c, len)) return ret;
  if (int ret = getc_byte(g, c, hisz)) return ret;
  if (int ret = getc_byte(g, c, losz)) return ret;
  // Only the centre and one side are sent: 9 taps send 5 values, 8 taps send 4.
  std::vector<float> hi_half((hisz + 1) / 2), lo_half((losz + 1) / 2);
  for (std::vector<float>* half : {&hi_half, &lo_half}) {
    for (float& v : *half) {
      unsigned sign, scale;
      std::uint32_t mag;
      if (int ret = getc_byte(g, c, sign)) return ret;
      if (int ret = getc_byte(g, c, scale)) return ret;
      if (int ret = getc_uint(g, c, mag)) return ret;
      v = scaled_value(mag, scale);
      // Any nonzero sign byte negates the value.
      if (sign) v = -v;
    }
  }
  expand_filter(hi_half, static_cast<int>(hisz), false, d.dtt.hifilt);
  expand_filter(lo_half, static_cast<int>(losz), true, d.dtt.lofilt);
  d.dtt.hidef = true;
  d.dtt.lodef = true;
  return 0;
}

// A scale byte followed by a 16-bit value, divided by ten scale times.
static int getc_scaled_short(Diag& g, Cursor& c, float& out) {
  unsigned scale, v;
  if (int ret = getc_byte(g, c, scale)) return ret;
  if (int ret = getc_ushort(g, c, v)) return ret;
  out = scaled_value(v, scale);
  return 0;
}

// Reads q.cnt, then a qbss and a zbss value for each of the 64 subbands; the table is built
// locally and copied into d.dqt only after every read succeeds, so a truncated segment leaves the
// previous table in place.
static int getc_quantization_table(wsq_decoder& d, Diag& g, Cursor& c) {
  unsigned len;
  if (int ret = getc_ushort(g, c, len)) return ret;
  wsq_quant_table q;
  if (int ret = getc_scaled_short(g, c, q.cnt)) return ret;
  for (int k = 0; k < NUM_SUBBANDS; ++k) {
    if (int ret = getc_scaled_short(g, c, q.qbss[k])) return ret;
    if (int ret = getc_scaled_short(g, c, q.zbss[k])) return ret;
  }
  q.defined = true;
  d.dqt = q;
  return 0;
}

// A segment can hold several tables, each an id byte, 16 counts of codes per length and that many
// symbol values; bytes_left counts down from the segment length until used up.
static int getc_huffman_table(wsq_decoder& d, Diag& g, Cursor& c) {
  unsigned len;
  if (int ret = getc_ushort(g, c, len)) return ret;
  long bytes_left = static_cast<long>(len) - 2;
  // The length counts its own two bytes, so 2 or less holds no table.
  if (bytes_left <= 0) {
    return fail(g, -2, "ERROR : getc_huffman_table : no huffman table bytes remaining");
  }
  bool first = true;
  while (bytes_left > 0) {
    unsigned id;
    if (int ret = getc_byte(g, c, id)) return ret;
    std::uint8_t bits[16];
    if (int ret = getc_bytes(g, c, bits, 16)) return ret;
    int total = 0;
    for (std::uint8_t b : bits) total += b;
    // The counts sum to the number of symbol values; more than MAX_HUFFCOUNTS is refused before
    // any value is read.
    if (total > MAX_HUFFCOUNTS) {
      return fail(g, -4, "ERROR : getc_huffman_table : num_hufvals (%d) is largerthan MAX_HUFFCOUNTS (%d)",
                  total, MAX_HUFFCOUNTS);
    }
    if (id >= MAX_DHT_TABLES) {
      return fail(g, -2, "ERROR : getc_huffman_table : huffman table number %u out of range 0..7", id);
    }
    wsq_huffman_table t;
    // t is complete before it is stored, so a truncated table leaves d.dht[id] as it was.
    if (int ret = getc_bytes(g, c, t.huffvalues, static_cast<std::size_t>(total))) return ret;
    std::memcpy(t.huffbits, bits, 16);
    t.nvalues = total;
    t.defined = true;
    // Only the first table of a segment may replace a defined id; any later one whose id is
    // already defined, from this segment or an earlier one, fails.
    if (!first && d.dht[id].defined)
      return fail(g, -2, "ERROR : getc_huffman_table : huffman table %u defined twice in one segment", id);
    d.dht[id] = t;
    first = false;
    // Example: a table with 12 values takes 1 + 16 + 12 = 29 bytes, so a length of 31 holds
    // exactly that table; an overshoot makes bytes_left negative and ends the loop.
    bytes_left -= 1 + 16 + total;
  }
  return 0;
}

// The length counts itself, so len - 2 bytes of text follow, and len below 2 reads none; one extra
// zero ends text as a C string.
int getc_comment(Diag& g, Cursor& c, std::vector<char>& text) {
  unsigned len;
  if (int ret = getc_ushort(g, c, len)) return ret;
  const std::size_t n = len >= 2 ? len - 2 : 0;
  text.assign(n + 1, '\0');
  return getc_bytes(g, c, reinterpret_cast<std::uint8_t*>(text.data()), n);
}

// Comments are read and dropped; any marker other than the four handled fails with -93.
int getc_table_wsq(wsq_decoder& d, Diag& g, Cursor& c, unsigned marker) {
  switch (marker) {
    case DTT_WSQ: return getc_transform_table(d, g, c);
    case DQT_WSQ: return getc_quantization_table(d, g, c);
    case DHT_WSQ: return getc_huffman_table(d, g, c);
    case COM_WSQ: {
      std::vector<char> text;
      return getc_comment(g, c, text);
    }
    default:
      return fail(g, -93, "ERROR: getc_table_wsq : Invalid table defined -> {%u}", marker);
  }
}

// Reads the fields in stream order, height before width, and stops at the first failed read,
// leaving d.frame unchanged; the shift and scale each come as a scale byte before a 16-bit value.
int getc_frame_header_wsq(wsq_decoder& d, Diag& g, Cursor& c) {
  unsigned len, black, white, height, width, em, m, er, r, enc, soft;
  int ret;
  if ((ret = getc_ushort(g, c, len)) || (ret = getc_byte(g, c, black)) ||
      (ret = getc_byte(g, c, white)) || (ret = getc_ushort(g, c, height)) ||
      (ret = getc_ushort(g, c, width)) || (ret = getc_byte(g, c, em)) ||
      (ret = getc_ushort(g, c, m)) || (ret = getc_byte(g, c, er)) ||
      (ret = getc_ushort(g, c, r)) || (ret = getc_byte(g, c, enc)) ||
      (ret = getc_ushort(g, c, soft)))
    return ret;
  wsq_frame_header& f = d.frame;
  f.black = static_cast<int>(black);
  f.white = static_cast<int>(white);
  f.height = static_cast<int>(height);
  f.width = static_cast<int>(width);
  f.m_shift = scaled_value(m, em);
  f.r_scale = scaled_value(r, er);
  f.encoder = static_cast<int>(enc);
  f.software = static_cast<int>(soft);
  return 0;
}

// Reads the length field, then the byte naming the block's Huffman table.
int getc_block_header(Diag& g, Cursor& c, unsigned& table_id) {
  unsigned len;
  if (int ret = getc_ushort(g, c, len)) return ret;
  return getc_byte(g, c, table_id);
}

// ---- NIST comment: "name value" lines ----

namespace {

// Longest name or value a comment line may have.
constexpr std::size_t MAX_FET_TEXT = 511;

// Pairs kept in the order names are first seen; the bool is false when the line had no value.
struct Fet {
  // value absent is represented by has_value == false
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> items;
};

// Each line is a name up to the first blank, blanks, then a value up to the newline; a repeated
// name overwrites the earlier value in place. Example: "PPI 500\nX\n" gives PPI with "500" and X
// with no value.
int string2fet(Diag& g, const char* s, Fet& fet) {
  fet.items.reserve(100);
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
  while (*s) {
    std::string name, value;
    while (*s && !blank(*s)) name += *s++;
    while (*s && blank(*s)) ++s;
    while (*s && *s != '\n') value += *s++;
    while (*s && (blank(*s) || *s == '\n')) ++s;
    if (name.size() > MAX_FET_TEXT || value.size() > MAX_FET_TEXT) {
      return fail(g, -2, "ERROR : string2fet : name or value longer than %zu characters", MAX_FET_TEXT);
    }
    // Only text that starts with a blank gets here, as the skip above strips leading blanks from
    // every later line.
    if (name.empty()) {
      return fail(g, -2, "ERROR : string2fet : empty name string found");
    }
    std::pair<bool, std::string> v{!value.empty(), value};
    bool replaced = false;
    for (auto& item : fet.items) {
      if (item.first == name) {
        item.second = v;
        replaced = true;
        break;
      }
    }
    if (!replaced) fet.items.emplace_back(std::move(name), std::move(v));
  }
  return 0;
}

// len counts its own bytes, so start + len is the next marker; the segment is refused unless at
// least one byte of input follows it.
int skip_marker_segment(Diag& g, Cursor& c, unsigned marker) {
  const std::uint8_t* start = c.p;
  unsigned len;
  if (int ret = getc_ushort(g, c, len)) return ret;
  if (len >= static_cast<std::size_t>(c.end - start)) {
    return fail(g, -2,
                "ERROR : getc_skip_marker_segment : unexpected end of buffer when parsing marker %u "
                "segment of length %u",
                marker, len);
  }
  c.p = start + len;
  return 0;
}

}  // namespace

// Walks segments from the start of the input up to the first SOB; the first comment whose text
// starts with NIST_COM is parsed and its PPI returned. No such comment gives -1, while a NIST
// comment without PPI fails.
int getc_ppi_wsq(Diag& g, const std::uint8_t* data, std::size_t len, int& ppi) {
  static const char header[] = "NIST_COM";
  constexpr std::size_t hlen = sizeof header - 1;
  Cursor c{data, data + len};
  unsigned marker;
  if (int ret = getc_marker_wsq(g, c, Expect::SOI, marker)) return ret;
  if (int ret = getc_marker_wsq(g, c, Expect::ANY, marker)) return ret;
  while (marker != SOB_WSQ) {
    // Compares the header just past the two length bytes without consuming them; the left() check
    // keeps the comparison inside the input.
    if (marker == COM_WSQ && c.left() >= 2 + hlen && std::memcmp(c.p + 2, header, hlen) == 0) {
      std::vector<char> text;
      if (int ret = getc_comment(g, c, text)) return ret;
      Fet fet;
      if (int ret = string2fet(g, text.data(), fet)) return ret;
      for (const auto& item : fet.items) {
        if (item.first != "PPI") continue;
        // A PPI line without a value gives -1.
        if (!item.second.first) {
          ppi = -1;
        } else {
          // strtol reads the leading number, giving 0 when there is none, and the clamp keeps it
          // within int; "500 dpi" gives 500.
          long v = std::strtol(item.second.second.c_str(), nullptr, 10);
          ppi = v > 1000000 ? 1000000 : v < -1000000 ? -1000000 : static_cast<int>(v);
        }
        return 0;
      }
      return fail(g, -2, "ERROR : extractfet_ret : feature %s not found", "PPI");
    }
    // Every other segment, tables and the frame header included, is skipped by its length field.
    if (int ret = skip_marker_segment(g, c, marker)) return ret;
    if (int ret = getc_marker_wsq(g, c, Expect::ANY, marker)) return ret;
  }
  // Reached SOB without finding a NIST comment.
  ppi = -1;
  return 0;
}

}  // namespace wsq_detail
