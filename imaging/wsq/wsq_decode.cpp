// Top level of the WSQ decoder.
#include "imaging/wsq/wsq_internal.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

using namespace wsq_detail;

int wsq_decode_mem(wsq_decoder& d, std::vector<unsigned char>& odata, int& owidth, int& oheight,
                   int& odepth, int& oppi, int& lossyflag, int& encoder, int& software,
                   const unsigned char* idata, std::size_t ilen) {
  for (wsq_huffman_table& t : d.dht) t.defined = false;
  d.dtt = wsq_transform_table{};
  // The filters belong to this stream only, whichever way the decode ends.
  struct ReleaseFilters {
    wsq_decoder& d;
    ~ReleaseFilters() { d.dtt = wsq_transform_table{}; }
  } release_filters{d};

  if (!idata) ilen = 0;
  Cursor c{idata, idata + ilen};
  unsigned marker;
  if (int ret = getc_marker_wsq(d, c, Expect::SOI, marker)) return ret;
  if (int ret = getc_marker_wsq(d, c, Expect::TBLS_N_SOF, marker)) return ret;
  while (marker != SOF_WSQ) {
    if (int ret = getc_table_wsq(d, c, marker)) return ret;
    if (int ret = getc_marker_wsq(d, c, Expect::TBLS_N_SOF, marker)) return ret;
  }
  if (int ret = getc_frame_header_wsq(d, c)) return ret;
  const int width = d.frame.width;
  const int height = d.frame.height;
  const std::size_t npix = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (npix == 0 || npix > d.max_pixels) {
    diag(d, "ERROR : wsq_decode_mem : frame size %d x %d refused\n", width, height);
    return WSQ_ERR_FRAME_SIZE;
  }

  int ppi = -1;
  if (int ret = getc_ppi_wsq(d, idata, ilen, ppi)) return ret;

  Trees trees;
  build_trees(width, height, trees);

  std::vector<float> fdata;
  {
    // calloc: large blocks come zeroed from the system, so a stream that
    // fails early never pays for touching the whole array.
    const std::unique_ptr<std::int16_t, void (*)(void*)> qdata(
        static_cast<std::int16_t*>(std::calloc(npix, sizeof(std::int16_t))), std::free);
    if (!qdata) {
      diag(d, "ERROR: wsq_decode_mem : malloc : qdata1\n");
      return -20;
    }
    if (int ret = huffman_decode_data_mem(d, c, trees, qdata.get(), npix)) return ret;
    if (int ret = unquantize(d, trees, qdata.get(), width, height, fdata)) return ret;
  }
  if (int ret = wsq_reconstruct(d, trees, fdata, width, height)) return ret;

  try {
    odata.resize(npix);
  } catch (const std::bad_alloc&) {
    diag(d, "ERROR: wsq_decode_mem : malloc : cdata\n");
    return -21;
  }
  conv_img_2_uchar(fdata.data(), odata.data(), npix, d.frame.m_shift, d.frame.r_scale);

  owidth = width;
  oheight = height;
  odepth = 8;
  oppi = ppi;
  lossyflag = 1;
  encoder = d.frame.encoder;
  software = d.frame.software;
  return 0;
}

int WSQ_decode_stream(wsq_decoder& decoder, const unsigned char* data, std::size_t length,
                      std::vector<unsigned char>& gray, int& width, int& height, int& ppi) {
  gray.clear();
  gray.shrink_to_fit();
  std::vector<unsigned char> out;
  int w = 0, h = 0, depth = 0, res = -1, lossy = 0, enc = 0, soft = 0;
  const int ret =
      wsq_decode_mem(decoder, out, w, h, depth, res, lossy, enc, soft, data, length);
  if (ret != 0) return ret;
  gray = std::move(out);
  width = w;
  height = h;
  ppi = res;
  return 0;
}
