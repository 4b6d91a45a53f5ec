#pragma once

#include "controllers/mind_map_controller.h"

#include <QColor>
#include <QPainter>

class PdfCardController;

// The tinted boxes of visible frames, outermost first, with the dashed line
// between a frame's card and its columns.
class MindMapFrameBackgroundPainter {
 public:
  static constexpr double cornerRadius = 8 * 25.4 / 72;
  static constexpr double dividerOffset = 16 * 25.4 / 72;
  static constexpr double dividerInset = 24 * 25.4 / 72;

  MindMapFrameBackgroundPainter(const MindMapController::NodeMap& nodes, const PdfCardController& cards)
      : _nodes(nodes), _cards(cards) {}
  void paint(QPainter& canvas) const;
  static double resolveFrameDividerY(const MindNode& node) { return node.cardRect().bottom() + dividerOffset; }
  static QColor resolveFrameDividerColor(QColor color) {
    color.setAlpha(255);
    return color;
  }

 private:
  const MindMapController::NodeMap& _nodes;
  const PdfCardController& _cards;
};
