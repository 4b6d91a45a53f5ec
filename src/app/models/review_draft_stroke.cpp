/*
 * Derives drawing values from a stroke without changing it.
 */
#include "models/review_draft_stroke.h"

#include <algorithm>

std::vector<ReviewDraftPoint> ReviewDraftStroke::absolutePoints() const {
  std::vector<ReviewDraftPoint> absolute;
  absolute.reserve(points.size());
  for (const auto& point : points) absolute.push_back({point.x + offset.x(), point.y + offset.y(), point.pressure});
  return absolute;
}

QColor ReviewDraftStroke::paintColor() const {
  QColor shown = color;
  // The opacity replaces any alpha the colour already had; 300 becomes 255.
  shown.setAlpha(std::clamp(opacity, 0, 255));
  return shown;
}

QRectF ReviewDraftStroke::inflatedBounds() const {
  const double half = strokeWidth / 2;
  // A width of 5 moves each edge out by 2.5.
  return bounds.adjusted(-half, -half, half, half);
}
