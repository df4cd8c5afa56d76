// Top level of the WSQ decoder.
#include "imaging/wsq/wsq_internal.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

namespace wsq_detail {

namespace {

// Returns the calling thread's CPU time in seconds, adding the nanosecond field to the seconds;
// only the difference between two readings is used, by Stopwatch.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Charges the time since the previous lap to one stage, when timing is asked for.
class Stopwatch {
 public:
  // The clock is read only when a StageTimes target is given, so untimed decodes make no clock
  // calls and last_ is never read.
  explicit Stopwatch(StageTimes* times) : times_(times), last_(times ? thread_seconds() : 0) {}
  // Takes a pointer to a StageTimes member, so one method serves all four stages; each lap charges
  // the time since construction or since the previous lap, so laps must come in stage order.
  void lap(double StageTimes::*stage) {
    if (!times_) return;
    const double now = thread_seconds();
    times_->*stage += now - last_;
    last_ = now;
  }

 private:
  StageTimes* times_;
  double last_;
};

// Lets unique_ptr release the calloc and malloc blocks with free, on every early return as well.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The frame's large buffers are charged here first, so that a test can make
// them fail without exhausting the machine.
struct Budget {
  // Bytes still allowed; take subtracts only on success, so a refused request leaves the budget as
  // it was. Example: left 100, take(60) leaves 40, then take(50) fails and left stays 40.
  std::size_t left;
  bool take(std::size_t bytes) {
    if (bytes > left) return false;
    left -= bytes;
    return true;
  }
};

int out_of_memory(Diag& g, const char* what, std::size_t bytes) {
  return fail(g, WSQ_ERR_MEMORY, "ERROR : wsq_decode_mem : no memory for the %s (%zu bytes)", what,
              bytes);
}

// Reads the stream in order: SOI, any tables or comments up to SOF, the frame header, the
// resolution comment, then Huffman data, dequantization and the inverse transform; returns 0 or
// the first failing code, with g holding its reason.
int decode(wsq_decoder& d, Diag& g, const std::uint8_t* idata, std::size_t ilen,
           std::vector<unsigned char>& gray, FrameInfo& info, const DecodeOptions& options) {
  Stopwatch clock(options.times);
  // A null input is read as empty, so the first marker read reports a premature end.
  if (!idata) ilen = 0;
  Cursor c{idata, idata + ilen};
  unsigned marker;
  if (int ret = getc_marker_wsq(g, c, Expect::SOI, marker)) return ret;
  if (int ret = getc_marker_wsq(g, c, Expect::TBLS_N_SOF, marker)) return ret;
  // Tables may come in any number before the frame header; each replaces the decoder's stored
  // table of its kind.
  while (marker != SOF_WSQ) {
    if (int ret = getc_table_wsq(d, g, c, marker)) return ret;
    if (int ret = getc_marker_wsq(g, c, Expect::TBLS_N_SOF, marker)) return ret;
  }
  if (int ret = getc_frame_header_wsq(d, g, c)) return ret;
  const int width = d.frame.width;
  const int height = d.frame.height;
  // Computed in size_t, so even 65535 x 65535 from the 16-bit header fields cannot overflow.
  const std::size_t npix = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (npix == 0 || npix > d.max_pixels)
    return fail(g, WSQ_ERR_FRAME_SIZE, "ERROR : wsq_decode_mem : frame size %d x %d refused", width,
                height);

  int ppi = -1;
  // Rescans from the start of the input with its own cursor, so c does not move; ppi stays -1 when
  // no NIST comment is found.
  if (int ret = getc_ppi_wsq(g, idata, ilen, ppi)) return ret;

  Trees trees;
  // The subband rectangles and transform nodes depend only on the frame size and are shared by
  // every later stage.
  build_trees(width, height, trees);

  // All three frame buffers are charged to one budget, so the limit applies to their sum.
  Budget budget{options.max_buffer_bytes};
  std::unique_ptr<float, FreeDeleter> fdata;
  // Filled by unquantize and read by wsq_reconstruct to skip subbands that hold only zeros.
  bool zero[NUM_SUBBANDS];
  {
    // calloc: large blocks come zeroed from the system, so a stream that
    // fails early never pays for touching the whole array.
    const std::size_t qbytes = (npix + 1) * sizeof(std::int16_t);
    // qdata lives only in this block and is freed once fdata holds the dequantized values, before
    // the output image is allocated.
    std::unique_ptr<std::int16_t, FreeDeleter> qdata;
    if (budget.take(qbytes))
      qdata.reset(static_cast<std::int16_t*>(std::calloc(npix + 1, sizeof(std::int16_t))));
    if (!qdata) return out_of_memory(g, "coefficients", qbytes);
    if (int ret = huffman_decode_data_mem(d, g, c, trees, qdata.get(), npix)) return ret;
    clock.lap(&StageTimes::huffman);

    // Left uninitialized: unquantize writes every subband not marked zero, and the transform reads
    // no other.
    const std::size_t fbytes = npix * sizeof(float);
    if (budget.take(fbytes)) fdata.reset(static_cast<float*>(std::malloc(fbytes)));
    if (!fdata) return out_of_memory(g, "transform", fbytes);
    if (int ret = unquantize(d, g, trees, qdata.get(), width, fdata.get(), zero)) return ret;
    clock.lap(&StageTimes::dequantize);
  }

  try {
    // Checking the budget first makes a test limit fail through the same bad_alloc path as a real
    // allocation failure.
    if (!budget.take(npix)) throw std::bad_alloc();
    gray.resize(npix);
  } catch (const std::bad_alloc&) {
    return out_of_memory(g, "image", npix);
  }
  // Timed runs convert in a pass of their own so that the stage can be seen.
  std::uint8_t* fused = options.times ? nullptr : gray.data();
  // With fused set, the last pass writes 8-bit pixels into gray and leaves fdata unfinished;
  // otherwise fdata ends as the image and is converted below.
  if (int ret = wsq_reconstruct(d, g, trees, zero, fdata.get(), width, height, fused)) return ret;
  clock.lap(&StageTimes::transform);
  if (!fused) {
    conv_img_2_uchar(fdata.get(), gray.data(), npix, d.frame.m_shift, d.frame.r_scale);
    clock.lap(&StageTimes::convert);
  }

  // info is written only on success, so a failed decode leaves the caller's FrameInfo untouched.
  info.width = width;
  info.height = height;
  info.ppi = ppi;
  info.encoder = d.frame.encoder;
  info.software = d.frame.software;
  return 0;
}

}  // namespace

DecoderResult decode_frame(wsq_decoder& d, const std::uint8_t* data, std::size_t len,
                           std::vector<unsigned char>& gray, FrameInfo& info,
                           const DecodeOptions& options) {
  // Huffman tables and the transform table start undefined, so nothing from an earlier stream on
  // the same decoder is used for them.
  for (wsq_huffman_table& t : d.dht) t.defined = false;
  d.dtt = wsq_transform_table{};
  Diag g;
  int code;
  // Small allocations inside decode may throw bad_alloc; catching it here turns it into
  // WSQ_ERR_MEMORY, so no exception leaves the decoder.
  try {
    code = decode(d, g, data, len, gray, info, options);
  } catch (const std::bad_alloc&) {
    // Tables, comments and work lines are small but still allocated.
    code = WSQ_ERR_MEMORY;
    g.reason = "ERROR : wsq_decode_mem : out of memory";
  }
  // The filters belong to this stream only, whichever way the decode ends.
  d.dtt = wsq_transform_table{};
  if (code == 0) return DecoderResult::Ok();
  return DecoderResult::Fail(code, std::move(g.reason));
}

}  // namespace wsq_detail

// Output parameters are written only on success; depth and lossyflag are fixed at 8 and 1.
DecoderResult wsq_decode_mem(wsq_decoder& d, std::vector<unsigned char>& odata, int& owidth,
                             int& oheight, int& odepth, int& oppi, int& lossyflag, int& encoder,
                             int& software, const unsigned char* idata, std::size_t ilen) {
  wsq_detail::FrameInfo info;
  // Default options: no timing and no buffer limit.
  DecoderResult r = wsq_detail::decode_frame(d, idata, ilen, odata, info, {});
  if (!r.ok()) return r;
  owidth = info.width;
  oheight = info.height;
  odepth = 8;
  oppi = info.ppi;
  lossyflag = 1;
  encoder = info.encoder;
  software = info.software;
  return r;
}

DecoderResult WSQ_decode_stream(wsq_decoder& decoder, const unsigned char* data, std::size_t length,
                                std::vector<unsigned char>& gray, int& width, int& height, int& ppi) {
  // gray is emptied and its memory released first, so a failed decode leaves it empty; on success
  // the decoded buffer is moved in.
  gray.clear();
  gray.shrink_to_fit();
  std::vector<unsigned char> out;
  int w = 0, h = 0, depth = 0, res = -1, lossy = 0, enc = 0, soft = 0;
  DecoderResult r = wsq_decode_mem(decoder, out, w, h, depth, res, lossy, enc, soft, data, length);
  if (!r.ok()) return r;
  gray = std::move(out);
  width = w;
  height = h;
  ppi = res;
  return r;
}
