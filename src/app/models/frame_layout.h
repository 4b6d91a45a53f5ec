#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

struct MindNode;

// Lays a tree out as nested blocks: a frame-style node with children holds
// its card in its top-left corner and its children in columns below it, as
// many columns as bring the frame closest to a square; a tree node keeps its
// children in a stack to its right. The root keeps the left edge and the
// vertical centre of its rectangle.
class FrameLayout {
 public:
  static constexpr double blockGap = 20 * 25.4 / 72;
  static constexpr double frameInset = 24 * 25.4 / 72;
  static constexpr double headerGap = 32 * 25.4 / 72;
  static constexpr double columnGap = 32 * 25.4 / 72;
  static constexpr double treeChildOffset = 69.8 * 25.4 / 72;

  // The root must have its position already.
  static void layout(MindNode& root);

 private:
  struct _LayoutBlock;
  struct _PlacedBlock;
  struct _FrameColumn;
  class _ColumnBalancer;

  static _LayoutBlock _measure(MindNode& node);
  static _LayoutBlock _measureTree(MindNode& node, std::vector<_LayoutBlock> children);
  static _LayoutBlock _measureFrame(MindNode& node, std::vector<_LayoutBlock> children);
  static QSizeF _frameSize(const MindNode& node, const std::vector<_FrameColumn>& columns);
  static bool _preferNewColumn(const MindNode& node, const std::vector<_FrameColumn>& a,
                               const std::vector<_FrameColumn>& b);
  static void _apply(const _LayoutBlock& block, QPointF offset);
};
