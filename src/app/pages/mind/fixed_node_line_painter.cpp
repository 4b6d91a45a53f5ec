#include "pages/mind/fixed_node_line_painter.h"

#include "pages/mind/mind_map_paint_colors.h"
#include "utils/mind_map_render_helper.h"

#include <QPen>

bool FixedNodeLinePainter::strokeConnector(QPainter& canvas, const MindNode& node) {
  const auto parent = node.parent.lock();
  if (!parent || node.isHidden() || parent->record.branchStyle != BranchStyle::tree1) return false;
  canvas.setPen(QPen(MindMapPaintColors::grey, 1.0));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawPath(MindMapRenderHelper::createConnectionPath(node.rect(), parent->rect(), startOffset));
  return true;
}

void FixedNodeLinePainter::paint(QPainter& canvas) const {
  for (const auto& [id, node] : _nodes) {
    if (node->state == NodeState::dragging) continue;
    strokeConnector(canvas, *node);
  }
}
