// A small lossless JPEG (SOF3) writer for the decoder tests, written
// straight from T.81 Annex H: fixed Huffman tables over the 17 difference
// categories, any predictor, point transform, restart intervals, one
// interleaved scan or one scan per component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jpegl_test {

struct WriterOptions {
  int width = 1;
  int height = 1;
  int components = 1;
  int precision = 8;
  int predictor = 1;
  int point_transform = 0;
  unsigned restart_interval = 0;  // in MCUs, 0 for none
  bool interleaved = true;        // one scan for all components, else one each
  int first_id = 1;               // component identifiers first_id, first_id + 1, ...
  bool fill_bytes = false;        // 0xFF fill bytes before RSTn and EOI
  bool jfif = false;              // JFIF APP0 segment (samples then mean YCbCr)
  int adobe_transform = -1;       // Adobe APP14 transform flag, -1 for none
  int table_class = 0;            // Tc of the tables the scans use (some encoders write 1)
  bool decoy_table = false;       // also a table of the other class under identifier 0, coded differently
};

// Code lengths per category for table 0: two 2-bit codes, three 3-bit codes,
// then one code each of lengths 4 to 15; the all-ones 15-bit code is unused.
inline std::vector<uint8_t> CategoryOrder(int table) {
  std::vector<uint8_t> v;
  for (int s = 0; s <= 16; ++s) v.push_back(uint8_t(table == 0 ? s : 16 - s));
  return v;
}
inline const int kCounts[17] = {0, 0, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};

struct Code {
  uint32_t bits = 0;
  int length = 0;
};

// Category -> code for a table, built as in T.81 Annex C.
inline std::vector<Code> BuildCodes(int table) {
  std::vector<uint8_t> order = CategoryOrder(table);
  std::vector<Code> codes(17);
  uint32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < kCounts[l]; ++i, ++k, ++code) codes[order[k]] = Code{code, l};
    code <<= 1;
  }
  return codes;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}
  void Put(uint32_t bits, int n) {
    for (int i = n - 1; i >= 0; --i) {
      cur_ = uint8_t((cur_ << 1) | ((bits >> i) & 1));
      if (++used_ == 8) Emit();
    }
  }
  // Pads the last byte with 1-bits (F.1.2.3).
  void Flush() {
    while (used_ != 0) Put(1, 1);
  }

 private:
  void Emit() {
    out_->push_back(cur_);
    if (cur_ == 0xFF) out_->push_back(0x00);
    cur_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t>* out_;
  uint8_t cur_ = 0;
  int used_ = 0;
};

struct Written {
  std::vector<uint8_t> data;
  size_t entropy_begin = 0;  // first byte of the first scan's entropy-coded data
  size_t entropy_end = 0;    // just past the last scan's entropy-coded data
};

// `samples` is interleaved, width x height x components, values below
// 2^precision.
inline Written WriteLossless(const WriterOptions& o, const std::vector<uint16_t>& samples) {
  Written w;
  std::vector<uint8_t>& d = w.data;
  auto word = [&](unsigned v) {
    d.push_back(uint8_t(v >> 8));
    d.push_back(uint8_t(v));
  };
  auto marker = [&](unsigned m) {
    d.push_back(0xFF);
    d.push_back(uint8_t(m));
  };
  marker(0xD8);
  if (o.jfif) {
    marker(0xE0);
    word(16);
    const uint8_t app[] = {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0};
    d.insert(d.end(), app, app + sizeof app);
  }
  if (o.adobe_transform >= 0) {
    marker(0xEE);
    word(14);
    const uint8_t app[] = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, uint8_t(o.adobe_transform)};
    d.insert(d.end(), app, app + sizeof app);
  }
  // A comment segment, to be skipped.
  marker(0xFE);
  word(2 + 5);
  for (char c : {'t', 'e', 's', 't', '!'}) d.push_back(uint8_t(c));

  marker(0xC3);
  word(8 + 3 * o.components);
  d.push_back(uint8_t(o.precision));
  word(unsigned(o.height));
  word(unsigned(o.width));
  d.push_back(uint8_t(o.components));
  for (int c = 0; c < o.components; ++c) {
    d.push_back(uint8_t(o.first_id + c));
    d.push_back(0x11);
    d.push_back(0);
  }
  // Two tables: 0 for the first component, 1 (another category order) for
  // the others, so table selection matters.
  const int ntables = o.components > 1 ? 2 : 1;
  marker(0xC4);
  word(2 + (ntables + (o.decoy_table ? 1 : 0)) * (17 + 17));
  if (o.decoy_table) {
    d.push_back(uint8_t((1 - o.table_class) << 4));
    for (int l = 1; l <= 16; ++l) d.push_back(uint8_t(kCounts[l]));
    for (uint8_t v : CategoryOrder(1)) d.push_back(v);
  }
  for (int t = 0; t < ntables; ++t) {
    d.push_back(uint8_t((o.table_class << 4) | t));
    for (int l = 1; l <= 16; ++l) d.push_back(uint8_t(kCounts[l]));
    for (uint8_t v : CategoryOrder(t)) d.push_back(v);
  }
  if (o.restart_interval != 0) {
    marker(0xDD);
    word(4);
    word(o.restart_interval);
  }
  const std::vector<Code> codes[2] = {BuildCodes(0), BuildCodes(1)};
  const int pt = o.point_transform;
  const int nc = o.components;
  const size_t width = size_t(o.width), height = size_t(o.height);
  auto at = [&](size_t x, size_t y, int c) -> int32_t {
    return samples[(y * width + x) * size_t(nc) + size_t(c)] >> pt;
  };

  std::vector<std::vector<int>> scans;
  if (o.interleaved) {
    scans.push_back({});
    for (int c = 0; c < nc; ++c) scans[0].push_back(c);
  } else {
    for (int c = 0; c < nc; ++c) scans.push_back({c});
  }
  for (size_t si = 0; si < scans.size(); ++si) {
    const std::vector<int>& sc = scans[si];
    marker(0xDA);
    word(unsigned(6 + 2 * sc.size()));
    d.push_back(uint8_t(sc.size()));
    for (int c : sc) {
      d.push_back(uint8_t(o.first_id + c));
      d.push_back(uint8_t((c == 0 ? 0 : 1) << 4));
    }
    d.push_back(uint8_t(o.predictor));
    d.push_back(0);
    d.push_back(uint8_t(pt));
    if (si == 0) w.entropy_begin = d.size();

    BitWriter bw(&d);
    const uint64_t total = uint64_t(width) * height;
    uint64_t interval_start = 0;
    unsigned rst = 0;
    for (uint64_t mcu = 0; mcu < total; ++mcu) {
      if (o.restart_interval != 0 && mcu != 0 && mcu % o.restart_interval == 0) {
        bw.Flush();
        if (o.fill_bytes) {
          d.push_back(0xFF);
          d.push_back(0xFF);
        }
        marker(0xD0 + (rst++ & 7));
        interval_start = mcu;
      }
      const size_t y = size_t(mcu / width), x = size_t(mcu % width);
      const uint64_t first_row_end = (interval_start / width + 1) * width;
      for (int c : sc) {
        int32_t px;
        if (mcu == interval_start) {
          px = int32_t(1) << (o.precision - pt - 1);
        } else if (mcu < first_row_end) {
          px = at(x - 1, y, c);
        } else if (x == 0) {
          px = at(x, y - 1, c);
        } else {
          const int32_t ra = at(x - 1, y, c), rb = at(x, y - 1, c), rc = at(x - 1, y - 1, c);
          switch (o.predictor) {
            case 1: px = ra; break;
            case 2: px = rb; break;
            case 3: px = rc; break;
            case 4: px = ra + rb - rc; break;
            case 5: px = ra + ((rb - rc) >> 1); break;
            case 6: px = rb + ((ra - rc) >> 1); break;
            default: px = (ra + rb) / 2; break;
          }
        }
        // Difference modulo 2^16, taken in -32767..32768 (Table H.2).
        int32_t diff = (at(x, y, c) - px) & 0xFFFF;
        if (diff > 32768) diff -= 65536;
        int s = 0;
        for (uint32_t m = uint32_t(diff < 0 ? -diff : diff); m != 0; m >>= 1) ++s;
        const Code& code = codes[c == 0 ? 0 : 1][size_t(s)];
        bw.Put(code.bits, code.length);
        if (s > 0 && s < 16) bw.Put(uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << s) - 1), s);
      }
    }
    bw.Flush();
    w.entropy_end = d.size();
  }
  if (o.fill_bytes) d.push_back(0xFF);
  marker(0xD9);
  return w;
}

}  // namespace jpegl_test
