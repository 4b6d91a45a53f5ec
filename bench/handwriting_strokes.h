/*
 * Points come from sines and cosines of the index and phase alone, so equal arguments give equal
 * strokes in each run. The list is then wrapped as version 2 ink, finished or live.
 */
#pragma once

// Handwriting-like fountain strokes in millimetres, for the ink benchmarks.
#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/stroke_point_list.h"

#include <QColor>
#include <QPointF>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

// count points at the fountain spacing, starting near origin.
inline std::vector<StrokePoint> handwriting(int count, QPointF origin, double phase) {
  std::vector<StrokePoint> points;
  points.reserve(count);
  for (int i = 0; i < count; ++i) {
    const double t = i * 0.24;
    points.push_back({origin.x() + t * 0.55 + 2.2 * std::cos(t * 0.9 + phase),
                      origin.y() + 3.0 * std::sin(t * 0.9 + phase) * std::cos(t * 0.13),
                      0.45 + 0.4 * std::abs(std::sin(t * 0.31 + phase))});
  }
  return points;
}

// A live stroke of 12 points gets version 12 and a realPointCount of 12; a finished one gets
// version 1 and no realPointCount.
inline DrawPathInfo fountainStroke(const QString& id, std::shared_ptr<const StrokePointList> points,
                                   bool live = false) {
  // Read here because the shared pointer is moved away before the version is set.
  const int count = static_cast<int>(points->size());
  return DrawPathInfo({.id = id,
                       .strokeAlgorithmVersion = 2,
                       .color = QColor(20, 20, 60),
                       .points = std::move(points),
                       .width = 0.5,
                       .version = live ? count : 1,
                       .isLive = live,
                       .realPointCount = live ? std::optional<int>(count) : std::nullopt});
}
