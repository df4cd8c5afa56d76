// Shared pieces of the WSQ decoder; not part of the public interface.
#pragma once

#include "imaging/wsq/wsq.h"

#include <cstdint>
#include <string>

namespace wsq_detail {

enum : unsigned {
  SOI_WSQ = 0xFFA0,
  EOI_WSQ = 0xFFA1,
  SOF_WSQ = 0xFFA2,
  SOB_WSQ = 0xFFA3,
  DTT_WSQ = 0xFFA4,
  DQT_WSQ = 0xFFA5,
  DHT_WSQ = 0xFFA6,
  DRT_WSQ = 0xFFA7,
  COM_WSQ = 0xFFA8,
};

// What getc_marker_wsq accepts.
enum class Expect { SOI, TBLS_N_SOF, TBLS_N_SOB, ANY };

constexpr int MAX_HUFFCOUNTS = 257;
constexpr int MAX_DHT_TABLES = 8;
constexpr int NUM_SUBBANDS = 64;
constexpr int NUM_DATA_SUBBANDS = 60;
constexpr int W_TREELEN = 20;

// Read position inside the input; never moves past end.
struct Cursor {
  const std::uint8_t* p;
  const std::uint8_t* end;
  std::size_t left() const { return static_cast<std::size_t>(end - p); }
};

// Why one decode failed. The function that fails writes the reason and returns
// its code; its callers pass the code on untouched.
struct Diag {
  std::string reason;
};

// Sets the reason (printf format, no trailing newline) and returns code.
int fail(Diag& g, int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

int getc_byte(Diag& g, Cursor& c, unsigned& out);
int getc_bytes(Diag& g, Cursor& c, std::uint8_t* out, std::size_t n);
int getc_ushort(Diag& g, Cursor& c, unsigned& out);
int getc_uint(Diag& g, Cursor& c, std::uint32_t& out);

// v / 10^scale the way the stream's encoders round it.
float scaled_value(std::uint32_t v, unsigned scale);

int getc_marker_wsq(Diag& g, Cursor& c, Expect expect, unsigned& marker);
int getc_table_wsq(wsq_decoder& d, Diag& g, Cursor& c, unsigned marker);
int getc_frame_header_wsq(wsq_decoder& d, Diag& g, Cursor& c);
int getc_block_header(Diag& g, Cursor& c, unsigned& table_id);
int getc_comment(Diag& g, Cursor& c, std::vector<char>& text);
int getc_ppi_wsq(Diag& g, const std::uint8_t* data, std::size_t len, int& ppi);

// Subband rectangles and wavelet nodes for one frame size.
struct Rect {
  int x = 0, y = 0, lenx = 0, leny = 0;
};
struct WNode {
  Rect r;
  bool inv_rw = false;  // row (x) split has the high part first
  bool inv_cl = false;  // column (y) split has the high part first
};
struct Trees {
  WNode w[W_TREELEN];
  Rect q[NUM_SUBBANDS];  // the 64 subbands tile the frame
  // What each node's quadrants (top-left, top-right, bottom-left,
  // bottom-right) hold: subband k >= 0, or the output of node -1 - value.
  // Node 0's bottom-right quadrant, subbands 60-63, is given as 60.
  int quad[W_TREELEN][4];
};
void build_trees(int width, int height, Trees& t);

// qdata holds npix + 1 zeros: coefficients go to [0, npix), and the last one
// takes the zeros of the decoder's unconditional stores.
int huffman_decode_data_mem(wsq_decoder& d, Diag& g, Cursor& c, const Trees& t,
                            std::int16_t* qdata, std::size_t npix);

// Writes the dequantized coefficients of each subband into its place in
// fdata, except for the subbands that are all zero (no coded coefficients, or
// only zeros): those are marked in zero[] and their places left as they are,
// for the transform does not read them.
int unquantize(const wsq_decoder& d, Diag& g, const Trees& t, const std::int16_t* qdata,
               int width, float* fdata, bool zero[NUM_SUBBANDS]);

// Inverse wavelet transform in place on fdata. With gray given, the last row
// pass converts straight into it (width*height bytes) and fdata is left
// half-finished; without, fdata ends as the reconstructed image.
int wsq_reconstruct(const wsq_decoder& d, Diag& g, const Trees& t, const bool zero[NUM_SUBBANDS],
                    float* fdata, int width, int height, std::uint8_t* gray);

void conv_img_2_uchar(const float* fdata, std::uint8_t* out, std::size_t n, float m_shift,
                      float r_scale);

// The decode behind wsq_decode_mem, with what the benchmark and the tests
// need beside it.
struct StageTimes {
  // Thread CPU seconds: headers and Huffman decoding; dequantization; inverse
  // transform; conversion to 8 bits (then run as a pass of its own).
  double huffman = 0, dequantize = 0, transform = 0, convert = 0;
};
struct DecodeOptions {
  StageTimes* times = nullptr;
  // Frame buffers larger than this in total fail as a failed allocation does.
  std::size_t max_buffer_bytes = SIZE_MAX;
};
struct FrameInfo {
  int width = 0, height = 0, ppi = -1, encoder = 0, software = 0;
};
DecoderResult decode_frame(wsq_decoder& d, const std::uint8_t* data, std::size_t len,
                           std::vector<unsigned char>& gray, FrameInfo& info,
                           const DecodeOptions& options);

}  // namespace wsq_detail
