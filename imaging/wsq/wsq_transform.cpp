// Dequantization, inverse wavelet transform and the final 8-bit conversion.
#include "imaging/wsq/wsq_internal.h"

#include <algorithm>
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
        const int p = *sp++;
        float v = 0.0f;
        if (p > 0)
          v = Q * (static_cast<float>(p) - C) + half_z;
        else if (p < 0)
          v = Q * (static_cast<float>(p) + C) - half_z;
        fp[col] = v;
      }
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

struct Tap {
  int k;
  float c;
};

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
    float* __restrict out = dst + static_cast<std::size_t>(r.y + n) * width + r.x;
    std::fill(out, out + r.lenx, 0.0f);
    for (std::size_t t = 0; t < rows.size(); ++t) {
      const float c = coefs[t];
      const float* __restrict in = rows[t];
      for (int x = 0; x < r.lenx; ++x) out[x] += c * in[x];
    }
  }
}

// Rows of a region, src -> dst. Even and odd outputs are built separately from
// the extended even-position and odd-position samples so that the inner loops
// run over contiguous memory.
void join_rows(const Synthesis& s, const float* src, float* dst, int width, const Rect& r,
               bool inv) {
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
  std::vector<float> E(ext), O(ext), xe(L), xo(H > 0 ? H : 1);
  for (int y = 0; y < r.leny; ++y) {
    const float* in = src + static_cast<std::size_t>(r.y + y) * width + r.x;
    for (int i = 0; i < ext; ++i) {
      E[i] = map_e[i] < 0 ? 0.0f : in[map_e[i]];
      O[i] = map_o[i] < 0 ? 0.0f : in[map_o[i]];
    }
    std::fill(xe.begin(), xe.end(), 0.0f);
    std::fill(xo.begin(), xo.end(), 0.0f);
    for (const RowTap& t : even_taps) {
      const float* __restrict a = (t.odd_src ? O.data() : E.data()) + A - t.shift;
      float* __restrict o = xe.data();
      for (int j = 0; j < L; ++j) o[j] += t.c * a[j];
    }
    for (const RowTap& t : odd_taps) {
      const float* __restrict a = (t.odd_src ? O.data() : E.data()) + A - t.shift;
      float* __restrict o = xo.data();
      for (int j = 0; j < H; ++j) o[j] += t.c * a[j];
    }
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
  std::vector<float> temp, zero;
  try {
    temp.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0f);
    zero.assign(static_cast<std::size_t>(width), 0.0f);
  } catch (const std::bad_alloc&) {
    diag(d, "ERROR : wsq_reconstruct : malloc : fdata1\n");
    return -97;
  }
  const Synthesis s(d.dtt.lofilt, d.dtt.hifilt);
  for (int node = W_TREELEN - 1; node >= 0; --node) {
    const WNode& w = t.w[node];
    if (w.r.lenx <= 0 || w.r.leny <= 0) continue;
    join_columns(s, fdata.data(), temp.data(), zero, width, w.r, w.inv_cl);
    join_rows(s, temp.data(), fdata.data(), width, w.r, w.inv_rw);
  }
  return 0;
}

void conv_img_2_uchar(const float* fdata, std::uint8_t* out, std::size_t n, float m_shift,
                      float r_scale) {
  for (std::size_t i = 0; i < n; ++i) {
    float t = fdata[i] * r_scale + m_shift;
    t += 0.5f;
    // NaN (possible from absurd filters) goes to 0 like negative values.
    if (!(t >= 0.0f))
      out[i] = 0;
    else if (t > 255.0f)
      out[i] = 255;
    else
      out[i] = static_cast<std::uint8_t>(t);
  }
}

}  // namespace wsq_detail
