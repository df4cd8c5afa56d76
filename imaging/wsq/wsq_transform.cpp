// Dequantization, inverse wavelet transform and the final 8-bit conversion.
//
// Every value is computed with the same single-precision operations in the
// same order as the straightforward per-node, per-line transform, less terms
// on samples known to be zero; only the memory layout and the vector width
// differ, so the bytes do not depend on the machine.
#include "imaging/wsq/wsq_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// The hot loops again for AVX-512 and AVX2, chosen at load time. The library
// is built without contraction into fused multiply-adds, which round once
// where the plain loops round twice.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define WSQ_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define WSQ_VECTOR_CLONES
#endif
#define WSQ_INLINE inline __attribute__((always_inline))

namespace wsq_detail {

namespace {

WSQ_VECTOR_CLONES
void dequantize_row(const std::int16_t* __restrict sp, float* __restrict fp, int n, float Q,
                    float C, float half_z) {
  for (int col = 0; col < n; ++col) {
    // sg * C and sg * half_z are exact, so this is Q * (p - C) + Z/2 for
    // p > 0, Q * (p + C) - Z/2 for p < 0 and 0 for p = 0, without branches.
    const int p = sp[col];
    const float sg = static_cast<float>((p > 0) - (p < 0));
    fp[col] = Q * (static_cast<float>(p) - sg * C) + sg * half_z;
  }
}

WSQ_VECTOR_CLONES
bool all_zero(const std::int16_t* sp, std::size_t n) {
  unsigned any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= static_cast<std::uint16_t>(sp[i]);
  return any == 0;
}

}  // namespace

int unquantize(const wsq_decoder& d, Diag& g, const Trees& t, const std::int16_t* qdata,
               int width, float* fdata, bool zero[NUM_SUBBANDS]) {
  if (!d.dqt.defined)
    return fail(g, -92, "ERROR: unquantize : quantization table parameters not defined!");
  const float C = d.dqt.cnt;
  const std::int16_t* sp = qdata;
  for (int k = 0; k < NUM_SUBBANDS; ++k) {
    zero[k] = true;
    if (k >= NUM_DATA_SUBBANDS || d.dqt.qbss[k] == 0.0f) continue;  // nothing coded
    const Rect& r = t.q[k];
    const std::size_t n = static_cast<std::size_t>(r.lenx) * static_cast<std::size_t>(r.leny);
    zero[k] = all_zero(sp, n);
    if (!zero[k]) {
      const float Q = d.dqt.qbss[k];
      const float half_z = d.dqt.zbss[k] * 0.5f;
      for (int row = 0; row < r.leny; ++row)
        dequantize_row(sp + static_cast<std::size_t>(row) * r.lenx,
                       fdata + static_cast<std::size_t>(r.y + row) * width + r.x, r.lenx, Q, C, half_z);
    }
    sp += n;
  }
  return 0;
}

namespace {

// Synthesis of one direction. A line of length N holds L = ceil(N/2) low-pass
// and H = floor(N/2) high-pass samples; interleaved, low samples sit at even
// positions and high samples at odd ones. Both are extended by whole-sample
// symmetry about the first and last position, which keeps the parity of every
// position, and the line is rebuilt as sum_k u[n-k] * g(parity of n-k)[k],
// the terms added in order of k.
struct Synthesis {
  int R = 0;                  // largest tap offset
  std::vector<float> g0, g1;  // indexed k + R; g0 on low samples, g1 on high ones

  Synthesis(const std::vector<float>& lofilt, const std::vector<float>& hifilt) {
    const int lc = static_cast<int>(lofilt.size()) / 2;
    const int hc = static_cast<int>(hifilt.size()) / 2;
    R = std::max(lc, hc);
    g0.assign(2 * R + 1, 0.0f);
    g1.assign(2 * R + 1, 0.0f);
    // The expanded stream filters are the synthesis pair itself (the encoder
    // analyses with their (-1)^k modulations, low-pass centred on even
    // positions, high-pass on odd ones).
    for (int k = -lc; k <= lc; ++k) g0[k + R] = lofilt[k + lc];
    for (int k = -hc; k <= hc; ++k) g1[k + R] = hifilt[k + hc];
  }
  // Coefficient applied to the sample at position n - k.
  float coef(int n, int k) const { return ((n - k) & 1) ? g1[k + R] : g0[k + R]; }
};

// Position p of a line of length n folded into [0, n); -1 for the high-pass
// samples a one-sample line does not have.
inline int fold(int p, int n) {
  if (p >= 0 && p < n) return p;
  if (n == 1) return (p & 1) ? -1 : 0;
  const int period = 2 * (n - 1);
  p %= period;
  if (p < 0) p += period;
  return p >= n ? period - p : p;
}

// Offset of position p (already folded) inside the stored line.
inline int stored_index(int p, int low_off, int high_off) {
  return (p & 1) ? high_off + (p >> 1) : low_off + (p >> 1);
}

// out[x] = sum of c[t] * in[t][x], terms added in order of t. The 9/7 filter
// pair gives 9 terms for even positions and 7 for odd ones; those run in one
// pass each, other filters tap by tap.
//
// Terms on samples known to be zero may be left out: c * 0 is a zero, and
// adding a zero changes at most the sign of a zero sum, which no later step
// can tell apart (the conversion maps both zeros alike).
// NT terms in one pass; with more, they are added to what out holds.
template <int NT, bool more = false>
WSQ_INLINE void taps_fixed(float* __restrict out, int n, const float* const* in, const float* c) {
  const float* a[NT];
  float k[NT];
  for (int t = 0; t < NT; ++t) {
    a[t] = in[t];
    k[t] = c[t];
  }
  for (int x = 0; x < n; ++x) {
    float acc = more ? out[x] + k[0] * a[0][x] : k[0] * a[0][x];
    for (int t = 1; t < NT; ++t) acc += k[t] * a[t][x];
    out[x] = acc;
  }
}

// Any other number of terms, four per pass.
template <bool more>
WSQ_INLINE void taps_by_four(float* __restrict out, int n, const float* const* in, const float* c, int ntaps) {
  switch (ntaps < 4 ? ntaps : 4) {
    case 1: taps_fixed<1, more>(out, n, in, c); break;
    case 2: taps_fixed<2, more>(out, n, in, c); break;
    case 3: taps_fixed<3, more>(out, n, in, c); break;
    default: taps_fixed<4, more>(out, n, in, c); break;
  }
}

WSQ_INLINE void accumulate(float* __restrict out, int n, const float* const* in, const float* c,
                           int ntaps) {
  switch (ntaps) {
    case 9: return taps_fixed<9>(out, n, in, c);
    case 7: return taps_fixed<7>(out, n, in, c);
    // Fewer where known zeros are left out.
    case 5: return taps_fixed<5>(out, n, in, c);
    case 4: return taps_fixed<4>(out, n, in, c);
    case 3: return taps_fixed<3>(out, n, in, c);
    case 0: std::fill_n(out, n, 0.0f); return;
    default: break;
  }
  taps_by_four<false>(out, n, in, c, ntaps);
  for (int t = 4; t < ntaps; t += 4) taps_by_four<true>(out, n, in + t, c + t, ntaps - t);
}

constexpr int kStrip = 64;  // columns per strip of the column pass
// A narrow rest joins the strip before it: a strip costs nearly as much per
// line for 4 columns as for 64.
constexpr int kStripMax = kStrip + 15;
constexpr int kStripStride = kStripMax + 1;  // floats per line of a strip buffer
constexpr int kMaxTaps = 2 * 127 + 1;  // filters have at most 255 taps

// Work memory left uninitialised: all of it is written before it is read, and
// clearing it would cost a pass over it per decode.
template <typename T>
class Scratch {
 public:
  void allocate(std::size_t n) { p_.reset(new T[n]); }
  T* data() { return p_.get(); }
  const T* data() const { return p_.get(); }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }

 private:
  std::unique_ptr<T[]> p_;
};

// Which samples a pass leaves out, all of them known to be zero: the
// low-pass ones, the high-pass ones, or both (the output is then zero).
struct Skip {
  bool low = false, high = false;
  int index() const { return (low ? 1 : 0) | (high ? 2 : 0); }
};

// Taps of every output line of a column pass: the source line inside a strip
// buffer (the same for every strip) and its coefficient.
struct TapPlan {
  int lines = -1;  // built for this many lines
  bool inv = false;  // and this order of the parts
  int width_of_entry = 0;  // 2R + 1
  Scratch<int> count;      // per output line
  Scratch<const float*> src[2];  // [n * width_of_entry + i], one per strip buffer
  Scratch<float> coef;
};

// Columns [x0, x0 + sw) of a region, lines [first, end) of them copied out.
struct Strip {
  int x0, sw, first, end;
  const TapPlan* plan;
};

// Work memory of one decode, sized for the whole frame once.
struct Work {
  // Two strip buffers of (height + 1) lines: source columns, then zeros.
  Scratch<float> strip[2];
  Scratch<float> ext_e, ext_o, out_e, out_o, row;
  Scratch<int> e_at, e_src, o_at, o_src;
  TapPlan plan[4];  // by Skip::index
  std::vector<Strip> strips;
};

WSQ_INLINE void copy_line(float* __restrict to, const float* __restrict from, int n) {
  // A constant size is copied inline; a library call per line costs more than
  // the copy.
  if (n == kStrip)
    std::memcpy(to, from, sizeof(float) * kStrip);
  else
    std::memcpy(to, from, sizeof(float) * n);
}

// The column pass of one strip, from its copy in the strip buffer the plan
// points into, written back over the source. The next strip (if any) is copied
// out meanwhile: its loads wait on memory while the arithmetic of this one
// keeps the core busy.
WSQ_VECTOR_CLONES
void column_strip(float* base, std::size_t stride, int N, const Strip& cur, int buffer,
                  const Strip* next, float* next_strip) {
  constexpr int kAhead = 16;  // lines; the strided loads miss the caches
  const TapPlan& plan = *cur.plan;
  const float* next_src = next ? base + next->x0 : nullptr;
  const int next_lines = next ? next->end - next->first : 0;
  for (int n = 0; n < N; ++n) {
    if (n < next_lines) {
      const std::size_t i = static_cast<std::size_t>(next->first + n);
      if (n + kAhead < next_lines) {
        const char* ahead = reinterpret_cast<const char*>(next_src + (i + kAhead) * stride);
        for (int b = 0; b < next->sw * 4; b += 64) __builtin_prefetch(ahead + b);
      }
      copy_line(next_strip + i * kStripStride, next_src + i * stride, next->sw);
    }
    const std::size_t at = static_cast<std::size_t>(n) * plan.width_of_entry;
    accumulate(base + cur.x0 + static_cast<std::size_t>(n) * stride, cur.sw, plan.src[buffer].data() + at,
               plan.coef.data() + at, plan.count[n]);
  }
}

void plan_columns(const Synthesis& s, int N, bool inv, Skip skip, Work& w, TapPlan& plan) {
  if (plan.lines == N && plan.inv == inv) return;  // as built for the node before
  plan.lines = N;
  plan.inv = inv;
  const int L = (N + 1) / 2;
  const int H = N / 2;
  const int low_off = inv ? H : 0;
  const int high_off = inv ? 0 : L;
  // The coefficients depend on the parity of the output line only.
  struct Tap {
    int k;
    float c;
  };
  Tap taps[2][kMaxTaps];
  int ntaps[2] = {0, 0};
  for (int parity = 0; parity < 2; ++parity)
    for (int k = -s.R; k <= s.R; ++k)
      if (const float c = s.coef(parity, k); c != 0.0f) taps[parity][ntaps[parity]++] = {k, c};
  plan.width_of_entry = 2 * s.R + 1;
  for (int n = 0; n < N; ++n) {
    int cnt = 0;
    const std::size_t at = static_cast<std::size_t>(n) * plan.width_of_entry;
    for (int t = 0; t < ntaps[n & 1]; ++t) {
      const Tap& tap = taps[n & 1][t];
      int p = n - tap.k;
      if (p < 0 || p >= N) p = fold(p, N);
      if ((p & 1) ? skip.high : skip.low) continue;  // p < 0 is a missing high-pass sample
      const std::size_t line = static_cast<std::size_t>(p < 0 ? N : stored_index(p, low_off, high_off));
      plan.src[0][at + cnt] = w.strip[0].data() + line * kStripStride;
      plan.src[1][at + cnt] = w.strip[1].data() + line * kStripStride;
      plan.coef[at + cnt] = tap.c;
      ++cnt;
    }
    plan.count[n] = cnt;
  }
}

// Columns of a region, in place: each strip of columns is copied out and the
// outputs written back over it. skip[c] tells, for the low-pass (c = 0) and
// high-pass (c = 1) columns, which lines hold zeros: those are neither copied
// nor read.
void join_columns(const Synthesis& s, float* fdata, int width, const Rect& r, bool inv_cl, bool inv_rw,
                  const Skip skip[2], Work& w) {
  const int N = r.leny;
  const int L = (N + 1) / 2;
  const int H = N / 2;
  const int low_off = inv_cl ? H : 0;
  const int high_off = inv_cl ? 0 : L;
  bool planned[4] = {};
  for (int c = 0; c < 2; ++c) {
    const int i = skip[c].index();
    if (!planned[i]) plan_columns(s, N, inv_cl, skip[c], w, w.plan[i]);
    planned[i] = true;
  }
  for (Scratch<float>& b : w.strip)
    std::fill_n(b.data() + static_cast<std::size_t>(N) * kStripStride, kStripStride, 0.0f);

  std::vector<Strip>& strips = w.strips;
  strips.clear();
  const int wl = inv_rw ? r.lenx / 2 : (r.lenx + 1) / 2;  // the left part's width
  const bool same = skip[0].index() == skip[1].index();
  for (int c = 0; c < (same ? 1 : 2); ++c) {
    const bool left = (c == 0) != inv_rw;
    const int from = same || left ? 0 : wl;
    const int to = same || !left ? r.lenx : wl;
    int first = 0, end = N;  // the lines the plan reads
    if (skip[c].low && skip[c].high) {
      end = 0;
    } else if (skip[c].high) {
      first = low_off;
      end = low_off + L;
    } else if (skip[c].low) {
      first = high_off;
      end = high_off + H;
    }
    for (int x0 = from; x0 < to;) {
      const int sw = to - x0 <= kStripMax ? to - x0 : kStrip;
      strips.push_back({x0, sw, first, end, &w.plan[skip[c].index()]});
      x0 += sw;
    }
  }
  if (strips.empty()) return;

  float* base = fdata + static_cast<std::size_t>(r.y) * width + r.x;
  const std::size_t stride = static_cast<std::size_t>(width);
  for (int i = strips[0].first; i < strips[0].end; ++i)
    copy_line(w.strip[0].data() + static_cast<std::size_t>(i) * kStripStride, base + strips[0].x0 + i * stride,
              strips[0].sw);
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const int buffer = static_cast<int>(i & 1);
    column_strip(base, stride, N, strips[i], buffer, i + 1 < strips.size() ? &strips[i + 1] : nullptr,
                 w.strip[1 - buffer].data());
  }
}

// Rows of a region, in place. Even and odd outputs are built separately from
// the extended even-position and odd-position samples so that the inner loops
// run over contiguous memory.
struct RowPlan {
  int L = 0, H = 0, A = 0, low_off = 0, high_off = 0;
  bool need_e = true, need_o = true;
  // Margins of the extended lines: position and folded source (-1: zero).
  const int* e_at = nullptr;
  const int* e_src = nullptr;
  const int* o_at = nullptr;
  const int* o_src = nullptr;
  int ne_margin = 0, no_margin = 0;
  float* E = nullptr;
  float* O = nullptr;
  float* xe = nullptr;
  float* xo = nullptr;
  float* row = nullptr;  // the interleaved line, when it goes on to conversion
  const float* ein[kMaxTaps];
  const float* oin[kMaxTaps];
  float ec[kMaxTaps], oc[kMaxTaps];
  int ne = 0, no = 0;
};

WSQ_VECTOR_CLONES
void row_lines(const RowPlan& p, float* first, std::size_t stride, int lenx, int rows,
               std::uint8_t* gray, float m_shift, float r_scale) {
  const int L = p.L, H = p.H, A = p.A;
  for (int y = 0; y < rows; ++y) {
    float* line = first + static_cast<std::size_t>(y) * stride;
    if (p.need_e) {
      std::memcpy(p.E + A, line + p.low_off, sizeof(float) * L);
      for (int m = 0; m < p.ne_margin; ++m) p.E[p.e_at[m]] = p.e_src[m] < 0 ? 0.0f : line[p.e_src[m]];
    }
    if (p.need_o) {
      std::memcpy(p.O + A, line + p.high_off, sizeof(float) * H);
      for (int m = 0; m < p.no_margin; ++m) p.O[p.o_at[m]] = p.o_src[m] < 0 ? 0.0f : line[p.o_src[m]];
    }
    accumulate(p.xe, L, p.ein, p.ec, p.ne);
    accumulate(p.xo, H, p.oin, p.oc, p.no);
    float* out = gray ? p.row : line;
    for (int j = 0; j < H; ++j) {
      out[2 * j] = p.xe[j];
      out[2 * j + 1] = p.xo[j];
    }
    if (L > H) out[2 * H] = p.xe[H];
    if (gray) {
      std::uint8_t* g = gray + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < lenx; ++x) {
        float t = out[x] * r_scale + m_shift;
        t += 0.5f;
        t = t >= 0.0f ? t : 0.0f;
        t = t <= 255.0f ? t : 255.0f;
        g[x] = static_cast<std::uint8_t>(static_cast<int>(t));
      }
    }
  }
}

// skip: the low-pass or high-pass samples of every row that hold zeros.
void join_rows(const Synthesis& s, float* fdata, int width, const Rect& r, bool inv, Skip skip, Work& w,
               std::uint8_t* gray, float m_shift, float r_scale) {
  RowPlan p;
  const int N = r.lenx;
  p.L = (N + 1) / 2;
  p.H = N / 2;
  p.low_off = inv ? p.H : 0;
  p.high_off = inv ? 0 : p.L;
  p.A = s.R / 2 + 2;                // margin of the extended lines, in samples
  const int ext = p.L + 2 * p.A;   // even positions 2j and odd positions 2j+1, j in [-A, L + A)
  // Inside [A, A + L) and [A, A + H) the extended lines are plain copies of
  // the stored low and high parts; only the margins need folding.
  int* e_at = w.e_at.data();
  int* e_src = w.e_src.data();
  int* o_at = w.o_at.data();
  int* o_src = w.o_src.data();
  for (int i = 0; i < ext; ++i) {
    if (i == p.A) i = p.A + p.H;  // the plain copies in between
    const int j = i - p.A;
    if (i < p.A || i >= p.A + p.L) {
      const int pe = fold(2 * j, N);
      e_at[p.ne_margin] = i;
      e_src[p.ne_margin++] = pe < 0 ? -1 : stored_index(pe, p.low_off, p.high_off);
    }
    const int po = fold(2 * j + 1, N);
    o_at[p.no_margin] = i;
    o_src[p.no_margin++] = po < 0 ? -1 : stored_index(po, p.low_off, p.high_off);
  }
  p.e_at = e_at;
  p.e_src = e_src;
  p.o_at = o_at;
  p.o_src = o_src;
  p.E = w.ext_e.data();
  p.O = w.ext_o.data();
  p.xe = w.out_e.data();
  p.xo = w.out_o.data();
  p.row = w.row.data();
  // Output 2j reads position 2j - k, output 2j+1 reads 2j + 1 - k; as
  // (line, shift) output j reads line[A + j - shift]. The even-position line
  // E holds the low-pass samples, O the high-pass ones.
  for (int k = -s.R; k <= s.R; ++k) {
    const float ce = s.coef(0, k);
    const bool e_odd_src = (k & 1) != 0;
    if (ce != 0.0f && !(e_odd_src ? skip.high : skip.low)) {
      const int shift = e_odd_src ? (k + 1) / 2 : k / 2;
      p.ein[p.ne] = (e_odd_src ? p.O : p.E) + p.A - shift;
      p.ec[p.ne++] = ce;
    }
    const float co = s.coef(1, k);
    const bool o_odd_src = (k & 1) == 0;
    if (co != 0.0f && !(o_odd_src ? skip.high : skip.low)) {
      const int shift = o_odd_src ? k / 2 : (k - 1) / 2;
      p.oin[p.no] = (o_odd_src ? p.O : p.E) + p.A - shift;
      p.oc[p.no++] = co;
    }
  }
  p.need_e = !skip.low;
  p.need_o = !skip.high;
  row_lines(p, fdata + static_cast<std::size_t>(r.y) * width + r.x, static_cast<std::size_t>(width),
            r.lenx, r.leny, gray, m_shift, r_scale);
}

}  // namespace

int wsq_reconstruct(const wsq_decoder& d, Diag& g, const Trees& t, const bool zero_subband[NUM_SUBBANDS],
                    float* fdata, int width, int height, std::uint8_t* gray) {
  if (!d.dtt.lodef)
    return fail(g, -95, "ERROR: wsq_reconstruct : Lopass filter coefficients not defined");
  if (!d.dtt.hidef)
    return fail(g, -96, "ERROR: wsq_reconstruct : Hipass filter coefficients not defined");
  const std::size_t losz = d.dtt.lofilt.size();
  const std::size_t hisz = d.dtt.hifilt.size();
  if (losz % 2 == 0 || hisz % 2 == 0)
    return fail(g, WSQ_ERR_FILTER_LENGTH,
                "ERROR : wsq_reconstruct : filter lengths %zu and %zu not supported (odd lengths only)",
                hisz, losz);
  const Synthesis s(d.dtt.lofilt, d.dtt.hifilt);
  Work w;
  try {
    const std::size_t taps = 2 * static_cast<std::size_t>(s.R) + 1;
    const std::size_t half = static_cast<std::size_t>(width) / 2 + 1;
    const std::size_t ext = half + 2 * static_cast<std::size_t>(s.R / 2 + 2);
    for (Scratch<float>& b : w.strip) b.allocate((static_cast<std::size_t>(height) + 1) * kStripStride);
    for (TapPlan& plan : w.plan) {
      plan.count.allocate(static_cast<std::size_t>(height));
      for (Scratch<const float*>& v : plan.src) v.allocate(static_cast<std::size_t>(height) * taps);
      plan.coef.allocate(static_cast<std::size_t>(height) * taps);
    }
    w.strips.reserve(static_cast<std::size_t>(width) / kStrip + 4);
    for (Scratch<float>* v : {&w.ext_e, &w.ext_o}) v->allocate(ext);
    for (Scratch<int>* v : {&w.e_at, &w.e_src, &w.o_at, &w.o_src}) v->allocate(ext);
    w.out_e.allocate(half);
    w.out_o.allocate(half);
    w.row.allocate(static_cast<std::size_t>(width));
  } catch (const std::bad_alloc&) {
    return fail(g, WSQ_ERR_MEMORY, "ERROR : wsq_reconstruct : out of memory for the work lines");
  }
  // Subbands of zeros were never written; a node whose four quadrants are
  // zero has a zero output and is not run.
  bool zero_node[W_TREELEN] = {};
  for (int node = W_TREELEN - 1; node >= 0; --node) {
    const WNode& n = t.w[node];
    if (n.r.lenx <= 0 || n.r.leny <= 0) continue;
    // zero[row part][column part], 0 for the low-pass part, in stored order.
    bool zero[2][2];
    for (int i = 0; i < 4; ++i) {
      const int q = t.quad[node][i];
      const bool top = i < 2, left = (i & 1) == 0;
      zero[top == n.inv_cl][left == n.inv_rw] = q >= 0 ? zero_subband[q] : zero_node[-1 - q];
    }
    if (node != 0 && zero[0][0] && zero[0][1] && zero[1][0] && zero[1][1]) {
      zero_node[node] = true;
      continue;
    }
    const Skip columns[2] = {{zero[0][0], zero[1][0]}, {zero[0][1], zero[1][1]}};
    join_columns(s, fdata, width, n.r, n.inv_cl, n.inv_rw, columns, w);
    // After the column pass a column part is zero where both its quadrants were.
    const Skip rows{columns[0].low && columns[0].high, columns[1].low && columns[1].high};
    // Node 0 is the whole frame and comes last: its rows go straight to bytes.
    std::uint8_t* out = node == 0 ? gray : nullptr;
    join_rows(s, fdata, width, n.r, n.inv_rw, rows, w, out, d.frame.m_shift, d.frame.r_scale);
  }
  return 0;
}

WSQ_VECTOR_CLONES
void conv_img_2_uchar(const float* fdata, std::uint8_t* out, std::size_t n, float m_shift,
                      float r_scale) {
  for (std::size_t i = 0; i < n; ++i) {
    float t = fdata[i] * r_scale + m_shift;
    t += 0.5f;
    // Clamping before truncation gives the same bytes as testing t < 0 and
    // t > 255; NaN (possible from absurd filters) goes to 0.
    t = t >= 0.0f ? t : 0.0f;
    t = t <= 255.0f ? t : 255.0f;
    out[i] = static_cast<std::uint8_t>(static_cast<int>(t));
  }
}

}  // namespace wsq_detail
