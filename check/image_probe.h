// The checker's image probes, on the image dispatcher (QtGui, no widgets):
// the same decode the viewer makes, so the checker and the pages agree.
#pragma once

#include <functional>

#include "nist_check.h"
#include "picture_cache.h"

namespace nist_check {

// Decodes each record's image when asked, one at a time; nothing is kept.
// For the command-line tool.
ImageProbe DecodingImageProbe();

// Takes what the image passes left in the records' bitmaps, so a check after
// a pass decodes nothing again.
ImageProbe BitmapImageProbe();

// Takes what decodes made earlier found, without any bitmap: `lookup` gives
// a record's outcome, or null when it has not been decoded (its findings that
// need the pixels are then left out). For the viewer, whose pictures are
// decoded when shown and by a background pass.
ImageProbe OutcomeImageProbe(std::function<const PictureOutcome*(const NistRecord& record)> lookup);

// What image data is by its first bytes ("a WSQ stream", "a TIFF file", …);
// "" when it is none of the kinds the decoders know by content.
std::string DescribeImageData(std::string_view data);

}  // namespace nist_check
