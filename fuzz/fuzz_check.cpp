// The checker over hostile bytes: the reader's transaction, then every check,
// with a stand-in image probe so that the image checks run without decoders.
#include <cstddef>
#include <cstdint>

#include "nist_check.h"
#include "nist_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Larger inputs teach the walk nothing new and slow the search down.
  if (size > (1u << 20)) return 0;
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  const NistTransaction tx = NistReadTraditional(bytes, NistLimits{});
  // Facts that vary with the record, so every branch of the image checks is met.
  const nist_check::ImageProbe probe = [](const NistRecord& r) {
    nist_check::ImageFacts facts;
    const std::string_view image = r.ImageBytes();
    const unsigned first = image.empty() ? 0 : static_cast<unsigned char>(image[0]);
    facts.picture = !image.empty();
    facts.decoded = first & 1;
    facts.width = static_cast<int>(first * 7);
    facts.height = static_cast<int>(image.size() % 1000);
    facts.channels = (first >> 1) & 3;
    facts.rawBits = (first & 4) ? 8 : (first & 8) ? 1 : 0;
    facts.labelMismatch = first & 16;
    facts.label = "WSQ";
    return facts;
  };
  nist_check::CheckProfile profile;
  profile.fields.push_back({2, 18, "NAM", nist_check::CharClass::kAlpha, 1, 30, true, 200, "A|B", true});
  profile.recordCounts.push_back({4, 1, 3});
  nist_check::CheckInput input;
  input.transaction = &tx;
  input.images = &probe;
  input.profile = (size & 1) ? &profile : nullptr;
  const auto findings = nist_check::CheckTransaction(input);
  for (const auto& f : findings) (void)nist_check::FormatFinding(f);
  (void)nist_check::FindingsJson("fuzz", findings);
  // The same transaction as the XML path sees a model.
  input.encoding = nist_check::Encoding::kXml;
  (void)nist_check::CheckTransaction(input);
  return 0;
}
