// Lossless JPEG decoding after ITU-T T.81 Annex H, with the Huffman table
// layout of Annex B and the decoding procedures of Annex F (F.2.2).
#include "jpegl.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* kPrefix = "ERROR : jpegl_decode_mem: ";

// Marker codes (second byte after 0xFF).
constexpr int kSOF3 = 0xC3;
constexpr int kDHT = 0xC4;
constexpr int kSOI = 0xD8;
constexpr int kEOI = 0xD9;
constexpr int kSOS = 0xDA;
constexpr int kDNL = 0xDC;
constexpr int kDRI = 0xDD;
constexpr int kAPP0 = 0xE0;
constexpr int kAPP14 = 0xEE;

// True for the frame header markers 0xC0 to 0xCF, leaving out DHT and the two other codes in that
// range that do not start frames. Run uses it to refuse every frame type except SOF3, and
// IsLosslessJpeg uses it to find the first frame header.
bool IsSof(int m) {
  return m >= 0xC0 && m <= 0xCF && m != kDHT && m != 0xC8 && m != 0xCC;
}
bool IsRst(int m) { return m >= 0xD0 && m <= 0xD7; }
// Markers that stand alone, without a length field.
bool IsStandalone(int m) { return m == 0x01 || IsRst(m) || m == kSOI || m == kEOI; }

// Thrown only by Decoder::Fail and caught in jpegl_decode_mem, which turns the code and text into
// a DecoderResult, so no partly decoded image reaches the caller.
struct Failure {
  int code;
  std::string text;
};

// One Huffman table laid out for decoding. For each code length l, mincode and maxcode bound the
// codes of that length and valptr indexes the first of their values in vals. ReadHuffman puts a
// sentinel in maxcode[17], above any real code.
struct HuffTable {
  bool defined = false;
  int32_t maxcode[18];  // largest code of each length, -1 when none
  int32_t mincode[17];
  int32_t valptr[17];
  uint8_t vals[256];
  // Indexed by the next 8 bits: (length << 8) | value, 0 for longer codes.
  uint16_t fast[256];
};

// The scanned flag is set once any scan covers the component; Finish refuses the image if one is
// still unset.
struct Component {
  int id = 0;
  int h = 1, v = 1;
  bool scanned = false;
};

class Decoder {
 public:
  Decoder(const unsigned char* data, size_t length) : d_(data), n_(length) {}

  // Throws Failure; returns normally once the image is complete.
  void Run(bool keep_samples, JpeglImage* out);

 private:
  [[noreturn]] void Fail(int code, const std::string& what) {
    throw Failure{code, kPrefix + what};
  }
  // Bounds-checked read for marker segment bodies: a read at or past n_ becomes a data error
  // instead of an out-of-range access.
  unsigned Byte(size_t at) {
    if (at >= n_) Fail(JPEGL_ERR_DATA, "unexpected end of data in marker segment");
    return d_[at];
  }
  // Big-endian, the byte order JPEG uses for lengths and dimensions.
  unsigned Word(size_t at) { return (Byte(at) << 8) | Byte(at + 1); }

  // Next marker at or after pos_; stray bytes and fill bytes are skipped.
  // Returns -1 at the end of the data.
  int NextMarker();
  void ReadFrame(size_t seg, size_t len);
  void ReadHuffman(size_t seg, size_t len);
  void ReadRestart(size_t seg, size_t len);
  void ReadApp(int marker, size_t seg, size_t len);
  void ReadScan(size_t seg, size_t len);
  void Finish(bool keep_samples, JpeglImage* out);

  const unsigned char* d_;
  size_t n_;
  // Cursor of the marker parser. ReadScan moves it past the entropy-coded data it consumed.
  size_t pos_ = 0;

  bool have_frame_ = false;
  int precision_ = 0;
  int width_ = 0, height_ = 0;
  int ncomp_ = 0;
  // Three entries suffice because ReadFrame refuses any component count other than 1 or 3.
  Component comp_[3];
  HuffTable tables_[2][4];  // by table class, then identifier
  // In MCUs; 0 means no restart markers are expected. Each scan uses the value current when its
  // SOS is read.
  unsigned restart_interval_ = 0;
  bool jfif_ = false;
  // -1 until an Adobe segment is seen; otherwise its transform byte, which Finish prefers over the
  // presence of JFIF.
  int adobe_transform_ = -1;
  // Allocated by the first scan and kept, so a later scan fills the components that earlier scans
  // did not cover.
  std::vector<uint16_t> buf_;  // interleaved, full precision
};

// --- Bit reader over entropy-coded data -----------------------------------

class BitReader {
 public:
  BitReader(const unsigned char* d, size_t n, size_t pos) : d_(d), n_(n), pos_(pos) {}

  // Loads whole bytes until the accumulator is full or a marker / the end of
  // the data stops it. 0xFF00 stands for a data byte 0xFF.
  void Fill() {
    // Filling stops at 56 bits so that one more byte always fits in the 64-bit accumulator. Bits
    // shifted out at the top are never read, because Peek16 and Get mask their results.
    while (nbits_ <= 56 && !marker_ && pos_ < n_) {
      unsigned b = d_[pos_];
      if (b == 0xFF) {
        if (pos_ + 1 >= n_) {
          // A lone 0xFF at the very end: neither data nor a complete marker.
          pos_ = n_;
          break;
        }
        unsigned next = d_[pos_ + 1];
        // A stuffed zero: both bytes are consumed and 0xFF enters the accumulator as data.
        if (next == 0x00) {
          pos_ += 2;
        } else if (next == 0xFF) {
          ++pos_;  // fill byte in front of a marker
          continue;
        } else {
          marker_ = true;  // pos_ stays on the marker
          break;
        }
      } else {
        ++pos_;
      }
      acc_ = (acc_ << 8) | b;
      nbits_ += 8;
    }
  }

  // The next 16 bits, zero-padded past the available data.
  unsigned Peek16() {
    if (nbits_ < 16) Fill();
    if (nbits_ >= 16) return unsigned(acc_ >> (nbits_ - 16)) & 0xFFFF;
    // Example: with 10 bits left, they are shifted up 6 places and the low 6 bits are zero. The
    // Huffman lookup can then run at the end of the data, and ReadScan checks the code length
    // against Available() afterwards.
    return unsigned(acc_ << (16 - nbits_)) & 0xFFFF;
  }
  int Available() const { return nbits_; }
  // The caller must not skip more than Available(); ReadScan checks this before skipping.
  void Skip(int n) { nbits_ -= n; }
  // n (1..16) bits; false when the data stops first.
  bool Get(int n, unsigned* v) {
    if (nbits_ < n) Fill();
    if (nbits_ < n) return false;
    *v = unsigned(acc_ >> (nbits_ - n)) & ((1u << n) - 1);
    nbits_ -= n;
    return true;
  }
  bool AtMarker() const { return marker_; }
  bool AtEnd() const { return !marker_ && pos_ >= n_; }
  size_t Position() const { return pos_; }

  // Drops the bits that pad the current interval; if a restart marker
  // follows, consumes it and returns true.
  enum Sync { kRestart, kOtherMarker, kData, kEnd };
  // Buffered bits are dropped as interval padding, then refilled. The result is kRestart only when
  // an RSTn follows with no data bytes in between, kOtherMarker for any other marker there, kData
  // when data bytes stand where a marker should be, and kEnd when nothing is left.
  Sync Resync() {
    nbits_ = 0;
    acc_ = 0;
    Fill();
    if (marker_) {
      if (nbits_ == 0 && IsRst(d_[pos_ + 1])) {
        pos_ += 2;
        marker_ = false;
        return kRestart;
      }
      return nbits_ == 0 ? kOtherMarker : kData;
    }
    return nbits_ == 0 ? kEnd : kData;
  }

 private:
  const unsigned char* d_;
  size_t n_;
  size_t pos_;
  uint64_t acc_ = 0;
  int nbits_ = 0;
  bool marker_ = false;
};

// --- Marker segments ------------------------------------------------------

int Decoder::NextMarker() {
  // Skips to the next 0xFF, then past fill bytes, and reads the code after it. A 0xFF00 pair is
  // data, so the loop continues past it. On return pos_ is just past the marker code.
  for (;;) {
    while (pos_ < n_ && d_[pos_] != 0xFF) ++pos_;
    while (pos_ + 1 < n_ && d_[pos_ + 1] == 0xFF) ++pos_;
    if (pos_ + 1 >= n_) {
      pos_ = n_;
      return -1;
    }
    int m = d_[pos_ + 1];
    pos_ += 2;
    if (m != 0x00) return m;
  }
}

// seg is the start of the body after the length field; len is the body length.
void Decoder::ReadFrame(size_t seg, size_t len) {
  if (have_frame_) Fail(JPEGL_ERR_DATA, "more than one frame header");
  if (len < 6) Fail(JPEGL_ERR_DATA, "frame header too short");
  precision_ = int(Byte(seg));
  height_ = int(Word(seg + 1));
  width_ = int(Word(seg + 3));
  ncomp_ = int(Byte(seg + 5));
  if (precision_ < 2 || precision_ > 16)
    Fail(JPEGL_ERR_DATA, "sample precision " + std::to_string(precision_) + " outside 2 to 16");
  if (height_ == 0) Fail(JPEGL_ERR_UNSUPPORTED, "frame height 0 (lines defined by DNL) not supported");
  if (width_ == 0) Fail(JPEGL_ERR_DATA, "frame width 0");
  if (ncomp_ != 1 && ncomp_ != 3)
    Fail(JPEGL_ERR_UNSUPPORTED, std::to_string(ncomp_) + " components (only 1 or 3 supported)");
  // Example: three components need a body of 15 bytes (6 + 3 x 3).
  if (len != 6 + 3 * size_t(ncomp_)) Fail(JPEGL_ERR_DATA, "frame header length does not match its components");
  for (int i = 0; i < ncomp_; ++i) {
    Component& c = comp_[i];
    c.id = int(Byte(seg + 6 + 3 * i));
    unsigned hv = Byte(seg + 7 + 3 * i);
    c.h = int(hv >> 4);
    c.v = int(hv & 15);
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) Fail(JPEGL_ERR_DATA, "bad sampling factors");
    for (int j = 0; j < i; ++j)
      if (comp_[j].id == c.id) Fail(JPEGL_ERR_DATA, "two components with identifier " + std::to_string(c.id));
  }
  // With one component the factors mean nothing; with three, unequal ones
  // mean subsampled colour.
  for (int i = 1; i < ncomp_; ++i)
    if (comp_[i].h != comp_[0].h || comp_[i].v != comp_[0].v)
      Fail(JPEGL_ERR_UNSUPPORTED, "subsampled components not supported");
  // The 64-bit product keeps 65535 x 65535 from overflowing. The limit is applied before anything
  // is allocated.
  if (uint64_t(width_) * uint64_t(height_) > kJpeglMaxPixels)
    Fail(JPEGL_ERR_TOO_LARGE, "image of " + std::to_string(width_) + " x " + std::to_string(height_) +
                                  " pixels is too large");
  have_frame_ = true;
}

// One DHT segment may hold several tables back to back, each a class/identifier byte, 16 counts
// and the values. Defining a table again replaces it for the scans that follow.
void Decoder::ReadHuffman(size_t seg, size_t len) {
  size_t at = seg;
  const size_t end = seg + len;
  while (at < end) {
    unsigned tcth = Byte(at);
    unsigned tc = tcth >> 4, th = tcth & 15;
    if (tc > 1 || th > 3) Fail(JPEGL_ERR_DATA, "bad Huffman table class or identifier");
    if (at + 17 > end) Fail(JPEGL_ERR_DATA, "Huffman table segment too short");
    int counts[17] = {0};
    int total = 0;
    for (int l = 1; l <= 16; ++l) {
      counts[l] = int(Byte(at + l));
      total += counts[l];
    }
    if (total > 256) Fail(JPEGL_ERR_DATA, "Huffman table with more than 256 codes");
    if (at + 17 + size_t(total) > end) Fail(JPEGL_ERR_DATA, "Huffman table segment too short");
    at += 17;
    // Some lossless encoders file their tables as class 1; both are kept and
    // the scan picks by identifier.
    HuffTable& t = tables_[tc][th];
    for (int k = 0; k < total; ++k) t.vals[k] = uint8_t(Byte(at + k));
    at += size_t(total);

    // Canonical codes (Annex C), checked to fit in their lengths.
    std::memset(t.fast, 0, sizeof t.fast);
    // Canonical assignment: codes of one length count up from where the previous length ended,
    // shifted left one bit. Example: no 1-bit codes and two 2-bit codes give 00 and 01 (maxcode
    // 1), and 3-bit codes would start at 100.
    int32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
      if (counts[l] == 0) {
        t.maxcode[l] = -1;
        t.mincode[l] = 0;
        t.valptr[l] = 0;
      } else {
        t.valptr[l] = k;
        t.mincode[l] = code;
        for (int i = 0; i < counts[l]; ++i, ++k, ++code) {
          // A code reaching 2^l would need more than l bits, so these counts describe no valid
          // prefix code.
          if (code >= (int32_t(1) << l)) Fail(JPEGL_ERR_DATA, "Huffman table with too many codes of one length");
          if (l <= 8) {
            int span = 1 << (8 - l);
            // Every entry whose top l bits equal the code gets it. Example: the 3-bit code 101
            // fills entries 0xA0 to 0xBF. The length in the high byte is at least 1, so a defined
            // short code never leaves a zero entry.
            for (int f = 0; f < span; ++f) t.fast[(code << (8 - l)) | f] = uint16_t((l << 8) | t.vals[k]);
          }
        }
        t.maxcode[l] = code - 1;
      }
      code <<= 1;
    }
    t.maxcode[17] = 0x7FFFFFFF;
    t.defined = true;
  }
}

// A value of 0 turns restart handling off in ReadScan.
void Decoder::ReadRestart(size_t seg, size_t len) {
  if (len != 2) Fail(JPEGL_ERR_DATA, "bad restart interval segment");
  restart_interval_ = Word(seg);
}

void Decoder::ReadApp(int marker, size_t seg, size_t len) {
  // Five bytes are compared, the terminating zero included; only the presence of the segment
  // matters.
  if (marker == kAPP0 && len >= 5 && std::memcmp(d_ + seg, "JFIF\0", 5) == 0) jfif_ = true;
  // Byte 11 of the Adobe body is the transform flag; Finish treats 1 as YCbCr.
  if (marker == kAPP14 && len >= 12 && std::memcmp(d_ + seg, "Adobe", 5) == 0) adobe_transform_ = d_[seg + 11];
}

// The body holds Ns, then Ns pairs of component selector and table byte, then the predictor, Se
// and the Ah/Al byte whose low nibble is the point transform. The entropy-coded data is decoded
// from pos_ onwards.
void Decoder::ReadScan(size_t seg, size_t len) {
  if (!have_frame_) Fail(JPEGL_ERR_DATA, "scan before the frame header");
  if (len < 1) Fail(JPEGL_ERR_DATA, "scan header too short");
  const int ns = int(Byte(seg));
  if (ns < 1 || ns > ncomp_) Fail(JPEGL_ERR_DATA, "bad number of components in scan");
  // Example: a three-component scan has a body of 10 bytes (4 + 2 x 3).
  if (len != 4 + 2 * size_t(ns)) Fail(JPEGL_ERR_DATA, "scan header length does not match its components");
  int ci[3];
  const HuffTable* tab[3];
  for (int j = 0; j < ns; ++j) {
    int id = int(Byte(seg + 1 + 2 * j));
    int found = -1;
    for (int i = 0; i < ncomp_; ++i)
      if (comp_[i].id == id) found = i;
    if (found < 0) Fail(JPEGL_ERR_DATA, "scan names component " + std::to_string(id) + " not in the frame");
    for (int k = 0; k < j; ++k)
      if (ci[k] == found) Fail(JPEGL_ERR_DATA, "component named twice in one scan");
    ci[j] = found;
    // The upper nibble selects the table; the lower nibble is not used by this process.
    unsigned td = Byte(seg + 2 + 2 * j) >> 4;
    if (td > 3 || (!tables_[0][td].defined && !tables_[1][td].defined))
      Fail(JPEGL_ERR_DATA, "scan uses undefined Huffman table " + std::to_string(td));
    tab[j] = tables_[0][td].defined ? &tables_[0][td] : &tables_[1][td];
  }
  const size_t p = seg + 1 + 2 * size_t(ns);
  const int predictor = int(Byte(p));
  const int se = int(Byte(p + 1));
  const unsigned ahal = Byte(p + 2);
  const int pt = int(ahal & 15);
  if (predictor < 1 || predictor > 7)
    Fail(JPEGL_ERR_UNSUPPORTED, "predictor " + std::to_string(predictor) + " not supported");
  if (se != 0 || (ahal >> 4) != 0) Fail(JPEGL_ERR_DATA, "bad scan parameters");
  if (pt >= precision_) Fail(JPEGL_ERR_DATA, "point transform not below the precision");
  // ReadFrame has already made all sampling factors equal, so this refuses any interleaved scan
  // whose factors are above 1. A single-component scan goes on one sample at a time.
  if (ns > 1 && (comp_[ci[0]].h != 1 || comp_[ci[0]].v != 1))
    Fail(JPEGL_ERR_UNSUPPORTED, "interleaved scan with sampling factors above 1 not supported");

  const size_t w = size_t(width_), h = size_t(height_), nc = size_t(ncomp_);
  if (buf_.empty()) {
    // Every sample costs at least one bit of entropy-coded data, so a stream
    // this short cannot hold the image: refuse before allocating for it.
    const uint64_t samples = uint64_t(w) * h * nc;
    // Example: a 1000 x 1000 gray image needs at least 125000 bytes after the scan header.
    if (uint64_t(n_ - pos_) * 8 < samples)
      Fail(JPEGL_ERR_DATA, "data too short for a " + std::to_string(width_) + " x " + std::to_string(height_) +
                               " image");
    try {
      // Zero-filled, so the samples a stopped scan does not reach stay 0.
      buf_.assign(size_t(samples), 0);
    } catch (const std::bad_alloc&) {
      Fail(JPEGL_ERR_MEMORY, "out of memory for the image");
    }
  }
  for (int j = 0; j < ns; ++j) comp_[ci[j]].scanned = true;

  // Example: P = 12 and Pt = 2 give 10 bits, a mask of 0x3FF and an initial prediction of 512.
  const int bits = precision_ - pt;
  const unsigned mask = (1u << bits) - 1;
  const int32_t initial = int32_t(1) << (bits - 1);
  uint16_t* const buf = buf_.data();

  BitReader br(d_, n_, pos_);
  uint64_t left_in_interval = restart_interval_;
  // Start of the current restart interval: MCU number and its line.
  uint64_t interval_start = 0;
  size_t interval_row = 0;
  bool stopped = false;
  uint64_t mcu = 0;

  // Each pixel is one MCU, holding one sample of each component in the scan, decoded in turn.
  for (size_t y = 0; y < h && !stopped; ++y) {
    uint16_t* const row = buf + y * w * nc;
    // On the first line, up points at row itself. It is never read there, because y equals
    // interval_row on that line.
    const uint16_t* const up = y > 0 ? row - w * nc : row;
    for (size_t x = 0; x < w && !stopped; ++x, ++mcu) {
      if (restart_interval_ != 0) {
        // The interval is used up, so a restart marker must come next. Any other marker ends the
        // scan early, and the remaining samples stay 0.
        if (left_in_interval == 0) {
          switch (br.Resync()) {
            case BitReader::kRestart:
              break;
            case BitReader::kOtherMarker:
              stopped = true;
              continue;
            case BitReader::kEnd:
              Fail(JPEGL_ERR_DATA, "unexpected end of data in scan");
            case BitReader::kData:
              Fail(JPEGL_ERR_DATA, "restart marker missing");
          }
          left_in_interval = restart_interval_;
          interval_start = mcu;
          interval_row = y;
        }
        --left_in_interval;
      }
      for (int j = 0; j < ns; ++j) {
        const HuffTable& t = *tab[j];
        // Huffman decoding of the difference category (F.2.2.3).
        const unsigned look = br.Peek16();
        int len_code = 0, s = -1;
        const unsigned fast = t.fast[look >> 8];
        if (fast != 0) {
          len_code = int(fast >> 8);
          s = int(fast & 0xFF);
        } else {
          // Codes longer than 8 bits: each prefix length is tried against maxcode, shortest first.
          for (int l = 9; l <= 16; ++l) {
            const int32_t code = int32_t(look >> (16 - l));
            if (code <= t.maxcode[l]) {
              s = t.vals[t.valptr[l] + code - t.mincode[l]];
              len_code = l;
              break;
            }
          }
        }
        if (s < 0 || len_code > br.Available()) {
          // Past the last real bit only zero padding was looked at.
          if (br.Available() < 16 && br.AtMarker()) {
            stopped = true;
            break;
          }
          if (br.Available() < 16 && br.AtEnd()) Fail(JPEGL_ERR_DATA, "unexpected end of data in scan");
          Fail(JPEGL_ERR_DATA, "bad Huffman code");
        }
        br.Skip(len_code);
        if (s > 16) Fail(JPEGL_ERR_DATA, "bad difference category " + std::to_string(s));
        int32_t diff = 0;
        // Category 16 carries no extra bits and always means a difference of 32768.
        if (s == 16) {
          diff = 32768;
        } else if (s > 0) {
          unsigned v;
          if (!br.Get(s, &v)) {
            if (br.AtMarker()) {
              stopped = true;
              break;
            }
            Fail(JPEGL_ERR_DATA, "unexpected end of data in scan");
          }
          diff = int32_t(v);
          // Example: s = 3 with raw bits 010 (2) is below 4, so diff = 2 - 7 = -5; raw bits 110
          // stay 6.
          if (diff < (int32_t(1) << (s - 1))) diff -= (int32_t(1) << s) - 1;  // EXTEND
        }

        // Prediction (Table H.1) from the already reconstructed neighbours;
        // the first line of a restart interval is predicted from the left.
        const size_t c = size_t(ci[j]);
        int32_t pred;
        // The first sample of an interval gets the initial value, the rest of the interval's first
        // line the left neighbour, and the first column of later lines the sample above. Elsewhere
        // the predictor chooses from left (ra), above (rb) and above-left (rc). Stored samples are
        // shifted right by pt first.
        if (mcu == interval_start) {
          pred = initial;
        } else if (y == interval_row) {
          pred = row[(x - 1) * nc + c] >> pt;
        } else {
          const int32_t rb = up[x * nc + c] >> pt;
          if (x == 0) {
            pred = rb;
          } else {
            const int32_t ra = row[(x - 1) * nc + c] >> pt;
            const int32_t rc = up[(x - 1) * nc + c] >> pt;
            switch (predictor) {
              case 1: pred = ra; break;
              case 2: pred = rb; break;
              case 3: pred = rc; break;
              case 4: pred = ra + rb - rc; break;
              case 5: pred = ra + ((rb - rc) >> 1); break;
              case 6: pred = rb + ((ra - rc) >> 1); break;
              default: pred = (ra + rb) >> 1; break;
            }
          }
        }
        // Reconstruction is modulo 2^16, then cut to the significant bits. Example: with 8 bits,
        // pred 250 and diff 10 give 260 & 0xFF = 4.
        const unsigned value = unsigned(pred + diff) & 0xFFFF & mask;
        row[x * nc + c] = uint16_t(value << pt);
      }
    }
  }
  // The marker parser resumes at the marker that ended the scan, or at the end of the data.
  pos_ = br.Position();
}

void Decoder::Finish(bool keep_samples, JpeglImage* out) {
  for (int i = 0; i < ncomp_; ++i)
    if (!comp_[i].scanned) Fail(JPEGL_ERR_DATA, "component " + std::to_string(comp_[i].id) + " has no scan");

  const size_t count = buf_.size();
  const int32_t maxv = (int32_t(1) << precision_) - 1;
  // Only three-component images are converted. An Adobe transform byte decides when one was seen;
  // otherwise the presence of JFIF decides.
  const bool ycc = ncomp_ == 3 && (adobe_transform_ >= 0 ? adobe_transform_ == 1 : jfif_);
  if (ycc) {
    // YCbCr to RGB (JFIF equations) at the frame's precision, in fixed point.
    const int64_t half = int64_t(1) << (precision_ - 1);
    auto clamp = [maxv](int64_t v) -> uint16_t { return uint16_t(v < 0 ? 0 : v > maxv ? maxv : v); };
    constexpr int64_t kOne = int64_t(1) << 16, kRound = kOne / 2;
    for (size_t i = 0; i < count; i += 3) {
      const int64_t yy = buf_[i], cb = int64_t(buf_[i + 1]) - half, cr = int64_t(buf_[i + 2]) - half;
      // Flooring after adding one half rounds to nearest.
      auto fix = [](int64_t v) { return v >> 16; };
      // The coefficients are the factors times 65536, for example 1.402 x 65536 ≈ 91881.
      const int64_t r = yy + fix(91881 * cr + kRound);               // 1.402
      const int64_t g = yy + fix(-22554 * cb - 46802 * cr + kRound);  // 0.344136, 0.714136
      const int64_t b = yy + fix(116130 * cb + kRound);              // 1.772
      buf_[i] = clamp(r);
      buf_[i + 1] = clamp(g);
      buf_[i + 2] = clamp(b);
    }
  }

  try {
    out->pixels.resize(count);
    if (keep_samples) out->samples = buf_;
  } catch (const std::bad_alloc&) {
    Fail(JPEGL_ERR_MEMORY, "out of memory for the image");
  }
  // round(v * 255 / maxv), halves upwards; samples never exceed maxv.
  const uint32_t denom = uint32_t(maxv);
  std::vector<uint8_t> scale(size_t(maxv) + 1);
  // Example: at P = 12, v = 2048 gives (1044480 + 4095) / 8190 = 128, the nearest value to 127.53.
  // The largest product, 65535 x 510 + 65535, still fits in 32 bits.
  for (uint32_t v = 0; v <= denom; ++v) scale[v] = uint8_t((v * 510u + denom) / (2u * denom));
  // Each value is at most maxv, since it was either masked to bits and shifted by pt, or clamped.
  // So the table index stays in range.
  for (size_t i = 0; i < count; ++i) out->pixels[i] = scale[buf_[i]];
  out->width = width_;
  out->height = height_;
  out->components = ncomp_;
  out->precision = precision_;
}

// SOI must open the data. Segments are then handled until EOI or the end of the data, and Finish
// runs only after at least one scan.
void Decoder::Run(bool keep_samples, JpeglImage* out) {
  if (n_ < 2 || d_[0] != 0xFF || d_[1] != kSOI) Fail(JPEGL_ERR_DATA, "no JPEG start of image marker");
  pos_ = 2;
  bool any_scan = false;
  for (;;) {
    const int m = NextMarker();
    if (m < 0) {
      if (any_scan) break;
      Fail(JPEGL_ERR_DATA, "unexpected end of data before the image data");
    }
    if (m == kEOI) {
      if (!any_scan) Fail(JPEGL_ERR_DATA, "no image data before the end of image marker");
      break;
    }
    if (IsStandalone(m)) continue;  // stray RSTn, TEM, repeated SOI
    const size_t len = Word(pos_);
    // The length counts its own two bytes, so a value below 2 is malformed.
    if (len < 2 || pos_ + len > n_) Fail(JPEGL_ERR_DATA, "marker segment runs past the end of data");
    const size_t seg = pos_ + 2, body = len - 2;
    // pos_ is moved past the segment before it is read, so ReadScan's entropy-coded data starts at
    // pos_.
    pos_ += len;
    if (m == kSOF3) {
      ReadFrame(seg, body);
    } else if (IsSof(m)) {
      Fail(JPEGL_ERR_UNSUPPORTED, "not a lossless JPEG (frame type SOF" + std::to_string(m - 0xC0) + ")");
    } else if (m == kDHT) {
      ReadHuffman(seg, body);
    } else if (m == kDRI) {
      ReadRestart(seg, body);
    } else if (m >= kAPP0 && m <= 0xEF) {
      ReadApp(m, seg, body);
    } else if (m == kSOS) {
      ReadScan(seg, body);
      any_scan = true;
    } else if (m == kDNL) {
      // The frame height is never 0 here, so the line count is already known.
    }
    // DQT, DAC, COM and the rest carry nothing for this process.
  }
  Finish(keep_samples, out);
}

}  // namespace

// Walks marker segments by their lengths without reading their bodies. It is false when a byte
// that should start a marker is not 0xFF, when SOS or EOI comes before any frame header, or when
// fewer than 4 bytes remain.
bool IsLosslessJpeg(const unsigned char* data, size_t length) {
  if (data == nullptr || length < 4 || data[0] != 0xFF || data[1] != kSOI) return false;
  size_t pos = 2;
  while (pos + 4 <= length) {
    if (data[pos] != 0xFF) return false;
    int m = data[pos + 1];
    if (m == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (IsSof(m)) return m == kSOF3;
    if (m == kSOS || m == kEOI || m == 0x00) return false;
    if (IsStandalone(m)) {
      pos += 2;
      continue;
    }
    size_t len = (size_t(data[pos + 2]) << 8) | data[pos + 3];
    if (len < 2) return false;
    pos += 2 + len;
  }
  return false;
}

// image is cleared first and again on failure, so it is empty whenever the result is not Ok. A
// null output or null input is refused without decoding.
DecoderResult jpegl_decode_mem(const unsigned char* data, size_t length, JpeglImage* image, bool keep_samples) {
  if (image == nullptr) return DecoderResult::Fail(JPEGL_ERR_DATA, std::string(kPrefix) + "no output image");
  *image = JpeglImage();
  if (data == nullptr) return DecoderResult::Fail(JPEGL_ERR_DATA, std::string(kPrefix) + "no input data");
  try {
    Decoder dec(data, length);
    dec.Run(keep_samples, image);
  } catch (const Failure& f) {
    *image = JpeglImage();
    return DecoderResult::Fail(f.code, f.text);
  } catch (const std::bad_alloc&) {
    *image = JpeglImage();
    return DecoderResult::Fail(JPEGL_ERR_MEMORY, std::string(kPrefix) + "out of memory");
  }
  return DecoderResult::Ok();
}
