// Shared pieces of the WSQ decoder; not part of the public interface.
#pragma once

#include "imaging/wsq/wsq.h"

#include <cstdarg>
#include <cstdint>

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

void diag(const wsq_decoder& d, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

int getc_byte(const wsq_decoder& d, Cursor& c, unsigned& out);
int getc_bytes(const wsq_decoder& d, Cursor& c, std::uint8_t* out, std::size_t n);
int getc_ushort(const wsq_decoder& d, Cursor& c, unsigned& out);
int getc_uint(const wsq_decoder& d, Cursor& c, std::uint32_t& out);

// v / 10^scale the way the stream's encoders round it.
float scaled_value(std::uint32_t v, unsigned scale);

int getc_marker_wsq(const wsq_decoder& d, Cursor& c, Expect expect, unsigned& marker);
int getc_table_wsq(wsq_decoder& d, Cursor& c, unsigned marker);
int getc_frame_header_wsq(wsq_decoder& d, Cursor& c);
int getc_block_header(const wsq_decoder& d, Cursor& c, unsigned& table_id);
int getc_comment(const wsq_decoder& d, Cursor& c, std::vector<char>& text);
int getc_ppi_wsq(const wsq_decoder& d, const std::uint8_t* data, std::size_t len, int& ppi);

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
  Rect q[NUM_SUBBANDS];
};
void build_trees(int width, int height, Trees& t);

int huffman_decode_data_mem(wsq_decoder& d, Cursor& c, const Trees& t, std::int16_t* qdata,
                            std::size_t npix);
int unquantize(const wsq_decoder& d, const Trees& t, const std::int16_t* qdata, int width,
               int height, std::vector<float>& fdata);
int wsq_reconstruct(const wsq_decoder& d, const Trees& t, std::vector<float>& fdata, int width,
                    int height);
void conv_img_2_uchar(const float* fdata, std::uint8_t* out, std::size_t n, float m_shift,
                      float r_scale);

}  // namespace wsq_detail
