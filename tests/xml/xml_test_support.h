// Helpers shared by the XML reader tests: sample files, a plain Base64
// encoder, and a transaction in the later (biom:/nc:) encoding that carries
// real prints.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace xml_test {

inline const std::string kCorpus = VAZI_CORPUS_DIR;

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plain RFC 4648 encoder, wrapped like an XML writer wraps long text.
inline std::string Base64Wrapped(const std::string& bytes, size_t lineLength = 76) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string plain;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    plain += {a[v >> 18], a[v >> 12 & 63], a[v >> 6 & 63], a[v & 63]};
  }
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    plain += {a[v >> 18], a[v >> 12 & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    plain += {a[v >> 18], a[v >> 12 & 63], a[v >> 6 & 63], '='};
  }
  std::string wrapped;
  for (size_t p = 0; p < plain.size(); p += lineLength) wrapped += "\n        " + plain.substr(p, lineLength);
  return wrapped + "\n      ";
}

// A document element holding the given package elements.
inline std::string Doc(const std::string& packages) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<itl:NISTBiometricInformationExchangePackage xmlns:itl=\"urn:itl\" xmlns:biom=\"urn:biom\" "
         "xmlns:nc=\"urn:nc\" xmlns:ansi-nist=\"urn:an\">\n" +
         packages + "\n</itl:NISTBiometricInformationExchangePackage>\n";
}

// The sample images the prints transaction embeds, with what they are.
struct PrintSample {
  int type;
  const char* package;
  const char* container;
  const char* idc;
  const char* file;  // in the corpus
  const char* cga;
  const char* hll;   // the image's true size
  const char* vll;
};

inline constexpr PrintSample kPrintSamples[] = {
    {14, "itl:PackageFingerprintImageRecord", "FingerprintImage", "1", "img.jp2", "JP2", "908", "1007"},
    {15, "itl:PackagePalmprintImageRecord", "PalmprintImage", "2", "sample.wsq", "WSQ20", "545", "622"},
    {16, "itl:PackageUserDefinedTestingImageRecord", "TestImage", "3", "sample.jpg", "JPEGB", "545", "622"},
    {17, "itl:PackageIrisImageRecord", "IrisImage", "4", "sample-decoded.png", "PNG", "545", "622"},
};

// Finger position of the Type-14 print.
inline constexpr const char* kPrintFingerPosition = "2";

// One package per sample, written the way 2011 and later encodings write
// them: biom: children, nc: identifiers and data, fields the reader skips
// around the ones it takes, the image first.
inline std::string PrintsTransaction() {
  auto e = [](const std::string& name, const std::string& body) {
    return "<biom:" + name + ">" + body + "</biom:" + name + ">";
  };
  auto nc = [](const std::string& name, const std::string& body) {
    return "<nc:" + name + ">" + body + "</nc:" + name + ">";
  };
  std::string x;
  for (const PrintSample& s : kPrintSamples) {
    std::string image = nc("BinaryBase64Object", Base64Wrapped(ReadFileBytes(kCorpus + "/" + s.file))) +
                        e("ImageBitsPerPixelQuantity", "8") +
                        e("ImageCaptureDetail", e("CaptureHorizontalPixelDensityValue", "500")) +
                        e("ImageCompressionAlgorithmText", s.cga) +
                        e("ImageHorizontalLineLengthPixelQuantity", s.hll) +
                        e("ImageHorizontalPixelDensityValue", "500") + e("ImageScaleUnitsCode", "1") +
                        e("ImageVerticalLineLengthPixelQuantity", s.vll) + e("ImageVerticalPixelDensityValue", "500");
    if (s.type == 14) {
      image += e("FingerprintImageImpressionCaptureCategoryCode", "0") +
               e("FingerprintImagePosition", e("FingerPositionCode", kPrintFingerPosition)) +
               e("FingerprintImageQuality", e("FingerPositionCode", "9") + e("QualityValue", "80"));
    }
    x += std::string("<") + s.package + ">" + e("RecordCategoryCode", std::to_string(s.type)) +
         e("ImageReferenceIdentification", nc("IdentificationID", s.idc)) + e(s.container, image) + "</" + s.package +
         ">\n";
  }
  return Doc(x);
}

}  // namespace xml_test
