// The checker's image probes, on the image dispatcher (QtGui, no widgets):
// the same decode the viewer makes, so the checker and the pages agree.
#pragma once

#include "nist_check.h"

namespace nist_check {

// Decodes each record's image when asked, one at a time; nothing is kept.
// For the command-line tool.
ImageProbe DecodingImageProbe();

// Takes what the open's image passes left in the records' bitmaps, so a check
// after an open decodes nothing again. For the viewer.
ImageProbe BitmapImageProbe();

// What image data is by its first bytes ("a WSQ stream", "a TIFF file", …);
// "" when it is none of the kinds the decoders know by content.
std::string DescribeImageData(std::string_view data);

}  // namespace nist_check
