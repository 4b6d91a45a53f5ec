/*
 * Maps recorded laser traces into local coordinates and leaves the drawing to
 * LaserPointerPaintHelper. The shared traces are never changed: each paint builds its own mapped
 * copy.
 */
#include "utils/laser_pointer_overlay_painter.h"

#include <cmath>

LaserPointerOverlayPainter::LaserPointerOverlayPainter(std::shared_ptr<const std::vector<LaserPointerTrace>> traces,
                                                       double opacity, std::shared_ptr<const PointMapper> mapper)
    : _traces(std::move(traces)), _opacity(opacity), _mapper(std::move(mapper)) {}

void LaserPointerOverlayPainter::paint(QPainter& canvas, QSizeF) const {
  // Written as a negation so that a NaN opacity also draws nothing.
  if (!_traces || _traces->empty() || !(_opacity > 0)) return;
  std::vector<LaserPointerTrace> mapped;
  for (const LaserPointerTrace& trace : *_traces) {
    LaserPointerTrace local{{}, trace.color, trace.strokeWidth, trace.mode};
    for (const QPointF& point : trace.points) {
      // Without a mapper, or with an empty function in it, points are used as they are.
      const std::optional<QPointF> p = _mapper && *_mapper ? (*_mapper)(point) : std::optional<QPointF>(point);
      if (p && std::isfinite(p->x()) && std::isfinite(p->y())) local.points.push_back(*p);
    }
    if (!local.points.empty()) mapped.push_back(std::move(local));
  }
  if (!mapped.empty()) LaserPointerPaintHelper::paintTraces(canvas, mapped, _opacity);
}

bool LaserPointerOverlayPainter::shouldRepaint(const LaserPointerOverlayPainter& old) const {
  // The pointers are compared, not what they point to, so points added to the same list do not
  // count as a change.
  return _traces != old._traces || _opacity != old._opacity || _mapper != old._mapper;
}
