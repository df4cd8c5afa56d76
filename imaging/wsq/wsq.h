// WSQ gray-scale fingerprint image decoder (plain C++, no Qt).
//
// Usage:
//   wsq_decoder dec;                       // one per caller; keep it between decodes
//   std::vector<unsigned char> gray;
//   int w = 0, h = 0, ppi = -1;
//   DecoderResult r = WSQ_decode_stream(dec, bytes, length, gray, w, h, ppi);
//   if (r.ok()) { /* gray holds w*h bytes, top row first, no padding */ }
//
// Results: code 0 on success; on failure a negative code that tells the cause
// and a one-line reason beginning "ERROR" and naming the failing function.
// Nothing here prints, aborts, throws or exits on bad input, and no byte
// outside [data, data + length) is read.
//
// State: a wsq_decoder holds the tables read from a stream. The Huffman slots
// and the wavelet filters are cleared at the start of every decode, so each
// stream must carry its own DTT and DHT segments. The quantization table is
// kept: a stream without a DQT segment is dequantized with the table of the
// previous stream decoded with the same wsq_decoder. Decoders share nothing,
// so separate wsq_decoder objects may be used from separate threads.
#pragma once

#include "imaging/decoder_result.h"

#include <cstddef>
#include <vector>

struct wsq_transform_table {
  std::vector<float> lofilt;  // low-pass filter taps, expanded from the half-filter
  std::vector<float> hifilt;  // high-pass filter taps
  bool lodef = false;
  bool hidef = false;
};

struct wsq_quant_table {
  float cnt = 0.0f;      // bin centre C
  float qbss[64] = {};   // quantizer bin widths Q[k]
  float zbss[64] = {};   // zero bin widths Z[k]
  bool defined = false;
};

struct wsq_huffman_table {
  bool defined = false;
  unsigned char huffbits[16] = {};     // number of codes of length 1..16
  unsigned char huffvalues[257] = {};  // symbols in code order
  int nvalues = 0;
};

struct wsq_frame_header {
  int black = 0;
  int white = 0;
  int width = 0;
  int height = 0;
  float m_shift = 0.0f;
  float r_scale = 0.0f;
  int encoder = 0;
  int software = 0;
};

struct wsq_decoder {
  wsq_transform_table dtt;
  wsq_quant_table dqt;  // survives from one decode to the next
  wsq_huffman_table dht[8];
  wsq_frame_header frame;

  // Frames with more pixels than this (or with a zero side) are refused
  // before anything is allocated.
  std::size_t max_pixels = std::size_t(1) << 28;
};

// Codes with one meaning throughout; the others belong to the function that
// fails and are named in its reason.
enum : int {
  WSQ_ERR_FRAME_SIZE = -20,     // frame width/height zero or above max_pixels; nothing allocated
  WSQ_ERR_MEMORY = -21,         // an allocation failed (frame buffers or tables)
  WSQ_ERR_FILTER_LENGTH = -98,  // even-length (or empty) wavelet filters
};

// Decodes one WSQ stream. On success returns code 0 and sets: odata
// (width*height gray bytes, row-major, replacing its contents), width and
// height from the frame header, depth 8, ppi (-1 when the stream states none),
// lossyflag 1, and the encoder and software numbers of the frame header. On
// failure returns a negative code with its reason and leaves the outputs
// unspecified.
DecoderResult wsq_decode_mem(wsq_decoder& decoder, std::vector<unsigned char>& odata, int& width,
                             int& height, int& depth, int& ppi, int& lossyflag, int& encoder,
                             int& software, const unsigned char* idata, std::size_t ilen);

// The entry used by the image dispatcher. Clears gray, decodes, and on success
// fills gray, width, height and ppi. On failure gray stays empty and width,
// height and ppi keep the values they had.
DecoderResult WSQ_decode_stream(wsq_decoder& decoder, const unsigned char* data, std::size_t length,
                                std::vector<unsigned char>& gray, int& width, int& height, int& ppi);
