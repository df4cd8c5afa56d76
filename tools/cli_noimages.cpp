// Image commands of a build without image support.
#include <iostream>

#include "cli_commands.h"

namespace cli {
nist_check::ImageProbe CheckImageProbe() { return {}; }
// Returns false where the image build returns true, so callers can tell that no sizes were
// decoded.
bool DecodedImageSizes(int, ImageSizes&) { return false; }
// Decode and Export both print to stderr and exit with 2.
int Decode(const std::string&, int) {
  std::cerr << "Error: this build cannot decode images\n";
  return 2;
}
bool WriteRecordImages(const std::string&, int, const ImageOutputOptions&,
                       const std::function<void(const ImageOutput&)>&) {
  return false;
}
int Export(const std::string&, const std::string&, int, bool, bool) {
  std::cerr << "Error: this build cannot decode images\n";
  return 2;
}
int ExportOriginal(const std::string&, const std::string&) {
  std::cerr << "Error: this build cannot export images\n";
  return 2;
}
}  // namespace cli
