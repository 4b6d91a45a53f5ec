/*
 * Gathers the frame nodes that have children and are not hidden, sorts them by depth and paints
 * each one's box and divider in a single pass. A child frame's box therefore lands on top of its
 * parent's box and divider.
 */
#include "pages/mind/mind_map_frame_background_painter.h"

#include "controllers/pdf_card_controller.h"
#include "pages/mind/mind_map_paint_colors.h"

#include <QPen>

#include <algorithm>

namespace {

constexpr double dividerDash = 8;
constexpr double dividerGap = 6;
constexpr double dividerStroke = 1.5;

// Dashes from left to right, the last one cut at the end.
void strokeDashedLine(QPainter& canvas, double y, double left, double right) {
  // One dash and gap take 14 units: from 0 to 30 the dashes are 0-8, 14-22 and 28-30.
  for (double x = left; x < right; x += dividerDash + dividerGap) {
    canvas.drawLine(QPointF(x, y), QPointF(std::min(x + dividerDash, right), y));
  }
}

}  // namespace

void MindMapFrameBackgroundPainter::paint(QPainter& canvas) const {
  std::vector<const MindNode*> frames;
  for (const auto& [id, node] : _nodes) {
    if (node->record.branchStyle == BranchStyle::frame && !node->children.empty() && !node->isHidden()) {
      frames.push_back(node.get());
    }
  }
  // Equal depths keep the order of the node map.
  std::stable_sort(frames.begin(), frames.end(), [](const MindNode* a, const MindNode* b) { return a->depth() < b->depth(); });
  for (const MindNode* node : frames) {
    const auto card = _cards.cardMap().find(node->cardId());
    const QColor color =
        MindMapPaintColors::cardColor(card != _cards.cardMap().end() ? &card->second->card.color : nullptr);
    QColor tinted = color;
    // The box is translucent, while the divider below uses the same colour at full opacity.
    tinted.setAlpha(120);
    const QRectF r = node->rect();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(tinted);
    canvas.drawRoundedRect(r, cornerRadius, cornerRadius);
    // A collapsed frame keeps its box but gets no divider.
    if (node->record.isCollapsedBranch) continue;
    const double left = r.left() + dividerInset;
    const double right = r.right() - dividerInset;
    // True for a box no wider than both insets together.
    if (right <= left) continue;
    canvas.setPen(QPen(resolveFrameDividerColor(color), dividerStroke, Qt::SolidLine, Qt::FlatCap));
    strokeDashedLine(canvas, resolveFrameDividerY(*node), left, right);
  }
}
