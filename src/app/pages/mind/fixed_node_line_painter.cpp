#include "pages/mind/fixed_node_line_painter.h"

#include "pages/mind/mind_map_paint_colors.h"
#include "utils/mind_map_render_helper.h"

#include <QPen>

#include <algorithm>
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

bool FixedNodeLinePainter::strokeConnector(QPainter& canvas, const MindNode& node, const QRectF& area) {
  const auto parent = node.parent.lock();
  if (!parent || parent->record.branchStyle != BranchStyle::tree1) return false;
  const QRectF child = node.rect();
  const QRectF from = parent->rect();
  // Out of the area first: walking up the ancestors costs more.
  if (!connectorMeets(child, from, area) || node.isHidden()) return false;
  canvas.setPen(QPen(MindMapPaintColors::grey, penWidth));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawPath(MindMapRenderHelper::createConnectionPath(child, from, startOffset));
  return true;
}

void FixedNodeLinePainter::paint(QPainter& canvas) const {
  const QRectF area = markableArea(canvas);
  for (const auto& [id, node] : _nodes) {
    if (node->state == NodeState::dragging) continue;
    strokeConnector(canvas, *node, area);
  }
}
