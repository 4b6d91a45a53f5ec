#pragma once

#include "utils/laser_pointer_paint_helper.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

// The laser layer over a whole viewport, above all content. Recorded
// positions pass through the mapper into the painter's local coordinates; a
// position it maps to none is dropped.
class LaserPointerOverlayPainter {
 public:
  using PointMapper = std::function<std::optional<QPointF>(QPointF)>;

  LaserPointerOverlayPainter(std::shared_ptr<const std::vector<LaserPointerTrace>> traces, double opacity,
                             std::shared_ptr<const PointMapper> mapper = nullptr);

  void paint(QPainter& canvas, QSizeF size) const;
  // True when the trace list or the mapper is another object, or the
  // opacity differs.
  bool shouldRepaint(const LaserPointerOverlayPainter& old) const;

 private:
  std::shared_ptr<const std::vector<LaserPointerTrace>> _traces;
  double _opacity;
  std::shared_ptr<const PointMapper> _mapper;
};
