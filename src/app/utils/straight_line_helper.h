#pragma once

#include "folira/drawpath/stroke_point.h"

#include <QPointF>

#include <optional>
#include <span>
#include <vector>

enum class StraightLineSnapAxis { horizontal, vertical };

struct StraightLineSnapResult {
  QPointF end;
  // None when the line did not snap.
  std::optional<StraightLineSnapAxis> axis;
};

struct StraightLinePathAssessment {
  bool isStraight = false;
};

// When a freehand stroke held still at its end becomes a straight line, and
// which line. Lengths are judged in screen pixels: scale is the factor from
// the stroke's units to pixels (the view's zoom); invalid scales count as 1.
class StraightLineHelper {
 public:
  static double minimumCandidateLengthPx(double scale, double strokeWidth);
  static bool isCandidateSegment(QPointF end, QPointF start, double scale, double strokeWidth);
  static bool isWithinStableTolerance(QPointF point, QPointF anchor, double scale);
  static StraightLinePathAssessment assessPathStraightness(std::span<const QPointF> points, double scale,
                                                           double strokeWidth);
  // Jitter below 2 pixels does not lengthen the path.
  static double calculateScreenPathLength(std::span<const QPointF> points, double scale);
  static StraightLineSnapResult resolveSnap(QPointF end, QPointF start, double scale, double strokeWidth);
  // The final line: a point every 8 pixels, all with pressure 1.
  static std::vector<StrokePoint> buildPoints(QPointF end, QPointF start, double scale);

 private:
  static double _safeScale(double scale);
  static double _resolveAngleToleranceDegrees(double lengthPx, double minimumLengthPx);
};
