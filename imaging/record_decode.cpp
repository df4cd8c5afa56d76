// The bytes decide, the label suggests; every path reports in its result.
#include "record_decode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <utility>

#include "imaging/group4/group4.h"
#include "imaging/jpeg2000/jpeg2000.h"
#include "imaging/jpegl/jpegl.h"
#include "nist_engine.h"
#include "vector_signature.h"

namespace {

// The WSQ decoder object comes from the caller's state, so successive streams share it. The result
// is rejected unless the buffer holds exactly w × h gray bytes. ppi stays -1 unless the stream
// states a resolution.
DecoderResult DecodeWsq(wsq_decoder& d, const unsigned char* data, size_t length, DecodedPixels& out, int& ppi) {
  std::vector<unsigned char> gray;
  int w = 0, h = 0, resolution = -1;
  DecoderResult r = WSQ_decode_stream(d, data, length, gray, w, h, resolution);
  if (!r.ok()) return r;
  if (w <= 0 || h <= 0 || gray.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
    return DecoderResult::Fail(-1, "the decoder returned no image");
  out = {w, h, 1, std::move(gray)};
  ppi = resolution;
  return r;
}

// ---------------------------------------------------------------------------
// Messages

std::string TypeText(int type) { return std::to_string(type); }

// "Type-5 record #3 (IDC 4)", or "Type-5 record" outside a record list.
std::string RecordName(const ImageInput& in) {
  // A negative index leaves out the number and the IDC.
  std::string name = "Type-" + TypeText(in.recordType) + " record";
  if (in.index >= 0) name += " #" + std::to_string(in.index) + " (IDC " + in.idc + ")";
  return name;
}

std::string LabelPhrase(const ImageInput& in) {
  const int code = in.labelCode;
  // Codes outside the two known ranges are quoted with the label's raw text.
  const bool known = (code >= kImageGray && code <= kImagePng) ||
                     (code >= kImageBinary && code <= kImageVectorSignature);
  if (!known) return "labelled with the unknown compression \"" + in.labelText + "\"";
  return "labelled " + CompressionCodeName(code);
}

// A decoder's reason without its "ERROR : function :" lead and trailing dots.
std::string PlainReason(std::string reason) {
  // "ERROR : decode_data : bad marker." goes through the steps: skip "ERROR", the spaces and the
  // colon, read the name "decode_data", find the second colon and keep what follows; the trimming
  // below then gives "bad marker". With no second colon, the text from the name onward is kept.
  if (reason.rfind("ERROR", 0) == 0) {
    size_t at = 5;
    auto spaces = [&] {
      while (at < reason.size() && reason[at] == ' ') ++at;
    };
    spaces();
    if (at < reason.size() && reason[at] == ':') ++at;
    spaces();
    const size_t name = at;
    while (at < reason.size() && (std::isalnum(static_cast<unsigned char>(reason[at])) || reason[at] == '_')) ++at;
    const size_t nameEnd = at;
    spaces();
    reason = nameEnd > name && at < reason.size() && reason[at] == ':' ? reason.substr(at + 1) : reason.substr(name);
  }
  const size_t first = reason.find_first_not_of(" \t\n");
  reason = first == std::string::npos ? std::string() : reason.substr(first);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  return reason;
}

// An empty reason leaves out the colon and gives just "could not be decoded."
std::string Undecodable(const ImageInput& in, const char* what, const std::string& reason) {
  const std::string why = PlainReason(reason);
  return "Error: Type-" + TypeText(in.recordType) + " record " + what + " image data could not be decoded" +
         (why.empty() ? "" : ": " + why) + ".\nUnable to show the image";
}

// kNone has no decoder and gives an empty name.
const char* DecoderNameOf(ImageContent content) {
  switch (content) {
    case ImageContent::kWsq: return "WSQ";
    case ImageContent::kJpeg: return "JPEG";
    case ImageContent::kJpegLossless: return "lossless JPEG";
    case ImageContent::kPng: return "PNG";
    case ImageContent::kJp2:
    case ImageContent::kJ2kCodeStream: return "JPEG 2000";
    case ImageContent::kTiff: return "Group 4 (TIFF)";
    case ImageContent::kNone: break;
  }
  return "";
}

const char* DecoderNameOfLabel(int code) {
  switch (code) {
    case kImageWsq: return "WSQ";
    case kImageJpeg: return "JPEG";
    case kImageJpegLossless: return "lossless JPEG";
    case kImagePng: return "PNG";
    case kImageJpeg2000:
    case kImageJpeg2000Lossless: return "JPEG 2000";
    case kImageGroup4: return "Group 4";
    default: return "";
  }
}

// The product is taken in 64 bits, so large HLL × VLL values cannot wrap. Zero or negative sides
// fail too, and the failure is added to messages as an error.
bool SizeIsSane(const ImageInput& in, int w, int h, uint64_t maxPixels, std::vector<NistMessage>& messages) {
  if (w > 0 && h > 0 && static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= maxPixels) return true;
  messages.push_back({NistMessage::kError, "Error: Type-" + TypeText(in.recordType) + " record image size " +
                                               std::to_string(w) + " x " + std::to_string(h) +
                                               " is invalid.\nUnable to show the image"});
  return false;
}

// ---------------------------------------------------------------------------
// Pixels from uncompressed data

// One layout into pixels; what the data does not reach is white.
DecodedPixels FromRaw(RawLayout layout, const unsigned char* data, size_t length, int w, int h) {
  // Every byte starts at 255, so any part the data is too short to cover stays white; for RGB24 a
  // row has three bytes per pixel.
  DecodedPixels px;
  px.width = w;
  px.height = h;
  px.channels = layout == RawLayout::kRgb24 ? 3 : 1;
  const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(px.channels);
  px.data.assign(rowBytes * static_cast<size_t>(h), 255);
  if (layout == RawLayout::kBits1) {
    // Rows padded to whole bytes; a set bit is white.
    const size_t stride = (static_cast<size_t>(w) + 7) / 8;
    for (int y = 0; y < h; ++y) {
      unsigned char* row = px.data.data() + static_cast<size_t>(y) * rowBytes;
      const size_t base = static_cast<size_t>(y) * stride;
      if (base >= length) break;
      for (int x = 0; x < w; ++x) {
        const size_t at = base + (static_cast<size_t>(x) >> 3);
        if (at >= length) break;
        row[x] = (data[at] & (0x80u >> (x & 7))) ? 255 : 0;
      }
    }
    return px;
  }
  // Gray and RGB data are copied straight, and bytes beyond w × h × channels are ignored.
  std::copy_n(data, std::min(length, px.data.size()), px.data.data());
  return px;
}

// A bare Group 4 stream: rows packed back to back at bit y x width; a set bit is black.
DecoderResult FromGroup4(const unsigned char* data, size_t length, int w, int h, DecodedPixels& px) {
  // The packed buffer has the size grp4deco_packed_size asks for. Bits are then read with one
  // running index across rows, with no row padding.
  std::vector<unsigned char> packed(grp4deco_packed_size(w, h));
  size_t produced = 0;
  DecoderResult r = grp4deco_grp4decomp(data, length, w, h, packed.data(), packed.size(), &produced);
  if (!r.ok()) return r;
  px = {w, h, 1, std::vector<unsigned char>(static_cast<size_t>(w) * static_cast<size_t>(h))};
  size_t bit = 0;
  for (unsigned char& v : px.data) {
    v = (packed[bit >> 3] & (0x80u >> (bit & 7))) ? 0 : 255;
    ++bit;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Decoding by content

DecoderResult DecodeContent(ImageContent content, const unsigned char* data, size_t length, RecordDecodeState& state,
                            DecodedPixels& out, int& ppi) {
  // Each signature is sent to its own decoder, and on success every branch fills out as width,
  // height, channels and samples.
  switch (content) {
    case ImageContent::kWsq:
      return DecodeWsq(state.wsq, data, length, out, ppi);
    case ImageContent::kJpegLossless: {
      JpeglImage image;
      DecoderResult r = jpegl_decode_mem(data, length, &image);
      if (r.ok()) out = {image.width, image.height, image.components, std::move(image.pixels)};
      return r;
    }
    case ImageContent::kJpeg:
    case ImageContent::kPng:
      // JPEG and PNG depend on a codec function supplied in the state; without one they fail.
      if (!state.codec) return DecoderResult::Fail(-1, "no decoder for this format in this build");
      return state.codec(data, length, out);
    case ImageContent::kJp2:
    case ImageContent::kJ2kCodeStream: {
      Jpeg2000Pixels pixels;
      Jpeg2000Options options;
      options.threads = state.jpeg2000Threads;
      DecoderResult r = jpeg2000_decode_mem(data, length, content == ImageContent::kJp2 ? "jp2" : "j2k", pixels,
                                            options);
      if (r.ok()) out = {pixels.width, pixels.height, pixels.components, std::move(pixels.samples)};
      return r;
    }
    case ImageContent::kTiff: {
      std::vector<unsigned char> gray;
      int w = 0, h = 0;
      // maxPixels is passed to the TIFF decoder as its limit.
      DecoderResult r = grp4deco_tiff_decode(data, length, gray, &w, &h, static_cast<size_t>(state.maxPixels));
      if (r.ok()) out = {w, h, 1, std::move(gray)};
      return r;
    }
    case ImageContent::kNone:
      break;
  }
  return DecoderResult::Fail(-1, "no signature");
}

// ---------------------------------------------------------------------------
// One reading of a record (Type-7 has two)

struct Attempt {
  // Holds the result of one reading, which stays filled in even when the reading is unusable so
  // that its messages can still be returned.
  PixelDecodeResult result;
  // The picture is what the data holds (a decode, or uncompressed data of the
  // right length), not a guess at data that fits nothing.
  bool usable = false;
};

// The order is: the data's signature first; if there is none or its decode fails, the label's
// case; then uncompressed data matched by length; otherwise an error. r.ppi starts from the
// record's own resolution.
Attempt DecodeReading(const ImageInput& in, RecordDecodeState& state) {
  Attempt a;
  PixelDecodeResult& r = a.result;
  r.labelCode = in.labelCode;
  r.ppi = in.ppi;
  // Notices get the record's name in front of them; errors come with their full text already
  // built.
  auto notice = [&](std::string text) { r.messages.push_back({NistMessage::kNotice, RecordName(in) + ": " + text}); };
  auto error = [&](std::string text) { r.messages.push_back({NistMessage::kError, std::move(text)}); };
  auto take = [&](DecodedPixels px, int code, ImageContent content, RawLayout layout) {
    r.pixels = std::move(px);
    r.decodedAs = code;
    r.content = content;
    r.rawLayout = layout;
    a.usable = true;
  };
  const unsigned char* data = in.data;
  const size_t length = in.length;
  const int label = in.labelCode;

  // 1. A recognised signature wins.
  const ImageContent content = DetectImageContent(data, length);
  DecoderResult contentFailure;
  if (content != ImageContent::kNone) {
    DecodedPixels px;
    int ppi = -1;
    contentFailure = DecodeContent(content, data, length, state, px, ppi);
    if (contentFailure.ok()) {
      // The decode succeeded, so the data wins over the label, and a notice is added only if the
      // two disagree.
      if (!ContentAgreesWithLabel(content, label, data, length))
        notice(LabelPhrase(in) + ", the data is " + DescribeImageContent(data, length) + "; shown from its data");
      // A resolution found in the stream replaces the one from the record's fields.
      if (ppi > 0) r.ppi = ppi;
      take(std::move(px), CompressionCodeOfContent(content), content, RawLayout::kNone);
      return a;
    }
  }
  // Set only when a signature was found and its decode failed, because every successful signature
  // decode has already returned.
  const bool contentFailed = content != ImageContent::kNone;
  auto reportContentFailure = [&] { error(Undecodable(in, DecoderNameOf(content), contentFailure.reason)); };

  // Uncompressed data of exactly the size of some layout.
  auto byLength = [&](RawLayout preferred) -> bool {
    // RawLayoutByLength picks the layout whose byte count matches the length exactly, preferring
    // the one passed in.
    const RawLayout layout = RawLayoutByLength(length, in.width, in.height, preferred);
    if (layout == RawLayout::kNone) return false;
    take(FromRaw(layout, data, length, in.width, in.height), layout == RawLayout::kBits1 ? kImageBinary : kImageGray,
         ImageContent::kNone, layout);
    return true;
  };

  // 2. Otherwise the label.
  switch (label) {
    case kImageGray:
    case kImageBinary: {
      // Binary means 1 bit per pixel; gray uses the bits-per-pixel hint when there is one, else
      // 8-bit gray.
      const RawLayout labelled =
          label == kImageBinary ? RawLayout::kBits1
                                : (in.rawHint != RawLayout::kNone ? in.rawHint : RawLayout::kGray8);
      if (byLength(labelled)) {
        // The length matched a layout other than the labelled one, so the notice says which layout
        // was used.
        if (r.rawLayout != labelled)
          notice(LabelPhrase(in) + ", the data is " + RawLayoutName(r.rawLayout) + " (" + std::to_string(in.width) +
                 " x " + std::to_string(in.height) + "); shown from its data");
        return a;
      }
      // An impossible size stops the reading before FromRaw allocates HLL × VLL samples.
      if (!SizeIsSane(in, in.width, in.height, state.maxPixels, r.messages)) return a;
      // Fits no layout: shown as labelled, and said so.
      r.pixels = FromRaw(labelled, data, length, in.width, in.height);
      r.decodedAs = label;
      r.rawLayout = labelled;
      // The notice blames either a failed signature decode or a length that does not match the
      // label.
      if (contentFailed)
        notice("the data starts like " + DescribeImageContent(data, length) + " but could not be decoded (" +
               PlainReason(contentFailure.reason) + "); shown as labelled");
      else
        notice(LabelPhrase(in) + " " + std::to_string(in.width) + " x " + std::to_string(in.height) + ", which needs " +
               std::to_string(RawLayoutBytes(labelled, in.width, in.height)) + " bytes; the record holds " +
               std::to_string(length) + "; shown as labelled");
      return a;
    }
    case kImageVectorSignature: {
      // A failed signature under this label goes to the fallback after the switch.
      if (contentFailed) break;
      DecodedPixels px;
      // The drawing is bounded by maxPixels and sets the picture's width and height itself.
      DecoderResult drawn = DrawPenVectors(data, length, px.data, px.width, px.height, state.maxPixels);
      if (!drawn.ok()) {
        error("Error: Type-" + TypeText(in.recordType) + " record vector signature could not be drawn: " +
              PlainReason(drawn.reason) + ".\nUnable to show the image");
        return a;
      }
      px.channels = 1;
      take(std::move(px), kImageVectorSignature, ImageContent::kNone, RawLayout::kNone);
      // Pen vectors have no scanned resolution, so the fixed vector ppi replaces the record's.
      r.ppi = kVectorSignaturePpi;
      return a;
    }
    case kImageGroup4: {
      if (contentFailed) break;
      if (!SizeIsSane(in, in.width, in.height, state.maxPixels, r.messages)) return a;
      DecodedPixels px;
      // A bare Group 4 stream is tried first; if that fails, data exactly the size of 1-bit rows
      // is shown as it is.
      DecoderResult g4 = FromGroup4(data, length, in.width, in.height, px);
      if (g4.ok()) {
        take(std::move(px), kImageGroup4, ImageContent::kNone, RawLayout::kNone);
        return a;
      }
      if (byLength(RawLayout::kBits1)) {
        notice(LabelPhrase(in) + ", the data is " + RawLayoutName(r.rawLayout) + " (" + std::to_string(in.width) +
               " x " + std::to_string(in.height) + "); shown from its data");
        return a;
      }
      error(Undecodable(in, "Group 4", g4.reason));
      return a;
    }
    case kImageWsq:
    case kImageJpeg:
    case kImageJpegLossless:
    case kImageJpeg2000:
    case kImageJpeg2000Lossless:
    case kImagePng: {
      // Here the label names a compression but the data has no signature that was recognised.
      if (!contentFailed) {
        // Formats the platform codecs know beyond our signatures (BMP, GIF).
        if ((label == kImageJpeg || label == kImageJpegLossless || label == kImagePng) && state.codec) {
          DecodedPixels px;
          if (state.codec(data, length, px).ok()) {
            take(std::move(px), label, ImageContent::kNone, RawLayout::kNone);
            return a;
          }
        }
        if (byLength(RawLayout::kNone)) {
          notice(LabelPhrase(in) + ", the data is " + RawLayoutName(r.rawLayout) + " (" + std::to_string(in.width) +
                 " x " + std::to_string(in.height) + "); shown from its data");
          return a;
        }
        // Neither the codec nor any layout length fits, so the error says the data does not look
        // like the labelled format.
        error(Undecodable(in, DecoderNameOfLabel(label),
                          std::string("the data does not start like ") + DecoderNameOfLabel(label) + " data"));
        return a;
      }
      break;
    }
    default:
      // An unknown label with no signature ends with an error; one with a failed signature falls
      // through.
      if (contentFailed) break;
      error("Error: Type-" + TypeText(in.recordType) + " record Unknown image data compression algorithm");
      return a;
  }

  // A signature whose decode failed, under a compressed or unknown label.
  if (byLength(RawLayout::kNone)) {
    notice(LabelPhrase(in) + "; the data starts like " + DescribeImageContent(data, length) +
           " but could not be decoded, and is " + RawLayoutName(r.rawLayout) + " (" + std::to_string(in.width) +
           " x " + std::to_string(in.height) + "); shown from its data");
    return a;
  }
  // With no layout matching the length either, the signature decoder's own reason is reported.
  reportContentFailure();
  return a;
}

// The record read as Type-4 lays its header out (18 bytes, GCA last), when
// that gives a known compression.
bool Type4Reading(const ImageInput& in, ImageInput& alt) {
  // Big-endian HLL sits at bytes 13–14, VLL at 15–16 and GCA at 17, and the pixels follow from
  // byte 18 on. Bytes 0x01 0xF4 give 500.
  const std::string_view rec = in.recordBytes;
  if (rec.size() <= 18) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(rec.data());
  const int gca = p[17];
  // GCA values beyond kImagePng are not treated as a known compression.
  if (gca > kImagePng) return false;
  alt = in;
  alt.width = (p[13] << 8) | p[14];
  alt.height = (p[15] << 8) | p[16];
  alt.labelCode = gca;
  alt.labelText = std::to_string(gca);
  alt.rawHint = RawLayout::kNone;
  alt.data = p + 18;
  alt.length = rec.size() - 18;
  // Clearing recordBytes means the alternative reading can never be read again as Type-4.
  alt.recordBytes = {};
  return true;
}

// Whether the 18-byte reading holds a picture worth trying: a signature, or
// uncompressed gray of exactly HLL x VLL bytes.
bool Type4ReadingFits(const ImageInput& alt) {
  // Any recognised signature qualifies; without one, only gray data exactly HLL × VLL bytes long
  // does, so that random bytes are not shown as a picture.
  if (DetectImageContent(alt.data, alt.length) != ImageContent::kNone) return true;
  return alt.labelCode == kImageGray &&
         RawLayoutBytes(RawLayout::kGray8, alt.width, alt.height) == static_cast<uint64_t>(alt.length);
}

}  // namespace

ImageInput ImageInputOf(const NistRecord& r, int index) {
  ImageInput in;
  in.recordType = r.recordType;
  in.index = index;
  in.idc = r.IDC;
  const std::string_view bytes = r.ImageBytes();
  in.data = reinterpret_cast<const unsigned char*>(bytes.data());
  in.length = bytes.size();
  in.labelCode = ImageCompressionCodeOf(r);
  in.labelText = CompressionFieldOf(r);
  // A missing or unreadable HLL or VLL becomes 0, which SizeIsSane then rejects.
  in.width = NistTextToIntDef(r.HLL, 0);
  in.height = NistTextToIntDef(r.VLL, 0);
  const int bpx = BitsPerPixelOf(r);
  // 24 bits, or no bit count on a record that says RGB, hint RGB24; 8 bits hints gray.
  if (bpx == 24 || (bpx == 0 && RecordSaysRgb(r))) in.rawHint = RawLayout::kRgb24;
  if (bpx == 8) in.rawHint = RawLayout::kGray8;
  // SLC 1: pixels per inch; 2: pixels per centimetre.
  int slc = 0, hps = 0;
  if (NistTextToInt(r.SLC, slc) && NistTextToInt(r.HPS, hps) && hps > 0) {
    if (slc == 1) in.ppi = hps;
    // SLC 2 with HPS 197 per centimetre gives 197 × 2.54 = 500.38, which rounds to 500 ppi.
    if (slc == 2) in.ppi = static_cast<int>(std::lround(hps * 2.54));
  }
  // Only Type-7 keeps its whole record bytes, for the Type-4 reading.
  if (r.recordType == 7) in.recordBytes = r.RecordBytes();
  return in;
}

PixelDecodeResult DecodeImagePixels(const ImageInput& in, RecordDecodeState& state) {
  // No data gives a result carrying only the label, with no pixels and no messages.
  if (!in.data || in.length == 0) {
    PixelDecodeResult none;
    none.labelCode = in.labelCode;
    return none;
  }
  try {
    Attempt first = DecodeReading(in, state);
    ImageInput alt;
    // The second reading is tried only for an unusable Type-7 reading whose 18-byte header gives a
    // known compression and data that fits.
    if (first.usable || in.recordType != 7 || !Type4Reading(in, alt) || !Type4ReadingFits(alt))
      return std::move(first.result);
    Attempt second = DecodeReading(alt, state);
    // If both readings fail, the first reading's messages are the ones reported.
    if (!second.usable) return std::move(first.result);
    PixelDecodeResult r = std::move(second.result);
    r.labelCode = in.labelCode;
    r.type4Layout = true;
    // The first reading's messages are replaced by one notice about the Type-4 layout, while
    // labelCode stays the record's own label.
    r.messages.clear();
    r.messages.push_back({NistMessage::kNotice,
                          RecordName(in) + ": the header is laid out like a Type-4 record (18 bytes: HLL " +
                              std::to_string(alt.width) + ", VLL " + std::to_string(alt.height) + ", GCA " +
                              alt.labelText + "); shown from that reading"});
    return r;
  } catch (const std::bad_alloc&) {
    PixelDecodeResult r;
    r.labelCode = in.labelCode;
    r.messages.push_back({NistMessage::kError, "Error: unable to open image."});
    return r;
  }
}

// Walks the segments after the 2-byte start marker: each is 0xFF, a marker byte and a big-endian
// length that counts itself. A length under 2, or running out of segments, gives false.
bool WsqStreamHasOwnTable(const unsigned char* data, size_t length) {
  if (DetectImageContent(data, length) != ImageContent::kWsq) return false;
  size_t at = 2;
  while (at + 4 <= length) {
    if (data[at] != 0xFF) return false;
    const unsigned marker = data[at + 1];
    if (marker == 0xA5) return true;  // DQT
    // Tables, comments and the frame header may come before it; a block or
    // anything else means the stream relies on an earlier table.
    if (marker != 0xA2 && marker != 0xA4 && marker != 0xA6 && marker != 0xA8) return false;
    const size_t len = (size_t{data[at + 2]} << 8) | data[at + 3];
    if (len < 2) return false;
    at += 2 + len;
  }
  return false;
}

// used is set if any reading of the record is WSQ; ownTables is and-ed with each WSQ reading's
// check, so a single reading that relies on an earlier table clears it. For Type 7 both readings
// count, since either one may be the one shown.
WsqUse WsqUseOf(const ImageInput& in) {
  WsqUse use;
  auto consider = [&use](const unsigned char* data, size_t length) {
    if (DetectImageContent(data, length) != ImageContent::kWsq) return;
    use.used = true;
    use.ownTables = use.ownTables && WsqStreamHasOwnTable(data, length);
  };
  if (!in.data || in.length == 0) return use;
  consider(in.data, in.length);
  ImageInput alt;
  if (in.recordType == 7 && Type4Reading(in, alt)) consider(alt.data, alt.length);
  return use;
}
