#include "image_probe.h"

#include <QImage>

#include <memory>

#include "image_content.h"
#include "image_dispatcher.h"
#include "nist_engine.h"

namespace nist_check {

namespace {

uint32_t Be(std::string_view d, size_t p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(d[p + static_cast<size_t>(i)]);
  return v;
}

// The number of colour components the data's own header declares; 0 when it
// cannot be told. Headers, not pixels: a colour JPEG of a gray picture is colour.
int DeclaredChannels(std::string_view d, ImageContent kind) {
  switch (kind) {
    case ImageContent::kWsq:
    case ImageContent::kTiff: return 1;
    case ImageContent::kJpeg:
    case ImageContent::kJpegLossless: {
      size_t p = 2;
      for (int segments = 0; segments < 64 && p + 10 <= d.size(); ++segments) {
        if (static_cast<unsigned char>(d[p]) != 0xFF) break;
        const unsigned marker = static_cast<unsigned char>(d[p + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
          return static_cast<unsigned char>(d[p + 9]);
        const uint32_t length = Be(d, p + 2, 2);
        if (length < 2) break;
        p += 2 + length;
      }
      return 0;
    }
    case ImageContent::kPng:
      if (d.size() < 26) return 0;
      switch (static_cast<unsigned char>(d[25])) {
        case 0:
        case 4: return 1;
        case 2:
        case 3:
        case 6: return 3;
        default: return 0;
      }
    case ImageContent::kJ2kCodeStream:
      return d.size() >= 42 ? static_cast<int>(Be(d, 40, 2)) : 0;
    case ImageContent::kJp2: {
      // The image header box: height, width, then the component count.
      const size_t at = d.substr(0, 512).find("ihdr");
      return at != std::string_view::npos && at + 14 <= d.size() ? static_cast<int>(Be(d, at + 12, 2)) : 0;
    }
    default: return 0;
  }
}

// The label against the data comes from the one rule the dispatcher and the
// viewer use; only the sizes and the failure are the probe's own.
ImageFacts Facts(const NistRecord& r, const QImage& image, std::string failure) {
  ImageFacts facts;
  const CompressionLabelCheck label = CheckCompressionLabel(r);
  facts.picture = label.hasPicture && label.labelCode != kImageVectorSignature;
  if (!facts.picture) return facts;
  facts.label = label.labelCode >= 0 && label.labelCode != 9 ? label.labelName : std::string();
  facts.data = label.contentName;
  // Data without a signature is raw pixels or a bare stream: its size is
  // the geometry check's matter, not the label's.
  facts.labelMismatch = !facts.label.empty() && label.content != ImageContent::kNone && label.mismatch;
  if (label.content == ImageContent::kNone && label.labelCode == kImageGray) facts.rawBits = 8;
  if (label.content == ImageContent::kNone && label.labelCode == kImageBinary) facts.rawBits = 1;
  const std::string_view data = r.ImageBytes();
  facts.channels = label.labelCode == kImageGroup4 ? 1 : DeclaredChannels(data, label.content);
  facts.decoded = !image.isNull();
  if (facts.decoded) {
    facts.width = image.width();
    facts.height = image.height();
  } else {
    facts.failure = std::move(failure);
  }
  return facts;
}

// The first error of a failed decode, when it says more than that the decode
// failed.
std::string Reason(const std::vector<NistMessage>& messages) {
  for (const NistMessage& m : messages) {
    if (m.kind != NistMessage::kError) continue;
    std::string line = m.text.substr(0, m.text.find('\n'));
    if (line.rfind("Error: ", 0) == 0) line.erase(0, 7);
    return line.find("could not be decoded") != std::string::npos ? std::string() : line;
  }
  return {};
}

}  // namespace

std::string DescribeImageData(std::string_view data) { return DescribeImageContent(
    reinterpret_cast<const unsigned char*>(data.data()), data.size()); }

ImageProbe DecodingImageProbe() {
  // One state for the probe's life: records come in file order, so a WSQ
  // stream that relies on the previous one's tables decodes as in the passes.
  auto state = std::make_shared<RecordDecodeState>(NewImageDecodeState());
  return [state](const NistRecord& r) {
    if (!RecordHasPicture(r)) return ImageFacts{};
    const RecordImageResult result = DecodeRecordImage(r, *state);
    return Facts(r, result.image, result.image.isNull() ? Reason(result.messages) : std::string());
  };
}

ImageProbe BitmapImageProbe() {
  return [](const NistRecord& r) { return Facts(r, RecordImage(r), std::string()); };
}

ImageProbe OutcomeImageProbe(std::function<const PictureOutcome*(const NistRecord& record)> lookup) {
  return [lookup = std::move(lookup)](const NistRecord& r) {
    if (!RecordHasPicture(r)) return ImageFacts{};
    const PictureOutcome* outcome = lookup ? lookup(r) : nullptr;
    ImageFacts facts = Facts(r, QImage(), std::string());
    if (!outcome) {
      facts.decodeKnown = false;
      facts.failure.clear();
      return facts;
    }
    facts.decoded = outcome->decoded;
    if (outcome->decoded) {
      facts.width = outcome->width;
      facts.height = outcome->height;
      facts.failure.clear();
    } else {
      facts.failure = Reason(outcome->messages);
    }
    return facts;
  };
}

}  // namespace nist_check
