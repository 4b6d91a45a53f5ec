/*
 * Answers what lies under the pointer on the canvas, works out where a dragged node may land among
 * its siblings, and applies selection, drag and resize changes in memory. The hit tests collect
 * matching nodes and settle overlaps by depth. The mutating methods change the object first and
 * then raise a revision counter, except for the font fitting, which raises none. Nothing is
 * written to the database here; the coroutines that store positions, sizes and rectangles do that
 * separately.
 */
#include "controllers/mind_map_controller_impl.h"

#include "controllers/pdf_card_controller.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Height of the strip above the first and below the last card of a column that still counts as a
// drop position.
constexpr double siblingBandHeight = 28;
// Left edges at 100.0 and 100.4 share a column, while 100.0 and 100.5 do not.
constexpr double columnTolerance = 0.5;

bool sameColumn(const MindNode& a, const MindNode& b) {
  return std::abs(a.rect().left() - b.rect().left()) < columnTolerance;
}

// Half-open, so a value equal to the upper limit is outside and two adjoining spans never both
// claim it.
bool inSpan(double value, double from, double to) { return value >= from && value < to; }

}  // namespace

// Starts at -1 so that a node of depth 0 can win. The strict comparison keeps the first of equally
// deep candidates, which makes the caller's order the tie-breaker. An empty list gives null.
std::shared_ptr<MindNode> MindMapControllerImpl::_deepestNode(const std::vector<std::shared_ptr<MindNode>>& candidates) {
  std::shared_ptr<MindNode> deepest;
  int depth = -1;
  for (const auto& node : candidates) {
    const int d = node->depth();
    if (d > depth) {
      deepest = node;
      depth = d;
    }
  }
  return deepest;
}

// Walks the map backwards, so between equally deep hits the node later in map order wins.
std::shared_ptr<MindNode> MindMapControllerImpl::checkIsOverNode(QPointF point) const {
  std::vector<std::shared_ptr<MindNode>> overCard;
  std::vector<std::shared_ptr<MindNode>> overNode;
  for (auto each = _nodes.rbegin(); each != _nodes.rend(); ++each) {
    const auto& node = each->second;
    if (node->isHidden()) continue;
    if (MindMapBox::contains(node->cardRect(), point)) overCard.push_back(node);
    if (node->isOverNode(point)) overNode.push_back(node);
  }
  // A hit on a card beats any hit on the wider node test, even if that other node is deeper.
  return _deepestNode(overCard.empty() ? overNode : overCard);
}

// Iterates forwards, so a tie in depth goes to the earlier node in map order, the opposite of
// checkIsOverNode.
std::shared_ptr<MindNode> MindMapControllerImpl::checkIsOverBranchButton(QPointF point) const {
  std::vector<std::shared_ptr<MindNode>> candidates;
  for (const auto& [id, node] : _nodes) {
    if (node->isOverBranchButton(point)) candidates.push_back(node);
  }
  return _deepestNode(candidates);
}

// Searches from the back of the list, which is kept in ascending sort order, so the overlapping
// text with the highest sort index is found first.
std::shared_ptr<MindMapFreeText> MindMapControllerImpl::checkIsOverFreeText(QPointF point) const {
  for (auto text = freeTexts.rbegin(); text != freeTexts.rend(); ++text) {
    if ((*text)->contains(point)) return *text;
  }
  return nullptr;
}

// Each node decides for itself whether it takes the dragged one at this point; nested acceptors
// resolve to the deepest, and equal depth to the first.
std::shared_ptr<MindNode> MindMapControllerImpl::checkIsOverExternalFrame(QPointF point, const MindNode& dragged) const {
  std::shared_ptr<MindNode> deepest;
  for (const auto& [id, node] : _nodes) {
    if (!node->acceptsExternalNodeDropAt(point, dragged)) continue;
    if (!deepest || node->depth() > deepest->depth()) deepest = node;
  }
  return deepest;
}

// True if upper and lower are the direct neighbours of the dragged node. With children A, D, B and
// D dragged, the pair A and B is its own slot, and dropping there would change nothing.
bool MindMapControllerImpl::_isSourceOriginalSiblingSlot(const MindNode& dragged, const MindNode& parent,
                                                         const MindNode& upper, const MindNode& lower) {
  if (dragged.parent.lock().get() != &parent) return false;
  const auto& children = parent.children;
  const auto at = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == &dragged; });
  // A first or last child has only one neighbour, and this test must come before the reads at both
  // sides of the iterator.
  if (at == children.end() || at == children.begin() || at + 1 == children.end()) return false;
  return (*(at - 1))->id() == upper.id() && (*(at + 1))->id() == lower.id();
}

// The strip spans the full width of both cards and runs from the bottom of upper to the top of
// lower. Bottom 100 and top 120 give a height of 20. Cards that touch, overlap or stand in reverse
// vertical order, as at a column change, have no gap.
std::optional<QRectF> MindMapControllerImpl::_buildSiblingGapRect(const MindNode& upper, const MindNode& lower) {
  const QRectF a = upper.rect();
  const QRectF b = lower.rect();
  if (a.bottom() >= b.top()) return std::nullopt;
  return QRectF(QPointF(std::min(a.left(), b.left()), a.bottom()), QPointF(std::max(a.right(), b.right()), b.top()));
}

// Tries the strips above column tops, then the gaps between neighbours, then the strips below
// column bottoms; the first match wins. The returned index counts positions in the sibling list
// without the dragged node. Roots and only children have no target.
std::optional<MindMapSiblingDropTarget> MindMapControllerImpl::findSiblingDropTarget(QPointF point,
                                                                                     const MindNode& dragged) const {
  const auto parent = dragged.parent.lock();
  if (!parent) return std::nullopt;
  // A collapsed parent or any collapsed ancestor rules out a sibling drop.
  for (const MindNode* up = parent.get(); up; up = up->parent.lock().get()) {
    if (up->record.isCollapsedBranch) return std::nullopt;
  }
  const auto& children = parent->children;
  // Index in the full list. Since the dragged node is missing from others, others[start] is the
  // sibling that followed it and others[start - 1] the one before it.
  const int start = int(std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == &dragged; }) -
                        children.begin());
  std::vector<std::shared_ptr<MindNode>> others;
  std::copy_if(children.begin(), children.end(), std::back_inserter(others),
               [&](const auto& c) { return c->id() != dragged.id(); });
  if (others.empty()) return std::nullopt;
  // A child is a column end if no other sibling with the same left edge lies further up, or
  // further down when top is false.
  const auto isColumnEnd = [&](const MindNode& child, bool top) {
    return std::none_of(others.begin(), others.end(), [&](const auto& other) {
      return other.get() != &child && sameColumn(*other, child) &&
             (top ? other->rect().top() < child.rect().top() : other->rect().top() > child.rect().top());
    });
  };
  const int count = int(others.size());
  for (int i = 0; i < count; ++i) {
    const QRectF r = others[std::size_t(i)]->rect();
    // With A, B, C and B dragged, start is 1 and others is A, C. The strip above C would insert at
    // 1, where B already was, so it is skipped.
    if (i != start && isColumnEnd(*others[std::size_t(i)], true) && inSpan(point.x(), r.left(), r.right()) &&
        inSpan(point.y(), r.top() - siblingBandHeight, r.top()))
      return MindMapSiblingDropTarget{parent, std::nullopt, i};
  }
  for (int i = 0; i + 1 < count; ++i) {
    const MindNode& upper = *others[std::size_t(i)];
    const MindNode& lower = *others[std::size_t(i + 1)];
    if (_isSourceOriginalSiblingSlot(dragged, *parent, upper, lower)) continue;
    const auto gap = _buildSiblingGapRect(upper, lower);
    if (!gap || !MindMapBox::contains(*gap, point)) continue;
    // Indexes 10 and 20 give the midpoint 15. For 10 and 11 no whole number lies between, so the
    // target carries only the position and no sort index.
    const qint64 difference = lower.record.sortIndex - upper.record.sortIndex;
    const std::optional<qint64> sortIndex =
        difference > 1 ? std::optional(upper.record.sortIndex + difference / 2) : std::nullopt;
    return MindMapSiblingDropTarget{parent, sortIndex, i + 1};
  }
  for (int j = 0; j < count; ++j) {
    const QRectF r = others[std::size_t(j)]->rect();
    // Inserting after others[j] means position j + 1, so equality with start would again be the
    // original place.
    if (j + 1 != start && isColumnEnd(*others[std::size_t(j)], false) && inSpan(point.x(), r.left(), r.right()) &&
        inSpan(point.y(), r.bottom(), r.bottom() + siblingBandHeight))
      return MindMapSiblingDropTarget{parent, std::nullopt, j + 1};
  }
  return std::nullopt;
}

// Judges a root by its centre, so one that is only partly inside still counts once its centre is
// covered. Child nodes are left out.
std::vector<std::shared_ptr<MindNode>> MindMapControllerImpl::findRootNodesInsideRect(const QRectF& rect) const {
  std::vector<std::shared_ptr<MindNode>> roots;
  for (const auto& [id, node] : _nodes) {
    if (!node->parent.lock() && MindMapBox::contains(rect, node->rect().center())) roots.push_back(node);
  }
  return roots;
}

// Uses the centre as findRootNodesInsideRect does. The excluded text is compared by address, and
// null excludes nothing.
std::vector<std::shared_ptr<MindMapFreeText>> MindMapControllerImpl::findFreeTextsInsideRect(
    const QRectF& rect, const MindMapFreeText* excluded) const {
  std::vector<std::shared_ptr<MindMapFreeText>> inside;
  std::copy_if(freeTexts.begin(), freeTexts.end(), std::back_inserter(inside), [&](const auto& text) {
    return text.get() != excluded && MindMapBox::contains(rect, text->center());
  });
  return inside;
}

// An unknown id clears the free text selection. Board and node selections are dropped before the
// check for the same text, so selecting it again still removes those.
void MindMapControllerImpl::selectFreeText(const QString& freeTextId) {
  const auto found = std::find_if(freeTexts.begin(), freeTexts.end(), [&](const auto& t) { return t->id == freeTextId; });
  if (found == freeTexts.end()) {
    clearSelectedFreeText();
    return;
  }
  clearSelectedBackgroundBoard();
  clearSelectedNode(true);
  // Returns before the flags are touched, so a text being edited stays in editing when it is
  // selected again.
  if (selectedFreeText == *found) return;
  if (selectedFreeText) {
    selectedFreeText->isSelected = false;
    selectedFreeText->isEditing = false;
  }
  (*found)->isSelected = true;
  (*found)->isEditing = false;
  selectedFreeText = *found;
  _raise(freeTextRevision);
}

void MindMapControllerImpl::_raiseDrag() {
  _raise(_lineRevision);
  _raise(draggingLineRevision);
  _raise(_nodeRevision);
}

// The start position is read after setDragStart, so it reflects whatever that call leaves in the
// node.
void MindMapControllerImpl::dragStart(const std::shared_ptr<MindNode>& node) {
  if (!_holds(node)) return;
  node->setDragStart();
  draggingNode = node;
  dragStartPosition = node->position;
  _raiseDrag();
}

// Moves the node passed in without comparing it to draggingNode, so the caller has to pass the
// node it started with. The delta is a step, not a total.
void MindMapControllerImpl::dragMove(MindNode& node, QPointF delta) {
  node.move(delta);
  _raiseDrag();
}

// Ends only the drag state; storing a root's new place is the job of setPositionAsync.
void MindMapControllerImpl::dragFinished(const std::shared_ptr<MindNode>& node) {
  if (!_holds(node)) return;
  node->setDragFinish();
  draggingNode.reset();
  _raiseDrag();
}

// Shifts the current rectangle, so successive deltas add up. Storing the result takes a separate
// call to setBackgroundBoardRectAsync.
void MindMapControllerImpl::moveBackgroundBoardInMemory(MindMapBackgroundBoard& board, QPointF delta) {
  setBackgroundBoardRectInMemory(board, board.rect().translated(delta));
}

void MindMapControllerImpl::setBackgroundBoardRectInMemory(MindMapBackgroundBoard& board, const QRectF& rect) {
  board.setRect(rect);
  _raise(boardRevision);
}

void MindMapControllerImpl::moveMindMapFreeTextInMemory(MindMapFreeText& freeText, QPointF delta) {
  setMindMapFreeTextRectInMemory(freeText, freeText.rect().translated(delta));
}

void MindMapControllerImpl::setMindMapFreeTextRectInMemory(MindMapFreeText& freeText, const QRectF& rect) {
  freeText.setRect(rect);
  _raise(freeTextRevision);
}

// Binary search for the largest content font size whose layout fits the height, which relies on
// the height not shrinking as the font grows. With limits 10 and 20 and 16 as the largest fit, it
// tries 15, 18, 16 and 17. A node whose card is not in the card map stays untouched.
void MindMapControllerImpl::calculateOptimalSize(MindNode& node, double width, double height) {
  const double boxWidth = width >= node.minWidth ? std::round(width) : node.minWidth;
  const auto cards = _cards();
  if (!cards->cardMap().contains(node.cardId())) return;
  // Each trial writes into the node itself and lays it out to measure the height. The title gets
  // four thirds of the content size, rounded: 12 gives 16, and 10 gives 13.
  const auto fit = [&](int contentPoints) {
    node.record.width = boxWidth;
    node.record.contentTextFontSize = contentPoints * MindNodeSize::point;
    node.record.titleTextFontSize = std::round(contentPoints * 4.0 / 3.0) * MindNodeSize::point;
    caculateUISize(node, false);
    return node.height <= height;
  };
  // If no size fits, the minimum remains and the node ends up taller than requested.
  int best = node.minFontSize;
  for (int low = node.minFontSize, high = node.maxFontSize; high >= low;) {
    const int t = low + (high - low) / 2;
    if (fit(t)) {
      best = t;
      low = t + 1;
    } else {
      high = t - 1;
    }
  }
  // The last trial may have been a size that failed, so the best one must be written back before
  // the final layout.
  fit(best);
  caculateUISize(node, true);
}
