/*
 * Strokes the dragged subtree's connectors with the fixed painter's helpers.
 */
#include "pages/mind/dragging_node_line_painter.h"

#include "pages/mind/fixed_node_line_painter.h"

void DraggingNodeLinePainter::paint(QPainter& canvas) const {
  if (!_draggingNode) return;
  const QRectF area = FixedNodeLinePainter::markableArea(canvas);
  for (const auto& node : _draggingNode->toList(_draggingNode)) {
    const auto parent = node->parent.lock();
    // Skips the link from a fixed parent to the dragged root, which the fixed painter skips too.
    if (!parent || parent->state == NodeState::fixed) continue;
    FixedNodeLinePainter::strokeConnector(canvas, *node, area);
  }
}
