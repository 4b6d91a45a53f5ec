#include "pages/mind/fixed_node_line_painter.h"

#include "pages/mind/mind_map_paint_colors.h"
#include "utils/mind_map_render_helper.h"

#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double antialiasPixels = 2;

// The connector runs from the parent's side to the child's, across and
// down between its two ends only. A level one has no height, so the test
// counts touching as meeting.
bool connectorMeets(const QRectF& child, const QRectF& parent, const QRectF& area) {
  const double startX = parent.right() + FixedNodeLinePainter::startOffset;
  const double startY = parent.center().y();
  const double endX = child.left();
  const double endY = child.center().y();
  return std::max(startX, endX) >= area.left() && std::min(startX, endX) <= area.right() &&
         std::max(startY, endY) >= area.top() && std::min(startY, endY) <= area.bottom();
}

// The elbow's segments run along the axes, so its corners pulled into the
// area keep every part inside where it was. Outside, the pen and the
// antialiasing reach less than the area's margin, so no pixel changes;
// the stroker and the rasterizer walk only what is left, where a
// connector down a long branch runs thousands of pixels past the image.
QPointF clampedInto(QPointF point, const QRectF& area) {
  return {std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom())};
}

// Where the stroke of the corners can mark: their bounds and the pen's
// square caps.
QRectF reachOf(const std::array<QPointF, 4>& points) {
  const auto [left, right] = std::minmax({points[0].x(), points[1].x(), points[2].x(), points[3].x()});
  const auto [top, bottom] = std::minmax({points[0].y(), points[1].y(), points[2].y(), points[3].y()});
  constexpr double pen = FixedNodeLinePainter::penWidth;
  return QRectF(QPointF(left - pen, top - pen), QPointF(right + pen, bottom + pen));
}

}  // namespace

QRectF FixedNodeLinePainter::markableArea(const QPainter& canvas) {
  // The window is the device in logical units (for a high-DPR image it is
  // larger than its logical size, which only keeps a few more connectors).
  QRectF area = canvas.worldTransform().inverted().mapRect(QRectF(canvas.window()));
  if (canvas.hasClipping()) area = area.intersected(canvas.clipBoundingRect());
  const double devicePixelsPerUnit = std::sqrt(std::abs(canvas.deviceTransform().determinant()));
  const double margin = penWidth + (devicePixelsPerUnit > 0 ? antialiasPixels / devicePixelsPerUnit : 0);
  return area.adjusted(-margin, -margin, margin, margin);
}

std::optional<FixedNodeLinePainter::ConnectorLook> FixedNodeLinePainter::_connectorInto(const MindNode& node,
                                                                                       const QRectF& area) {
  const auto parent = node.parent.lock();
  if (!parent || parent->record.branchStyle != BranchStyle::tree1) return std::nullopt;
  const QRectF child = node.rect();
  const QRectF from = parent->rect();
  // Out of the area first: walking up the ancestors costs more.
  if (!connectorMeets(child, from, area) || node.isHidden()) return std::nullopt;
  ConnectorLook connector{MindMapRenderHelper::connectionPoints(child, from, startOffset)};
  for (QPointF& point : connector.points) point = clampedInto(point, area);
  return connector;
}

void FixedNodeLinePainter::_stroke(QPainter& canvas, const ConnectorLook& connector) {
  static const QPen pen(MindMapPaintColors::grey, penWidth);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  canvas.drawPolyline(connector.points.data(), int(connector.points.size()));
}

bool FixedNodeLinePainter::strokeConnector(QPainter& canvas, const MindNode& node, const QRectF& area) {
  const auto connector = _connectorInto(node, area);
  if (connector) _stroke(canvas, *connector);
  return connector.has_value();
}

void FixedNodeLinePainter::paint(QPainter& canvas) const {
  const QRectF area = markableArea(canvas);
  std::optional<Images::Frame> images;
  if (_images) images.emplace(*_images, canvas);
  for (const auto& [id, node] : _nodes) {
    if (node->state == NodeState::dragging) continue;
    const auto connector = _connectorInto(*node, area);
    if (!connector) continue;
    const auto stroke = [&](QPainter& target) { _stroke(target, *connector); };
    if (!images || !images->draw(node.get(), reachOf(connector->points), connector, stroke)) stroke(canvas);
  }
}
