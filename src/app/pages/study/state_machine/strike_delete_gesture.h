#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

// A quick back-and-forth horizontal scribble over typeset handwriting that
// deletes the glyphs it crosses instead of leaving a stroke. A run is a
// signed horizontal distance: consecutive x steps of one direction.
namespace strike_delete_gesture {

// Steps under 0.5 in x are jitter; runs under 12 are dropped, so two kept
// runs next to each other can share a sign.
std::vector<double> collectHorizontalRuns(const std::vector<QPointF>& points);
// Some three consecutive runs alternate in sign.
bool hasThreePhaseHorizontalStrike(const std::vector<double>& runs);
// The scribble as a whole: at least 5 points, wide and flat enough
// (bounds grown by the ink), three alternating runs.
bool isStrikeDeleteGesture(std::size_t pointCount, const QRectF& strikeBounds, const std::vector<double>& runs);
// The scribble fits the glyph's size: wide enough for it, not too tall, and
// three alternating runs each long enough for it.
bool strikeGestureMatchesGlyphSize(const QRectF& glyphRect, const std::vector<double>& runs,
                                   const QRectF& strikeBounds);
// The polyline, sampled along its length, enters the glyph's box rotated
// about its centre by radian.
bool isGlyphIntersectStrikePath(const QRectF& glyphRect, const std::vector<QPointF>& path, double radian);

}  // namespace strike_delete_gesture
