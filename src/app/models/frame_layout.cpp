/*
 * Computes nested block layouts in two passes. _measure works from the leaves up, giving each node
 * a block with its size and its children's offsets; _apply then walks down, adding the offsets to
 * get absolute coordinates and writing them to the nodes. Frames choose their column count by
 * trying one more column as each child is added. Nothing is written to a node until the whole tree
 * is measured.
 */
#include "models/frame_layout.h"

#include "models/mind_node.h"

#include <algorithm>
#include <cmath>
#include <limits>


// Block coordinates start at the block's own top-left corner.
struct FrameLayout::_LayoutBlock {
  MindNode* node = nullptr;
  QSizeF size;
  QRectF rect;
  QRectF cardRect;
  std::vector<_PlacedBlock> children;
  bool isFrame = false;
};

struct FrameLayout::_PlacedBlock {
  _LayoutBlock block;
  QPointF offset;
};

struct FrameLayout::_FrameColumn {
  std::vector<const _LayoutBlock*> blocks;
  double width = 0;
  double height = 0;
};

// The split of the blocks, kept in order, into a given number of columns
// whose tallest column is as short as can be.
class FrameLayout::_ColumnBalancer {
 public:
  // Fills a table by dynamic programming: cost[c * side + j] is the lowest possible height of the
  // tallest column when the first j blocks fill c non-empty columns, and split holds the index
  // where the last of those columns starts. Infinity marks impossible splits. Heights 30, 10, 10
  // in two columns split after the first block, as max(30, 27.06) beats max(47.06, 10).
  explicit _ColumnBalancer(const std::vector<_LayoutBlock>& blocks) : _blocks(blocks), _n(blocks.size()) {
    prefix.assign(_n + 1, 0);
    for (std::size_t j = 0; j < _n; ++j) prefix[j + 1] = prefix[j] + blocks[j].size.height();
    const std::size_t side = _n + 1;
    cost.assign(side * side, std::numeric_limits<double>::infinity());
    split.assign(side * side, -1);
    cost[0] = 0;
    for (std::size_t c = 1; c <= _n; ++c) {
      for (std::size_t j = c; j <= _n; ++j) {
        for (std::size_t t = c - 1; t < j; ++t) {
          const double before = cost[(c - 1) * side + t];
          if (!std::isfinite(before)) continue;
          // Prefix sums give the height of blocks t to j - 1 without a loop; the gaps between them
          // are added, one fewer than the blocks.
          const double column = prefix[j] - prefix[t] + double(std::max<std::ptrdiff_t>(j - t - 1, 0)) * blockGap;
          const double v = std::max(before, column);
          // Strictly less, so the earliest split wins a tie.
          if (v < cost[c * side + j]) {
            cost[c * side + j] = v;
            split[c * side + j] = std::ptrdiff_t(t);
          }
        }
      }
    }
  }

  // Rebuilds the columns for the first count blocks, which must be at least 1. It follows split
  // from the last column back to the first, so each column is inserted at the front to restore
  // reading order. The result points into _blocks, which must outlive it.
  std::vector<_FrameColumn> columnsFor(std::size_t count, std::size_t columns) const {
    const std::size_t side = _n + 1;
    std::size_t c = std::clamp<std::size_t>(columns, 1, count);
    std::size_t j = count;
    std::vector<_FrameColumn> result;
    for (; c >= 1; --c) {
      const auto t = std::size_t(split[c * side + j]);
      _FrameColumn column;
      for (std::size_t k = t; k < j; ++k) {
        column.blocks.push_back(&_blocks[k]);
        column.width = std::max(column.width, _blocks[k].size.width());
        column.height += _blocks[k].size.height();
      }
      column.height += double(std::max<std::ptrdiff_t>(std::ptrdiff_t(column.blocks.size()) - 1, 0)) * blockGap;
      result.insert(result.begin(), std::move(column));
      j = t;
    }
    return result;
  }

  std::vector<double> prefix;
  std::vector<double> cost;
  std::vector<std::ptrdiff_t> split;

 private:
  const std::vector<_LayoutBlock>& _blocks;
  std::size_t _n;
};

void FrameLayout::layout(MindNode& root) {
  const _LayoutBlock block = _measure(root);
  // Shifts the block so that the root's rectangle, not the whole block, is centred on the root's
  // old y.
  _apply(block, QPointF(root.position.x(), root.position.y() - block.rect.center().y()));
}

FrameLayout::_LayoutBlock FrameLayout::_measure(MindNode& node) {
  std::vector<_LayoutBlock> children;
  // Children of a collapsed branch get no block, so _apply leaves them untouched. A collapsed
  // frame is still measured as a frame, around its card alone.
  if (!node.record.isCollapsedBranch) {
    for (const auto& child : node.children) children.push_back(_measure(*child));
  }
  if (node.record.branchStyle == BranchStyle::frame && !node.children.empty()) {
    return _measureFrame(node, std::move(children));
  }
  return _measureTree(node, std::move(children));
}

FrameLayout::_LayoutBlock FrameLayout::_measureTree(MindNode& node, std::vector<_LayoutBlock> children) {
  const double w = node.width();
  const double h = node.height;
  _LayoutBlock block{.node = &node};
  if (children.empty()) {
    block.size = QSizeF(w, h);
    block.rect = block.cardRect = QRectF(0, 0, w, h);
    return block;
  }
  double total = double(children.size() - 1) * blockGap;
  for (const auto& child : children) total += child.size.height();
  // The taller of card and child stack sets the height and the other is centred in it. With a card
  // of 40 and two children of 30, the stack is 67.06 high and the card starts at 13.53.
  const double height = std::max(h, total);
  const double x = w + treeChildOffset;
  double y = (height - total) / 2;
  double width = w;
  for (auto& child : children) {
    width = std::max(width, x + child.size.width());
    // Worked out before the child is moved from.
    const double next = y + child.size.height() + blockGap;
    block.children.push_back({std::move(child), QPointF(x, y)});
    y = next;
  }
  block.size = QSizeF(width, height);
  block.rect = block.cardRect = QRectF(0, (height - h) / 2, w, h);
  return block;
}

FrameLayout::_LayoutBlock FrameLayout::_measureFrame(MindNode& node, std::vector<_LayoutBlock> children) {
  const double w = node.width();
  const double h = node.height;
  constexpr double p = frameInset;
  _LayoutBlock block{.node = &node, .isFrame = true};
  block.cardRect = QRectF(p, p, w, h);
  if (children.empty()) {
    block.size = QSizeF(w + 2 * p, h + 2 * p);
    block.rect = QRectF(QPointF(0, 0), block.size);
    return block;
  }
  const _ColumnBalancer balancer(children);
  // Grows the column count greedily: each added child either keeps the count or raises it by one,
  // never lowers it.
  std::size_t columnCount = 1;
  for (std::size_t i = 1; i < children.size(); ++i) {
    const auto a = balancer.columnsFor(i + 1, columnCount);
    const auto b = balancer.columnsFor(i + 1, columnCount + 1);
    if (_preferNewColumn(node, a, b)) columnCount = b.size();
    else columnCount = a.size();
  }
  const auto columns = balancer.columnsFor(children.size(), columnCount);
  block.size = _frameSize(node, columns);
  block.rect = QRectF(QPointF(0, 0), block.size);
  double x = p;
  for (const _FrameColumn& column : columns) {
    double y = h + p + headerGap;
    for (const _LayoutBlock* child : column.blocks) {
      // Copied, since the columns only point into children.
      block.children.push_back({*child, QPointF(x, y)});
      y += child->size.height() + blockGap;
    }
    x += column.width + columnGap;
  }
  return block;
}

QSizeF FrameLayout::_frameSize(const MindNode& node, const std::vector<_FrameColumn>& columns) {
  double width = double(std::max<std::ptrdiff_t>(std::ptrdiff_t(columns.size()) - 1, 0)) * columnGap;
  double height = 0;
  for (const _FrameColumn& column : columns) {
    width += column.width;
    height = std::max(height, column.height);
  }
  // A frame is never narrower than its card plus both insets.
  return {std::max(node.width() + 2 * frameInset, width + 2 * frameInset),
          node.height + frameInset + headerGap + height + frameInset};
}

// The shape closer to a square wins, then the smaller area. A 100 by 300 frame is 200 off square
// and loses to one of 210 by 160, which is 50 off. In a full tie a stays, as _measureFrame passes
// b with one column more.
bool FrameLayout::_preferNewColumn(const MindNode& node, const std::vector<_FrameColumn>& a,
                                   const std::vector<_FrameColumn>& b) {
  const QSizeF sizeA = _frameSize(node, a);
  const QSizeF sizeB = _frameSize(node, b);
  const double squareA = std::abs(sizeA.width() - sizeA.height());
  const double squareB = std::abs(sizeB.width() - sizeB.height());
  if (squareA != squareB) return squareA > squareB;
  const double areaA = sizeA.width() * sizeA.height();
  const double areaB = sizeB.width() * sizeB.height();
  if (areaA != areaB) return areaB < areaA;
  return b.size() < a.size();
}

void FrameLayout::_apply(const _LayoutBlock& block, QPointF offset) {
  const QRectF r = block.rect.translated(offset);
  NotePosition::create(*block.node, r.left(), 1, r.center().y());
  // Must follow any setPosition on the node, which clears the frame rectangles; nodes without a
  // frame have old ones removed here.
  if (block.isFrame) block.node->setFrameGeometry(block.cardRect.translated(offset), r);
  else block.node->setFrameGeometry(std::nullopt, std::nullopt);
  for (const _PlacedBlock& child : block.children) _apply(child.block, offset + child.offset);
}
