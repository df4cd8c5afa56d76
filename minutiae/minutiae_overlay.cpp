/*
 * Draws a coding's minutiae, cores and deltas over a print with a QPainter. Each minutia gets a
 * colour and an outline shape by kind, plus a tail pointing along theta; cores are a circle with a
 * cross, deltas a triangle. Positions go through the transform while sizes stay in device pixels,
 * and the highlighted minutia is skipped in the first pass and painted last, larger, yellow over
 * black. ImageWithMinutiae paints on an RGB32 copy with an identity transform and scales the style
 * to the image size.
 */
#include "minutiae_overlay.h"

#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace minutiae {
namespace {

// Saturated colours stay readable on gray prints, dark or light.
QColor KindColour(Kind kind) {
  switch (kind) {
    case Kind::kRidgeEnding: return QColor(230, 30, 30);
    case Kind::kBifurcation: return QColor(0, 120, 255);
    case Kind::kCompound: return QColor(0, 170, 60);
    case Kind::kUndetermined: return QColor(255, 140, 0);
  }
  // Reached only for a value outside the four enumerators.
  return Qt::red;
}
const QColor kHighlight(255, 230, 0);
const QColor kCoreColour(220, 0, 220);
const QColor kDeltaColour(0, 200, 200);

// Returns the point `length` device pixels from `at` along theta; theta 90 with length 13 gives at
// + (0, -13), straight up on screen.
QPointF Tip(QPointF at, double theta, double length) {
  const double r = theta * std::numbers::pi / 180.0;
  // Counter-clockwise on screen: y grows downward.
  return at + QPointF(std::cos(r) * length, -std::sin(r) * length);
}

// Outlines only, in the current pen, since DrawMinutiae sets no brush: ending circle, bifurcation
// square, compound diamond reaching 1.3 r, undetermined an X.
void Shape(QPainter& p, Kind kind, QPointF c, double r) {
  switch (kind) {
    case Kind::kRidgeEnding:
      p.drawEllipse(c, r, r);
      break;
    case Kind::kBifurcation:
      p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
      break;
    case Kind::kCompound:
      p.drawPolygon(QPolygonF({c + QPointF(0, -r * 1.3), c + QPointF(r * 1.3, 0), c + QPointF(0, r * 1.3),
                               c + QPointF(-r * 1.3, 0)}));
      break;
    case Kind::kUndetermined:
      p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
      p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
      break;
  }
}

}  // namespace

void DrawMinutiae(QPainter& p, const CodingData& c, const QTransform& t, int highlighted, const OverlayStyle& s) {
  // Unplaced coordinates are in the coding's own units, not image pixels, so they would land in
  // the wrong place.
  if (!c.placed) return;
  // Save and restore keep the pen, brush and antialiasing changes off the caller's painter.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::NoBrush);
  auto pen = [&s](QColor colour, double scale = 1.0) {
    QPen pen(colour, s.penWidth * scale);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
  };
  for (size_t i = 0; i < c.points.size(); ++i) {
    if (static_cast<int>(i) == highlighted) continue;
    const Minutia& m = c.points[i];
    const QPointF at = t.map(QPointF(m.x, m.y));
    p.setPen(pen(KindColour(m.kind)));
    Shape(p, m.kind, at, s.radius);
    // The tail starts at the shape's radius, so it leaves the mark instead of crossing it.
    p.drawLine(Tip(at, m.theta, s.radius), Tip(at, m.theta, s.tail));
  }
  for (const SingularPoint& core : c.cores) {
    const QPointF at = t.map(QPointF(core.x, core.y));
    p.setPen(pen(kCoreColour));
    p.drawEllipse(at, s.radius * 1.8, s.radius * 1.8);
    p.drawLine(at + QPointF(-s.radius, 0), at + QPointF(s.radius, 0));
    p.drawLine(at + QPointF(0, -s.radius), at + QPointF(0, s.radius));
  }
  for (const SingularPoint& delta : c.deltas) {
    const QPointF at = t.map(QPointF(delta.x, delta.y));
    const double r = s.radius * 2.0;
    p.setPen(pen(kDeltaColour));
    p.drawPolygon(QPolygonF({at + QPointF(0, -r), at + QPointF(r * 0.87, r * 0.5), at + QPointF(-r * 0.87, r * 0.5)}));
  }
  // The highlighted minutia last, over its neighbours, with a dark rim.
  if (highlighted >= 0 && highlighted < static_cast<int>(c.points.size())) {
    const Minutia& m = c.points[static_cast<size_t>(highlighted)];
    const QPointF at = t.map(QPointF(m.x, m.y));
    const double r = s.radius * 2.0;
    // Same shape twice: black at 2.6 times the pen width, then yellow at 1.6 times over it,
    // leaving a black rim on each side of the yellow stroke.
    for (const auto& [colour, width] : {std::pair{QColor(0, 0, 0), 2.6}, std::pair{kHighlight, 1.6}}) {
      p.setPen(pen(colour, width));
      Shape(p, m.kind, at, r);
      p.drawLine(Tip(at, m.theta, r), Tip(at, m.theta, s.tail * 1.8));
    }
  }
  p.restore();
}

QImage ImageWithMinutiae(const QImage& print, const CodingData& c, int highlighted) {
  // Conversion gives a colour copy, so coloured marks show on a gray print; a null print comes
  // back null.
  QImage out = print.convertToFormat(QImage::Format_RGB32);
  if (out.isNull()) return out;
  // Growth starts above 600 pixels on the longer side: a 1600 x 1200 print gives about 2.67, so
  // radius about 10.7, tail 34.7 and pen 4.3.
  const double grow = std::max(1.0, std::max(out.width(), out.height()) / 600.0);
  OverlayStyle style;
  style.radius *= grow;
  style.tail *= grow;
  style.penWidth *= grow;
  QPainter p(&out);
  // Identity transform: the marks go on the image's own pixels.
  DrawMinutiae(p, c, QTransform(), highlighted, style);
  return out;
}

}  // namespace minutiae
