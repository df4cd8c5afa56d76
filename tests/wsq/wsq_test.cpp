// WSQ decoder: real streams, hand-built streams and damaged ones.
#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_corpus(const std::string& name) {
  std::ifstream f(std::string(VAZI_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Result {
  int rc = 0;
  int width = 0, height = 0, ppi = 0;
  Bytes gray;
  std::string log;  // the reason of a failure
};

Result decode(wsq_decoder& dec, const Bytes& in) {
  Result r;
  r.width = r.height = r.ppi = -7;
  const DecoderResult res = WSQ_decode_stream(dec, in.data(), in.size(), r.gray, r.width, r.height, r.ppi);
  r.rc = res.code;
  r.log = res.reason;
  return r;
}

Result decode(const Bytes& in) {
  wsq_decoder dec;
  return decode(dec, in);
}

// The segment (marker included) of the first marker m before the first SOB.
Bytes segment_of(const Bytes& s, unsigned m) {
  std::size_t i = 2;
  while (i + 4 <= s.size()) {
    const unsigned marker = (s[i] << 8) | s[i + 1];
    const std::size_t len = (s[i + 2] << 8) | s[i + 3];
    if (marker == m) return Bytes(s.begin() + i, s.begin() + i + 2 + len);
    if (marker == wsq_detail::SOB_WSQ) break;
    i += 2 + len;
  }
  ADD_FAILURE() << "segment not found";
  return {};
}

// WSQ streams inside a transaction: each starts with SOI followed by a table,
// comment or frame marker.
std::vector<Bytes> wsq_streams_in(const Bytes& file) {
  std::vector<Bytes> out;
  for (std::size_t i = 0; i + 4 <= file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xA0 && file[i + 2] == 0xFF &&
        (file[i + 3] == 0xA2 || (file[i + 3] >= 0xA4 && file[i + 3] <= 0xA8 && file[i + 3] != 0xA7)))
      out.emplace_back(file.begin() + i, file.end());
  }
  return out;
}

// ---- hand-built streams ----
// One block, one Huffman table in which every code is 8 bits long, so that
// each data byte is one symbol: byte b stands for symbol b + 1 (1..254) and
// byte 0xFE for the invalid symbol 0.
struct Builder {
  Bytes b;
  void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) { u8(v >> 8); u8(v & 0xFF); }
  void add(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }
};

struct Synthetic {
  int width = 32, height = 32;
  unsigned m = 100, em = 0, r = 1, er = 0;
  unsigned q = 10;  // bin width of subbands 0..59 (60..63 get 0)
  std::vector<int> zero_q;  // subbands whose bin width is 0 all the same
  Bytes dtt;  // a transform table segment in place of sample.wsq's
  bool with_dqt = true, with_dtt = true, with_dht = true;
  unsigned dht_id = 0, sob_id = 0;
  Bytes data;  // coded data, stuffed by build()
  bool stuff = true;
  bool with_eoi = true;

  Bytes build() const {
    static const Bytes dtt = segment_of(read_corpus("sample.wsq"), wsq_detail::DTT_WSQ);
    Builder o;
    o.u16(0xFFA0);
    if (with_dtt) o.add(this->dtt.empty() ? dtt : this->dtt);
    if (with_dqt) {
      o.u16(0xFFA5);
      o.u16(2 + 3 + 64 * 6);
      o.u8(2);
      o.u16(44);  // C = 0.44
      for (int k = 0; k < 64; ++k) {
        o.u8(0);
        const bool coded = k < 60 && std::find(zero_q.begin(), zero_q.end(), k) == zero_q.end();
        o.u16(coded ? q : 0);
        o.u8(0);
        o.u16(k < 60 ? 12 : 0);
      }
    }
    o.u16(0xFFA2);
    o.u16(17);
    o.u8(0);
    o.u8(255);
    o.u16(static_cast<unsigned>(height));
    o.u16(static_cast<unsigned>(width));
    o.u8(em);
    o.u16(m);
    o.u8(er);
    o.u16(r);
    o.u8(2);
    o.u16(0x1234);
    if (with_dht) {
      o.u16(0xFFA6);
      o.u16(2 + 1 + 16 + 255);
      o.u8(dht_id);
      for (int l = 1; l <= 16; ++l) o.u8(l == 8 ? 255 : 0);
      for (unsigned s = 1; s <= 254; ++s) o.u8(s);
      o.u8(0);
    }
    o.u16(0xFFA3);
    o.u16(3);
    o.u8(sob_id);
    for (std::uint8_t x : data) {
      o.u8(x);
      if (stuff && x == 0xFF) o.u8(0);
    }
    if (with_eoi) o.u16(0xFFA1);
    return o.b;
  }
};

// Symbols as data bytes.
constexpr std::uint8_t sym(int s) { return static_cast<std::uint8_t>(s == 0 ? 0xFE : s - 1); }

// 32x32 with no data in subbands 60..63 leaves 768 coefficients.
constexpr int kSyntheticCoefficients = 768;

Bytes zero_run(int n) {
  return {sym(106), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xFF)};
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---------------------------------------------------------------------------

TEST(WsqDecode, SampleHeaderValues) {
  const Bytes in = read_corpus("sample.wsq");
  wsq_decoder dec;
  std::vector<unsigned char> out;
  int w = 0, h = 0, depth = 0, ppi = 0, lossy = 0, enc = -1, soft = -1;
  const DecoderResult r = wsq_decode_mem(dec, out, w, h, depth, ppi, lossy, enc, soft, in.data(), in.size());
  ASSERT_TRUE(r.ok()) << r.reason;
  EXPECT_TRUE(r.reason.empty());
  EXPECT_EQ(w, 545);  // the frame header stores 622 (height) before 545
  EXPECT_EQ(h, 622);
  EXPECT_EQ(depth, 8);
  EXPECT_EQ(ppi, 500);
  EXPECT_EQ(lossy, 1);
  EXPECT_EQ(enc, 0);
  EXPECT_EQ(soft, 0);
  EXPECT_EQ(out.size(), 545u * 622u);
  // Filters are released at the end of a decode.
  EXPECT_FALSE(dec.dtt.lodef);
  EXPECT_FALSE(dec.dtt.hidef);
}

TEST(WsqDecode, CorpusStreamsDecodeToTheirStatedSize) {
  struct Case {
    const char* file;
    std::vector<std::pair<int, int>> sizes;  // in file order
  };
  const Case cases[] = {
      {"img.wsq", {{256, 256}}},
      {"type4-slaps.an2k", {{1608, 1000}, {412, 1000}, {392, 1000}, {1572, 1000}}},
      {"valid1.1.an2", {{512, 512}}},
      // The records say 1800x1000 and 1800x900; their WSQ frames say otherwise,
      // and the frame is what the decoder reports.
      {"valid1.8.an2", {{1600, 976}, {1600, 976}, {1600, 800}}},
      {"type9-15.an2k", {{900, 2500}}},
      {"valid1.14.an2", {{784, 1133}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto streams = wsq_streams_in(read_corpus(c.file));
    ASSERT_EQ(streams.size(), c.sizes.size());
    wsq_decoder dec;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      const Result r = decode(dec, streams[i]);
      ASSERT_EQ(r.rc, 0) << r.log;
      EXPECT_EQ(r.width, c.sizes[i].first);
      EXPECT_EQ(r.height, c.sizes[i].second);
      EXPECT_EQ(r.gray.size(), std::size_t(r.width) * r.height);
      EXPECT_TRUE(r.log.empty()) << r.log;
    }
  }
}

std::uint64_t fnv1a(const Bytes& gray) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : gray) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

TEST(WsqDecode, CorpusOutputsStayBitIdentical) {
  // FNV-1a 64 of the gray bytes as the decoder produced them before its fast
  // paths were written (the same hashes the command-line tool prints). Any
  // change in rounding or in coefficient placement shows up here.
  struct Case {
    const char* file;
    std::vector<std::uint64_t> hashes;  // in file order
  };
  const Case cases[] = {
      {"sample.wsq", {0x615b3e7f2445b0b6}},
      {"img.wsq", {0x1d76c7ba1bc8d82e}},
      {"type4-slaps.an2k",
       {0x004fff111e5dd1e1, 0xcbcff04a4224a186, 0x2d49ed969f25a327, 0x8e425b71ce8b591c}},
      {"valid1.1.an2", {0xc00aece975b40ca7}},
      {"valid1.8.an2", {0xe5a4ab4ea41bcfbb, 0x4697c52b9f852c11, 0x7c636eb32a34569b}},
      {"valid1.14.an2", {0x33ad7334ae83659c}},
      {"type9-15.an2k", {0x26a284153a70dad3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto streams = wsq_streams_in(read_corpus(c.file));
    ASSERT_EQ(streams.size(), c.hashes.size());
    wsq_decoder dec;  // one per file, as the dispatcher keeps one
    wsq_decoder timed;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      const Result r = decode(dec, streams[i]);
      ASSERT_EQ(r.rc, 0);
      EXPECT_EQ(fnv1a(r.gray), c.hashes[i]) << "stream " << i << std::hex << " got 0x" << fnv1a(r.gray);
      // Timed decodes convert in a separate pass instead of in the last row pass.
      wsq_detail::StageTimes times;
      wsq_detail::DecodeOptions options;
      options.times = &times;
      wsq_detail::FrameInfo info;
      Bytes gray;
      ASSERT_TRUE(wsq_detail::decode_frame(timed, streams[i].data(), streams[i].size(), gray, info,
                                           options).ok());
      EXPECT_EQ(gray, r.gray) << "stream " << i;
      EXPECT_GT(times.transform, 0.0);
    }
  }
}

TEST(WsqDecode, SubbandsTileTheFrame) {
  // Dequantization writes the subbands only, so together they must cover
  // every pixel exactly once, whatever the frame size.
  for (int w : {1, 2, 3, 7, 16, 31, 545, 1608}) {
    for (int h : {1, 2, 5, 33, 622, 1000}) {
      wsq_detail::Trees t;
      wsq_detail::build_trees(w, h, t);
      std::vector<int> hits(std::size_t(w) * h, 0);
      for (const wsq_detail::Rect& r : t.q) {
        ASSERT_GE(r.lenx, 0);
        ASSERT_GE(r.leny, 0);
        ASSERT_LE(r.x + r.lenx, w);
        ASSERT_LE(r.y + r.leny, h);
        for (int y = r.y; y < r.y + r.leny; ++y)
          for (int x = r.x; x < r.x + r.lenx; ++x) ++hits[std::size_t(y) * w + x];
      }
      for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i], 1) << w << "x" << h << " at " << i;
    }
  }
}

TEST(WsqDecode, FrameBufferAllocationFailures) {
  // An allocation that fails says so with its own code, not the code of a
  // refused frame size; the budget stands in for a machine out of memory.
  const Bytes sample = read_corpus("sample.wsq");
  const std::size_t npix = 545 * 622;
  struct Case {
    std::size_t budget;
    const char* buffer;  // the one that does not fit, or null
  };
  const Case cases[] = {
      {0, "coefficients"},
      {3 * npix, "transform"},  // 2 bytes per pixel fit, 4 more do not
      {7 * npix, "image"},
      {8 * npix, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    wsq_decoder dec;
    wsq_detail::DecodeOptions options;
    options.max_buffer_bytes = c.budget;
    wsq_detail::FrameInfo info;
    Bytes gray;
    const DecoderResult r = wsq_detail::decode_frame(dec, sample.data(), sample.size(), gray, info, options);
    if (!c.buffer) {
      EXPECT_TRUE(r.ok()) << r.reason;
      continue;
    }
    EXPECT_EQ(r.code, WSQ_ERR_MEMORY);
    EXPECT_NE(r.code, WSQ_ERR_FRAME_SIZE);
    EXPECT_EQ(r.reason.rfind("ERROR : wsq_decode_mem : no memory for the " + std::string(c.buffer), 0), 0u)
        << r.reason;
    EXPECT_FALSE(dec.dtt.lodef);  // the filters are released on this path too
  }
}

// Canonical Huffman codes of every length from 1 to 16, written by a plain
// bit writer with 0xFF00 stuffing, against what the decoder stores.
TEST(WsqDecode, HuffmanCodesOfEveryLength) {
  // One code of each length 1..15 and two of length 16: a complete code whose
  // last code is all ones, so 0xFF bytes (and stuffing) are frequent.
  struct Code {
    int len;
    unsigned bits;
    int symbol;
  };
  const int symbols[17] = {181, 179, 100, 101, 102, 103, 104, 105, 106, 190, 170, 254, 107, 1, 2, 183, 178};
  std::vector<Code> codes;
  unsigned code = 0;
  for (int l = 1, i = 0; l <= 16; ++l) {
    for (int n = 0; n < (l == 16 ? 2 : 1); ++n) codes.push_back({l, code++, symbols[i++]});
    code <<= 1;
  }

  Bytes data;
  std::uint64_t acc = 0;
  int nacc = 0;
  const auto put = [&](unsigned v, int n) {
    acc = (acc << n) | (v & ((1u << n) - 1));
    nacc += n;
    while (nacc >= 8) {
      const std::uint8_t b = static_cast<std::uint8_t>(acc >> (nacc - 8));
      data.push_back(b);
      if (b == 0xFF) data.push_back(0x00);
      nacc -= 8;
    }
  };
  std::vector<std::int16_t> want;
  std::uint32_t seed = 99;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 20000; ++i) {
    // Short codes most often, as in real data, but every length many times.
    const std::size_t pick = (next() >> 8) % 4 == 0 ? (next() >> 8) % codes.size() : (next() >> 8) % 3;
    const Code& c = codes[pick];
    put(c.bits, c.len);
    const int s = c.symbol;
    if (s >= 1 && s <= 100) {
      want.insert(want.end(), static_cast<std::size_t>(s), 0);
    } else if (s >= 101 && s <= 104) {
      const int n = s <= 102 ? 8 : 16;
      const unsigned v = (next() >> 7) & ((1u << n) - 1) & 0x7FFF;
      put(v, n);
      want.push_back(static_cast<std::int16_t>((s & 1) ? int(v) : -int(v)));
    } else if (s == 105 || s == 106) {
      const unsigned run = (next() >> 9) & (s == 105 ? 0xFF : 0x3FF);
      put(run, s == 105 ? 8 : 16);
      want.insert(want.end(), run, 0);
    } else {
      want.push_back(static_cast<std::int16_t>(s - 180));
    }
  }
  if (nacc > 0) put(0x7F, 8 - nacc);  // pad with ones: a prefix of the all-ones code

  Builder o;
  o.u16(0xFFA6);
  o.u16(2 + 1 + 16 + static_cast<unsigned>(codes.size()));
  o.u8(5);
  for (int l = 1; l <= 16; ++l) o.u8(l == 16 ? 2 : 1);
  for (const Code& c : codes) o.u8(static_cast<unsigned>(c.symbol));
  o.u16(0xFFA3);
  o.u16(3);
  o.u8(5);
  o.add(data);
  o.u16(0xFFA1);

  const int side = 2048;
  wsq_detail::Trees t;
  wsq_detail::build_trees(side, side, t);
  const std::size_t npix = std::size_t(side) * side;
  std::vector<std::int16_t> got(npix + 1, 0);
  ASSERT_LE(want.size(), npix);
  wsq_decoder dec;
  wsq_detail::Diag g;
  wsq_detail::Cursor cur{o.b.data(), o.b.data() + o.b.size()};
  ASSERT_EQ(wsq_detail::huffman_decode_data_mem(dec, g, cur, t, got.data(), npix), 0) << g.reason;
  EXPECT_EQ(cur.p, o.b.data() + o.b.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(want.size()), got.end(),
                          [](std::int16_t v) { return v == 0; }));
}

// Coefficients for every subband of a frame, some of them zero throughout,
// coded with the one-byte symbols of Synthetic: runs of zeros as symbol 106.
// Subbands listed in omit are left out of the data (their bin width is 0).
Bytes coded_subbands(int width, int height, const std::vector<int>& zero, const std::vector<int>& omit,
                     std::uint32_t seed) {
  wsq_detail::Trees t;
  wsq_detail::build_trees(width, height, t);
  std::vector<int> values;
  for (int k = 0; k < 60; ++k) {
    const bool zeros = std::find(zero.begin(), zero.end(), k) != zero.end();
    const bool coded = std::find(omit.begin(), omit.end(), k) == omit.end();
    for (int i = 0; i < t.q[k].lenx * t.q[k].leny; ++i) {
      seed = seed * 1664525u + 1013904223u;
      if (coded) values.push_back(!zeros && (seed >> 24) % 4 == 0 ? static_cast<int>((seed >> 8) % 147) - 73 : 0);
    }
  }
  Bytes data;
  for (std::size_t i = 0; i < values.size();) {
    std::size_t run = 0;
    while (i + run < values.size() && values[i + run] == 0 && run < 65535) ++run;
    if (run > 0) {
      data.insert(data.end(), {sym(106), static_cast<std::uint8_t>(run >> 8), static_cast<std::uint8_t>(run)});
      i += run;
    } else {
      data.push_back(sym(values[i++] + 180));
    }
  }
  return data;
}

TEST(WsqDecode, SubbandsOfZerosGiveTheSameImage) {
  // Whole subbands of zeros, coded as such or not coded at all (bin width 0),
  // are skipped by the transform. The hashes are those the decoder gave before
  // it skipped anything, so any term left out that was not zero shows.
  struct Case {
    std::vector<int> zero;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {{}, 0xa0e0b56dcfe7b462},
      {{53, 55}, 0x4bc3d7c2cea86997},  // node 2 (high part first across): its right column half
      {{52, 53, 54, 55}, 0x9935f67d4928b3d7},  // node 2 entirely: node 0 reads zeros on its right
      {{58, 59}, 0x8e5090e82614905b},  // node 3 (high part first down): its lower, low-pass lines
      {{0, 1, 2, 3, 4, 5, 6}, 0x98fb02369a83c6bf},  // node 19 and so node 15
      {{51, 56, 57}, 0xa1618ff9e34ada83},
  };
  for (const Case& c : cases) {
    for (const bool omit : {false, true}) {
      SCOPED_TRACE(testing::Message() << "zero subbands " << testing::PrintToString(c.zero) << (omit ? ", not coded" : ", coded"));
      Synthetic s;
      s.width = 83;
      s.height = 67;
      if (omit) s.zero_q = c.zero;
      s.data = coded_subbands(s.width, s.height, c.zero, s.zero_q, 7);
      const Result r = decode(s.build());
      ASSERT_EQ(r.rc, 0) << r.log;
      EXPECT_EQ(fnv1a(r.gray), c.hash) << std::hex << "0x" << fnv1a(r.gray);
    }
  }
}

TEST(WsqDecode, OverfullHuffmanTableDecodesAsTheBitwiseWalk) {
  // Counts that assign more codes than the lengths hold: one of length 1 and
  // three of length 2 (the last, 100, has three bits). The decoder must read
  // such damaged tables exactly as the canonical walk of the standard does.
  const unsigned char counts[16] = {1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  const int values[] = {181, 170, 5, 200, 190, 160};
  int maxcode[17], mincode[17], valptr[17];
  for (int l = 1, code = 0, k = 0; l <= 16; ++l, code <<= 1) {
    maxcode[l] = counts[l - 1] ? code + counts[l - 1] - 1 : -1;
    mincode[l] = code;
    valptr[l] = k;
    code += counts[l - 1];
    k += counts[l - 1];
  }
  Bytes data;
  std::uint32_t seed = 5;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    data.push_back(static_cast<std::uint8_t>((seed >> 24) % 255));  // no 0xFF: nothing stuffed
  }
  // The walk, bit by bit, over whole symbols.
  std::vector<std::int16_t> want;
  for (std::size_t bit = 0, nbits = data.size() * 8;;) {
    const auto next = [&] { return (data[bit / 8] >> (7 - bit % 8)) & 1; };
    if (bit >= nbits) break;
    int code = next(), l = 1;
    std::size_t at = bit + 1;
    bool whole = true;
    while (code > maxcode[l]) {
      if (at >= nbits) {
        whole = false;
        break;
      }
      bit = at++;
      code = (code << 1) | next();
      ++l;
    }
    if (!whole) break;
    bit = at;
    const int symbol = values[valptr[l] + code - mincode[l]];
    if (symbol <= 100)
      want.insert(want.end(), static_cast<std::size_t>(symbol), 0);
    else
      want.push_back(static_cast<std::int16_t>(symbol - 180));
  }

  Builder o;
  o.u16(0xFFA6);
  o.u16(2 + 1 + 16 + 6);
  o.u8(1);
  for (unsigned char c : counts) o.u8(c);
  for (int v : values) o.u8(static_cast<unsigned>(v));
  o.u16(0xFFA3);
  o.u16(3);
  o.u8(1);
  o.add(data);
  o.u16(0xFFA1);
  const int side = 512;
  wsq_detail::Trees t;
  wsq_detail::build_trees(side, side, t);
  const std::size_t npix = std::size_t(side) * side;
  std::vector<std::int16_t> got(npix + 1, 0);
  ASSERT_LE(want.size(), npix);
  wsq_decoder dec;
  wsq_detail::Diag g;
  wsq_detail::Cursor cur{o.b.data(), o.b.data() + o.b.size()};
  ASSERT_EQ(wsq_detail::huffman_decode_data_mem(dec, g, cur, t, got.data(), npix), 0) << g.reason;
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(want.size()), got.end(),
                          [](std::int16_t v) { return v == 0; }));
}

// A transform table with filters of the given (odd) lengths, taps made up.
Bytes transform_table(unsigned hisz, unsigned losz) {
  Builder o;
  o.u16(0xFFA4);
  o.u16(2 + 2 + 6 * ((hisz + 1) / 2 + (losz + 1) / 2));
  o.u8(hisz);
  o.u8(losz);
  std::uint32_t seed = hisz * 31 + losz;
  for (unsigned n : {(hisz + 1) / 2, (losz + 1) / 2}) {
    for (unsigned i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      o.u8(seed >> 31);                           // sign
      o.u8(6);                                    // scale
      const std::uint32_t mag = i == 0 ? 700000 : (seed >> 12) % (400000 / (i + 1));
      o.u16(mag >> 16);
      o.u16(mag & 0xFFFF);
    }
  }
  return o.b;
}

TEST(WsqDecode, FilterLengthsOtherThanNineAndSeven) {
  // Other filter pairs take the general paths of the transform; the hashes
  // are those the decoder gave before its fast paths were written.
  struct Case {
    unsigned hisz, losz;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {1, 1, 0x3b8201d621a9e5bf},   {3, 5, 0x7c49359cb024ab58},   {9, 7, 0x8462c7e07ff60306},
      {11, 13, 0xa429265763e51f58}, {31, 29, 0x0cb7d5127c5c9c66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hisz << "/" << c.losz);
    Synthetic s;
    s.width = 83;
    s.height = 67;
    s.dtt = transform_table(c.hisz, c.losz);
    s.zero_q = {53, 55};
    s.data = coded_subbands(s.width, s.height, {54}, s.zero_q, 11);
    const Result r = decode(s.build());
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(fnv1a(r.gray), c.hash) << std::hex << "0x" << fnv1a(r.gray);
  }
}

TEST(WsqDecode, AllZeroCoefficientsGiveTheShift) {
  // Every coefficient zero: each pixel is m_shift + 0.5 truncated.
  Synthetic s;
  s.m = 9876;
  s.em = 2;  // 98.76 -> 99
  s.data = zero_run(kSyntheticCoefficients);
  const Result r = decode(s.build());
  ASSERT_EQ(r.rc, 0) << r.log;
  EXPECT_EQ(r.width, 32);
  EXPECT_EQ(r.height, 32);
  EXPECT_EQ(r.ppi, -1);  // no NIST comment
  ASSERT_EQ(r.gray.size(), 1024u);
  for (unsigned char v : r.gray) ASSERT_EQ(v, 99);
}

TEST(WsqDecode, TinyFrames) {
  // Subbands of one sample or none at all, filters longer than the lines.
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {1, 3}, {3, 2}, {5, 7}, {33, 17}, {2, 300}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Synthetic s;
    s.width = w;
    s.height = h;
    const int coefficients = w * h - (w / 2) * (h / 2);  // all but subbands 60..63
    s.data = zero_run(coefficients);
    const Result flat = decode(s.build());
    ASSERT_EQ(flat.rc, 0) << flat.log;
    ASSERT_EQ(flat.gray.size(), std::size_t(w) * h);
    for (unsigned char v : flat.gray) ASSERT_EQ(v, 100);
    s.data = cat({sym(181), sym(250)}, zero_run(coefficients - 2));
    if (coefficients < 2) s.data = {sym(181)};
    const Result busy = decode(s.build());
    ASSERT_EQ(busy.rc, 0) << busy.log;
    EXPECT_EQ(busy.gray.size(), std::size_t(w) * h);
  }
}

TEST(WsqDecode, ZeroRunOfLengthZeroStoresNothing) {
  Synthetic s;
  s.data = cat({sym(105), 0}, zero_run(kSyntheticCoefficients));
  const Result r = decode(s.build());
  EXPECT_EQ(r.rc, 0) << r.log;
}

TEST(WsqDecode, ShiftValueArithmetic) {
  Synthetic s;
  s.m = 12345;
  s.em = 2;
  s.data = zero_run(kSyntheticCoefficients);
  wsq_decoder dec;
  ASSERT_EQ(decode(dec, s.build()).rc, 0);
  EXPECT_EQ(dec.frame.m_shift, 123.45f);
  EXPECT_EQ(dec.frame.encoder, 2);
  EXPECT_EQ(dec.frame.software, 0x1234);
}

TEST(WsqDecode, ConversionRounding) {
  // t = f * r_scale + m_shift + 0.5, clamped, fraction dropped.
  const float f[] = {255.1f, -0.9f, 16.99f, 0.0f, 254.4f, -1000.0f, 1000.0f};
  const std::uint8_t want[] = {255, 0, 17, 0, 254, 0, 255};
  std::uint8_t got[7];
  wsq_detail::conv_img_2_uchar(f, got, 7, 0.0f, 1.0f);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << "value " << f[i];
}

TEST(WsqDecode, CodedDataErrors) {
  struct Case {
    const char* what;
    Bytes data;
    bool stuff;
    bool eoi;
    int rc;
    const char* message;
  };
  const Case cases[] = {
      {"coefficient past the end", cat(zero_run(kSyntheticCoefficients), {sym(181)}), true, true,
       -51, "ERROR : huffman_decode_data_mem [1]: Decoded data extends past image buffer. "
            "Encoded data appears corrupt or non-standard."},
      {"short run past the end", cat(zero_run(700), {sym(100)}), true, true, -51,
       "ERROR : huffman_decode_data_mem [2]: "},
      {"8-bit run past the end", cat(zero_run(700), {sym(105), 69}), true, true, -51,
       "ERROR : huffman_decode_data_mem [3]: "},
      {"16-bit run past the end", zero_run(kSyntheticCoefficients + 1), true, true, -51,
       "ERROR : huffman_decode_data_mem [4]: "},
      {"invalid symbol", {sym(0)}, true, true, -52,
       "ERROR: huffman_decode_data_mem : Invalid code 0 (0)."},
      {"marker inside extra bits", {sym(101), 0xFF, 0xA1}, false, false, -41,
       "ERROR: getc_nextbits_wsq : No stuffed zeros"},
      {"input ends inside extra bits", {sym(103), 0x01}, true, false, -39,
       "ERROR : getc_byte : premature End Of Buffer"},
      {"input ends after 0xFF", {sym(181), 0xFF}, false, false, -39,
       "ERROR : getc_byte : premature End Of Buffer"},
      {"DRT among the tables after a block", {sym(181), 0xFF, 0xA7}, false, false, -93,
       "ERROR: getc_table_wsq : Invalid table defined -> {65447}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Synthetic s;
    s.data = c.data;
    s.stuff = c.stuff;
    s.with_eoi = c.eoi;
    const Result r = decode(s.build());
    EXPECT_EQ(r.rc, c.rc) << r.log;
    EXPECT_EQ(r.log.rfind(c.message, 0), 0u) << r.log;
    EXPECT_EQ(r.log.find('\n'), std::string::npos);  // one line
    EXPECT_TRUE(r.gray.empty());
    EXPECT_EQ(r.width, -7);  // untouched on failure
    EXPECT_EQ(r.height, -7);
  }
}

TEST(WsqDecode, TableErrors) {
  Synthetic undefined_table;
  undefined_table.sob_id = 3;
  Synthetic table_id_too_large;
  table_id_too_large.dht_id = 8;
  Synthetic sob_table_too_large;
  sob_table_too_large.sob_id = 200;
  Synthetic no_dtt;
  no_dtt.data = zero_run(kSyntheticCoefficients);
  no_dtt.with_dtt = false;
  Synthetic no_dqt;
  no_dqt.data = zero_run(kSyntheticCoefficients);
  no_dqt.with_dqt = false;

  struct Case {
    const char* what;
    Bytes stream;
    int rc;
    const char* message;
  };
  const Case cases[] = {
      {"block names an undefined table", undefined_table.build(), -51,
       "ERROR : huffman_decode_data_mem : huffman table {3} undefined."},
      {"table number above 7 in DHT", table_id_too_large.build(), -2, "ERROR : getc_huffman_table"},
      {"table number above 7 in the block header", sob_table_too_large.build(), -51,
       "ERROR : huffman_decode_data_mem : huffman table {200} undefined."},
      {"no transform table", no_dtt.build(), -95,
       "ERROR: wsq_reconstruct : Lopass filter coefficients not defined"},
      {"no quantization table, fresh decoder", no_dqt.build(), -92,
       "ERROR: unquantize : quantization table parameters not defined!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = decode(c.stream);
    EXPECT_EQ(r.rc, c.rc) << r.log;
    EXPECT_EQ(r.log.rfind(c.message, 0), 0u) << r.log;
  }
}

TEST(WsqDecode, HuffmanCountsAbove257AreRefused) {
  Bytes in = read_corpus("sample.wsq");
  Builder dht;
  dht.u16(0xFFA6);
  dht.u16(2 + 17 + 258);
  dht.u8(2);
  for (int l = 1; l <= 16; ++l) dht.u8(l == 9 ? 3 : l == 10 ? 255 : 0);  // 258 codes
  dht.b.resize(dht.b.size() + 258, 0);
  in.insert(in.begin() + 2, dht.b.begin(), dht.b.end());
  const Result r = decode(in);
  EXPECT_EQ(r.rc, -4);
  EXPECT_EQ(r.log,
            "ERROR : getc_huffman_table : num_hufvals (258) is largerthan MAX_HUFFCOUNTS (257)");
}

TEST(WsqDecode, MarkerErrors) {
  const Bytes sample = read_corpus("sample.wsq");
  Bytes no_soi = sample;
  no_soi[1] = 0xA1;
  Bytes drt_before_sof = sample;
  drt_before_sof[3] = 0xA7;  // the first comment becomes DRT
  Bytes garbage_before_sob = sample;
  // The DHT segment right after the frame header: make its marker a DRT.
  const std::size_t dht = 609;
  ASSERT_EQ(garbage_before_sob[dht], 0xFF);
  ASSERT_EQ(garbage_before_sob[dht + 1], 0xA6);
  garbage_before_sob[dht + 1] = 0xA7;

  struct Case {
    const char* what;
    Bytes stream;
    int rc;
    const char* message;
  };
  const Case cases[] = {
      {"no SOI", no_soi, -88, "ERROR : getc_marker_wsq : No SOI marker. {FFA1}"},
      {"DRT before the frame", drt_before_sof, -89,
       "ERROR : getc_marker_wsq : No SOF, Table, or comment markers."},
      {"DRT before the first block", garbage_before_sob, -90,
       "ERROR : getc_marker_wsq : No SOB, Table, or comment markers.{FFA7}"},
      {"empty input", {}, -40, "ERROR : getc_bytes : premature End Of Buffer"},
      {"one byte", {0xFF}, -40, "ERROR : getc_bytes : premature End Of Buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = decode(c.stream);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.log, c.message);
  }
}

TEST(WsqDecode, FrameSizesRefusedBeforeAllocation) {
  const Bytes sample = read_corpus("sample.wsq");
  const std::size_t sof = 590;  // marker offset of the frame header
  ASSERT_EQ(sample[sof + 1], 0xA2);
  struct Case {
    unsigned height, width;
  };
  for (const Case c : {Case{65535, 65535}, Case{0, 545}, Case{622, 0}, Case{16385, 16385}}) {
    Bytes in = sample;
    in[sof + 6] = static_cast<std::uint8_t>(c.height >> 8);
    in[sof + 7] = static_cast<std::uint8_t>(c.height);
    in[sof + 8] = static_cast<std::uint8_t>(c.width >> 8);
    in[sof + 9] = static_cast<std::uint8_t>(c.width);
    const Result r = decode(in);
    EXPECT_EQ(r.rc, WSQ_ERR_FRAME_SIZE) << c.width << "x" << c.height;
    EXPECT_EQ(r.log.rfind("ERROR : wsq_decode_mem : ", 0), 0u);
  }
  // The cap is the decoder's.
  wsq_decoder small;
  small.max_pixels = 545 * 622 - 1;
  EXPECT_EQ(decode(small, sample).rc, WSQ_ERR_FRAME_SIZE);
  small.max_pixels = 545 * 622;
  EXPECT_EQ(decode(small, sample).rc, 0);
}

TEST(WsqDecode, NistCommentResolution) {
  const Bytes sample = read_corpus("sample.wsq");
  // The stream opens with SOI and the NIST comment; replace that comment.
  const std::size_t com_len = (sample[4] << 8) | sample[5];
  const Bytes rest(sample.begin() + 4 + com_len, sample.end());
  const auto with_comment = [&](const std::string& text) {
    Builder o;
    o.u16(0xFFA0);
    if (!text.empty()) {
      o.u16(0xFFA8);
      o.u16(static_cast<unsigned>(text.size() + 2));
      o.b.insert(o.b.end(), text.begin(), text.end());
    }
    o.add(rest);
    return o.b;
  };
  struct Case {
    std::string text;
    int rc;
    int ppi;
  };
  const Case cases[] = {
      {"NIST_COM 8\nPPI 500", 0, 500},
      {"NIST_COM 8\nPPI 1000\n", 0, 1000},
      {"NIST_COM 8\nPPI", 0, -1},
      {"NIST_COM 8\nPPI \n", 0, -1},
      {"NIST_COM 8\nPPI 300\nPPI 600", 0, 600},  // a repeated name replaces
      {"NIST_COM 8\nLOSSY 1", -2, 0},
      {"NIST_COM 8\nPPI " + std::string(600, '5'), -2, 0},
      {"", 0, -1},                  // no NIST comment at all
      {"Not a NIST_COM", 0, -1},    // other comments are skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result r = decode(with_comment(c.text));
    EXPECT_EQ(r.rc, c.rc) << r.log;
    if (c.rc == 0) {
      EXPECT_EQ(r.ppi, c.ppi);
    }
  }
  const Result missing = decode(with_comment("NIST_COM 8\nLOSSY 1"));
  EXPECT_EQ(missing.log, "ERROR : extractfet_ret : feature PPI not found");
}

TEST(WsqDecode, CommentSegmentRunningPastTheEnd) {
  Bytes in = read_corpus("sample.wsq");
  // The second comment (marker at 127) claims to run past the input.
  ASSERT_EQ(in[128], 0xA8);
  in[129] = 0xFF;
  in[130] = 0xF0;
  const Result r = decode(in);
  EXPECT_LT(r.rc, 0);
  EXPECT_TRUE(r.gray.empty());
}

TEST(WsqDecode, QuantizationTableCarriesOverToTheNextStream) {
  Synthetic with;
  with.q = 7;
  with.data = cat({sym(181), sym(180 - 5), sym(200)}, zero_run(kSyntheticCoefficients - 3));
  Synthetic without = with;
  without.with_dqt = false;

  wsq_decoder dec;
  const Result first = decode(dec, with.build());
  ASSERT_EQ(first.rc, 0) << first.log;
  const Result second = decode(dec, without.build());
  ASSERT_EQ(second.rc, 0) << second.log;
  EXPECT_EQ(second.gray, first.gray);

  // Filters and Huffman tables do not carry over.
  Synthetic no_tables = with;
  no_tables.with_dht = false;
  EXPECT_EQ(decode(dec, no_tables.build()).rc, -51);
  Synthetic no_filters = with;
  no_filters.with_dtt = false;
  EXPECT_EQ(decode(dec, no_filters.build()).rc, -95);

  // A fresh decoder has no table to fall back on.
  wsq_decoder fresh;
  EXPECT_EQ(decode(fresh, without.build()).rc, -92);
}

TEST(WsqDecode, FailedDecodeKeepsSizeAndDropsTheOldImage) {
  const Bytes sample = read_corpus("sample.wsq");
  wsq_decoder dec;
  std::vector<unsigned char> gray;
  int w = 0, h = 0, ppi = 0;
  ASSERT_TRUE(WSQ_decode_stream(dec, sample.data(), sample.size(), gray, w, h, ppi).ok());
  ASSERT_FALSE(gray.empty());
  EXPECT_LT(WSQ_decode_stream(dec, sample.data(), 100, gray, w, h, ppi).code, 0);
  EXPECT_TRUE(gray.empty());
  EXPECT_EQ(w, 545);
  EXPECT_EQ(h, 622);
  EXPECT_EQ(ppi, 500);
  EXPECT_LT(WSQ_decode_stream(dec, nullptr, 0, gray, w, h, ppi).code, 0);
}

TEST(WsqRobustness, EveryPrefixFailsCleanly) {
  const Bytes sample = read_corpus("sample.wsq");
  wsq_decoder dec;
  std::vector<unsigned char> gray;
  for (std::size_t n = 0; n < sample.size(); ++n) {
    int w = -7, h = -7, ppi = -7;
    const int rc = WSQ_decode_stream(dec, sample.data(), n, gray, w, h, ppi).code;
    ASSERT_LT(rc, 0) << "prefix " << n;
    ASSERT_TRUE(gray.empty());
    ASSERT_EQ(w, -7);
  }
}

TEST(WsqRobustness, CorruptedBytesNeverCrash) {
  const Bytes sample = read_corpus("sample.wsq");
  wsq_decoder dec;
  dec.max_pixels = 4u << 20;  // a damaged frame header may ask for far more
  std::vector<unsigned char> gray;
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  int decoded = 0, failed = 0;
  for (int round = 0; round < 800; ++round) {
    Bytes in = sample;
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < flips; ++i) {
      // Mostly the headers and tables, where damage reaches the most code.
      const std::size_t pos = (next() % 3 == 0) ? next() % in.size() : next() % 800;
      in[pos] = static_cast<std::uint8_t>(next() >> 24);
    }
    int w = 0, h = 0, ppi = 0;
    const int rc = WSQ_decode_stream(dec, in.data(), in.size(), gray, w, h, ppi).code;
    if (rc == 0) {
      ++decoded;
      ASSERT_EQ(gray.size(), std::size_t(w) * h);
    } else {
      ++failed;
      ASSERT_LT(rc, 0);
      ASSERT_TRUE(gray.empty());
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(decoded, 0);
}

}  // namespace
