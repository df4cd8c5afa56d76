// Drawing minutiae over their print: one look for the viewer's pages, the
// zoom window and the command-line export. QtGui only (no widgets).
#pragma once

#include <QImage>
#include <QPainter>
#include <QTransform>

#include "minutiae.h"

namespace minutiae {

// Sizes in device pixels, so that marks read the same at any zoom.
struct OverlayStyle {
  double radius = 4.0;
  double tail = 13.0;
  double penWidth = 1.6;
};

// Draws the points, cores and deltas of a coding. `imageToDevice` maps image
// pixels to the painter's device; `highlighted` is an index into c.points
// (-1: none), drawn larger and in another colour. Does nothing for a coding
// that is not placed on an image.
void DrawMinutiae(QPainter& painter, const CodingData& c, const QTransform& imageToDevice, int highlighted = -1,
                  const OverlayStyle& style = OverlayStyle());

// A colour copy of the print with the coding drawn on it at full size; the
// marks grow with the print so they stay visible on large images.
QImage ImageWithMinutiae(const QImage& print, const CodingData& c, int highlighted = -1);

}  // namespace minutiae
