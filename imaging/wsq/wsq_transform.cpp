// Dequantization, inverse wavelet transform and the final 8-bit conversion.
#include "imaging/wsq/wsq_internal.h"

#include <algorithm>
#include <memory>
#include <new>

namespace wsq_detail {

int unquantize(const wsq_decoder& d, const Trees& t, const std::int16_t* qdata, int width,
               int height, std::vector<float>& fdata) {
  if (!d.dqt.defined) {
    diag(d, "ERROR: unquantize : quantization table parameters not defined!\n");
    return -92;
  }
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  try {
    fdata.assign(n, 0.0f);
  } catch (const std::bad_alloc&) {
    diag(d, "ERROR : unquantize : calloc : fip\n");
    return -91;
  }
  const float C = d.dqt.cnt;
  const std::int16_t* sp = qdata;
  for (int k = 0; k < NUM_DATA_SUBBANDS; ++k) {
    const float Q = d.dqt.qbss[k];
    if (Q == 0.0f) continue;
    const float half_z = d.dqt.zbss[k] * 0.5f;
    const Rect& r = t.q[k];
    for (int row = 0; row < r.leny; ++row) {
      float* fp = fdata.data() + static_cast<std::size_t>(r.y + row) * width + r.x;
      for (int col = 0; col < r.lenx; ++col) {
        // sg * C and sg * half_z are exact, so this is Q * (p - C) + Z/2 for
        // p > 0, Q * (p + C) - Z/2 for p < 0 and 0 for p = 0, without branches.
        const int p = sp[col];
        const float sg = static_cast<float>((p > 0) - (p < 0));
        fp[col] = Q * (static_cast<float>(p) - sg * C) + sg * half_z;
      }
      sp += r.lenx;
    }
  }
  return 0;
}

namespace {

// Synthesis of one direction. A line of length N holds L = ceil(N/2) low-pass
// and H = floor(N/2) high-pass samples; interleaved, low samples sit at even
// positions and high samples at odd ones. Both are extended by whole-sample
// symmetry about the first and last position, which keeps the parity of every
// position, and the line is rebuilt as sum_k u[n-k] * g(parity of n-k)[k].
struct Synthesis {
  int R = 0;                 // largest tap offset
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

// out[x] (+)= sum of c[t] * in[t][x], taps added one after another in order
// (so the rounding does not depend on the grouping), four taps per pass over
// the row to keep loads and stores of out low.
void accumulate(float* __restrict out, int n, const float* const* in, const float* c, int ntaps,
                const float* zeros) {
  constexpr int kMaxOnePass = 9;  // the usual 9/7 filters
  if (ntaps > 0 && ntaps <= kMaxOnePass) {
    // One pass; missing taps read zeros with coefficient 0, which leaves the
    // sum unchanged.
    const float* a[kMaxOnePass];
    float k[kMaxOnePass];
    for (int t = 0; t < kMaxOnePass; ++t) {
      a[t] = t < ntaps ? in[t] : zeros;
      k[t] = t < ntaps ? c[t] : 0.0f;
    }
    const float* __restrict a0 = a[0];
    const float* __restrict a1 = a[1];
    const float* __restrict a2 = a[2];
    const float* __restrict a3 = a[3];
    const float* __restrict a4 = a[4];
    const float* __restrict a5 = a[5];
    const float* __restrict a6 = a[6];
    const float* __restrict a7 = a[7];
    const float* __restrict a8 = a[8];
    for (int x = 0; x < n; ++x) {
      float acc = 0.0f + k[0] * a0[x];
      acc += k[1] * a1[x];
      acc += k[2] * a2[x];
      acc += k[3] * a3[x];
      acc += k[4] * a4[x];
      acc += k[5] * a5[x];
      acc += k[6] * a6[x];
      acc += k[7] * a7[x];
      acc += k[8] * a8[x];
      out[x] = acc;
    }
    return;
  }
  int t = 0;
  if (ntaps == 0) {
    std::fill(out, out + n, 0.0f);
    return;
  }
  {
    // First pass starts from the first tap instead of from zero.
    const int g = std::min(ntaps, 4);
    const float* __restrict a0 = in[0];
    const float* __restrict a1 = g > 1 ? in[1] : in[0];
    const float* __restrict a2 = g > 2 ? in[2] : in[0];
    const float* __restrict a3 = g > 3 ? in[3] : in[0];
    const float c0 = c[0], c1 = g > 1 ? c[1] : 0.0f, c2 = g > 2 ? c[2] : 0.0f,
                c3 = g > 3 ? c[3] : 0.0f;
    if (g == 4) {
      for (int x = 0; x < n; ++x) {
        float acc = 0.0f + c0 * a0[x];
        acc += c1 * a1[x];
        acc += c2 * a2[x];
        acc += c3 * a3[x];
        out[x] = acc;
      }
    } else {
      for (int x = 0; x < n; ++x) {
        float acc = 0.0f + c0 * a0[x];
        if (g > 1) acc += c1 * a1[x];
        if (g > 2) acc += c2 * a2[x];
        out[x] = acc;
      }
    }
    t = g;
  }
  for (; t + 4 <= ntaps; t += 4) {
    const float* __restrict a0 = in[t];
    const float* __restrict a1 = in[t + 1];
    const float* __restrict a2 = in[t + 2];
    const float* __restrict a3 = in[t + 3];
    const float c0 = c[t], c1 = c[t + 1], c2 = c[t + 2], c3 = c[t + 3];
    for (int x = 0; x < n; ++x) {
      float acc = out[x];
      acc += c0 * a0[x];
      acc += c1 * a1[x];
      acc += c2 * a2[x];
      acc += c3 * a3[x];
      out[x] = acc;
    }
  }
  for (; t < ntaps; ++t) {
    const float* __restrict a = in[t];
    const float ct = c[t];
    for (int x = 0; x < n; ++x) out[x] += ct * a[x];
  }
}

// Columns of a region, src -> dst (same geometry), one output row at a time.
void join_columns(const Synthesis& s, const float* src, float* dst, const std::vector<float>& zero,
                  int width, const Rect& r, bool inv) {
  const int N = r.leny;
  const int L = (N + 1) / 2;
  const int H = N / 2;
  const int low_off = inv ? H : 0;
  const int high_off = inv ? 0 : L;
  std::vector<const float*> rows;
  std::vector<float> coefs;
  for (int n = 0; n < N; ++n) {
    rows.clear();
    coefs.clear();
    for (int k = -s.R; k <= s.R; ++k) {
      const float c = s.coef(n, k);
      if (c == 0.0f) continue;
      const int p = fold(n - k, N);
      const float* row = zero.data();
      if (p >= 0)
        row = src + static_cast<std::size_t>(r.y + stored_index(p, low_off, high_off)) * width + r.x;
      rows.push_back(row);
      coefs.push_back(c);
    }
    accumulate(dst + static_cast<std::size_t>(r.y + n) * width + r.x, r.lenx, rows.data(),
               coefs.data(), static_cast<int>(rows.size()), zero.data());
  }
}

// Rows of a region, src -> dst. Even and odd outputs are built separately from
// the extended even-position and odd-position samples so that the inner loops
// run over contiguous memory.
void join_rows(const Synthesis& s, const float* src, float* dst, const std::vector<float>& zero,
               int width, const Rect& r, bool inv) {
  const int N = r.lenx;
  const int L = (N + 1) / 2;
  const int H = N / 2;
  const int low_off = inv ? H : 0;
  const int high_off = inv ? 0 : L;
  const int A = s.R / 2 + 2;   // margin of the extended arrays, in samples
  const int ext = L + 2 * A;   // even positions 2j and odd positions 2j+1, j in [-A, L + A)
  std::vector<int> map_e(ext), map_o(ext);
  for (int i = 0; i < ext; ++i) {
    const int j = i - A;
    const int pe = fold(2 * j, N);
    const int po = fold(2 * j + 1, N);
    map_e[i] = pe < 0 ? -1 : stored_index(pe, low_off, high_off);
    map_o[i] = po < 0 ? -1 : stored_index(po, low_off, high_off);
  }
  // Per output parity, the taps as (array, shift, coefficient): output j reads
  // array[A + j - shift].
  struct RowTap {
    bool odd_src;
    int shift;
    float c;
  };
  std::vector<RowTap> even_taps, odd_taps;
  for (int k = -s.R; k <= s.R; ++k) {
    // output 2j reads position 2j - k; output 2j+1 reads 2j + 1 - k
    const float ce = s.coef(0, k);
    if (ce != 0.0f) {
      if ((k & 1) == 0)
        even_taps.push_back({false, k / 2, ce});
      else
        even_taps.push_back({true, (k + 1) / 2, ce});
    }
    const float co = s.coef(1, k);
    if (co != 0.0f) {
      if ((k & 1) != 0)
        odd_taps.push_back({false, (k - 1) / 2, co});
      else
        odd_taps.push_back({true, k / 2, co});
    }
  }
  // Inside [A, A + L) and [A, A + H) the extended arrays are plain copies of
  // the stored low and high parts; only the margins need folding.
  std::vector<int> margin;
  for (int i = 0; i < ext; ++i)
    if (i < A || i >= A + H) margin.push_back(i);
  std::vector<float> E(ext), O(ext), xe(L), xo(H > 0 ? H : 1);
  std::vector<const float*> ein, oin;
  std::vector<float> ec, oc;
  for (const RowTap& t : even_taps) {
    ein.push_back((t.odd_src ? O.data() : E.data()) + A - t.shift);
    ec.push_back(t.c);
  }
  for (const RowTap& t : odd_taps) {
    oin.push_back((t.odd_src ? O.data() : E.data()) + A - t.shift);
    oc.push_back(t.c);
  }
  for (int y = 0; y < r.leny; ++y) {
    const float* in = src + static_cast<std::size_t>(r.y + y) * width + r.x;
    std::copy(in + low_off, in + low_off + L, E.begin() + A);
    std::copy(in + high_off, in + high_off + H, O.begin() + A);
    for (int i : margin) {
      if (i < A || i >= A + L) E[i] = map_e[i] < 0 ? 0.0f : in[map_e[i]];
      O[i] = map_o[i] < 0 ? 0.0f : in[map_o[i]];
    }
    accumulate(xe.data(), L, ein.data(), ec.data(), static_cast<int>(ein.size()), zero.data());
    accumulate(xo.data(), H, oin.data(), oc.data(), static_cast<int>(oin.size()), zero.data());
    float* out = dst + static_cast<std::size_t>(r.y + y) * width + r.x;
    for (int j = 0; j < H; ++j) {
      out[2 * j] = xe[j];
      out[2 * j + 1] = xo[j];
    }
    if (L > H) out[2 * H] = xe[H];
  }
}

}  // namespace

int wsq_reconstruct(const wsq_decoder& d, const Trees& t, std::vector<float>& fdata, int width,
                    int height) {
  if (!d.dtt.lodef) {
    diag(d, "ERROR: wsq_reconstruct : Lopass filter coefficients not defined\n");
    return -95;
  }
  if (!d.dtt.hidef) {
    diag(d, "ERROR: wsq_reconstruct : Hipass filter coefficients not defined\n");
    return -96;
  }
  const std::size_t losz = d.dtt.lofilt.size();
  const std::size_t hisz = d.dtt.hifilt.size();
  if (losz % 2 == 0 || hisz % 2 == 0) {
    diag(d, "ERROR : wsq_reconstruct : filter lengths %zu and %zu not supported (odd lengths only)\n",
         hisz, losz);
    return WSQ_ERR_FILTER_LENGTH;
  }
  std::unique_ptr<float[]> temp;
  std::vector<float> zero;
  try {
    // Every node writes the whole of its region before reading it back.
    temp.reset(new float[static_cast<std::size_t>(width) * static_cast<std::size_t>(height)]);
    zero.assign(static_cast<std::size_t>(width), 0.0f);
  } catch (const std::bad_alloc&) {
    diag(d, "ERROR : wsq_reconstruct : malloc : fdata1\n");
    return -97;
  }
  const Synthesis s(d.dtt.lofilt, d.dtt.hifilt);
  for (int node = W_TREELEN - 1; node >= 0; --node) {
    const WNode& w = t.w[node];
    if (w.r.lenx <= 0 || w.r.leny <= 0) continue;
    join_columns(s, fdata.data(), temp.get(), zero, width, w.r, w.inv_cl);
    join_rows(s, temp.get(), fdata.data(), zero, width, w.r, w.inv_rw);
  }
  return 0;
}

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
