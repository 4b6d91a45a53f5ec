/*
 * Keeps the live mind map tree and answers geometry and hit-test questions about its nodes.
 * Children are held by shared pointer and parents are reached through a lock, so upward walks end
 * at the root. Shapes come from the stored position until a layout supplies frame rectangles,
 * which then take over for frame nodes. Changes to position, selection or state raise the
 * revision, and toMindMapNode gathers the live values into a row.
 */
#include "models/mind_node.h"

#include "utils/pdf_ex_paragraph.h"

#include <QDateTime>
#include <QLineF>

#include <algorithm>

namespace {

constexpr quint32 black = 0xFF000000;

// Zero or less counts as not set.
double sizeOr(double stored, double fallback) { return stored > 0 ? stored : fallback; }

TextStyle styleOfSize(double fontSize) {
  TextStyle style;
  style.color = black;
  style.fontSize = fontSize;
  return style;
}

}  // namespace

MindMapNode MindNode::defaultRecord() {
  MindMapNode record;
  record.width = MindNodeSize::defaultWidth;
  record.titleTextFontSize = MindNodeSize::defaultTitleTextFontSize;
  record.contentTextFontSize = MindNodeSize::defaultContentTextFontSize;
  return record;
}

TextStyle MindNode::titleTextStyle() const {
  return styleOfSize(sizeOr(record.titleTextFontSize, MindNodeSize::defaultTitleTextFontSize));
}

TextStyle MindNode::contentTextStyle() const {
  return styleOfSize(sizeOr(record.contentTextFontSize, MindNodeSize::defaultContentTextFontSize));
}

// The pointer self must own this very node, as it becomes the child's parent link. Without a sort
// index the node goes last: after siblings 5 and 9 it gets 10, and an only child gets the current
// time in milliseconds.
void MindNode::addChild(const std::shared_ptr<MindNode>& self, const std::shared_ptr<MindNode>& node,
                        std::optional<qint64> sortIndex) {
  // Detached first, so that a node re-added to the same parent is neither listed twice nor counted
  // in the maximum below.
  if (const auto old = node->parent.lock()) old->removeChild(node);
  node->parent = self;
  if (sortIndex) {
    node->record.sortIndex = *sortIndex;
  } else if (!children.empty()) {
    const auto last = std::max_element(children.begin(), children.end(), [](const auto& a, const auto& b) {
      return a->record.sortIndex < b->record.sortIndex;
    });
    node->record.sortIndex = (*last)->record.sortIndex + 1;
  } else {
    node->record.sortIndex = QDateTime::currentMSecsSinceEpoch();
  }
  children.push_back(node);
  sortChildren();
}

bool MindNode::removeChild(const std::shared_ptr<MindNode>& node) {
  const auto found = std::find(children.begin(), children.end(), node);
  if (found == children.end()) return false;
  node->parent.reset();
  children.erase(found);
  return true;
}

// Equal sort indexes fall back to creation time, and the stable sort keeps the present order if
// that is equal too.
void MindNode::sortChildren() {
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    if (a->record.sortIndex != b->record.sortIndex) return a->record.sortIndex < b->record.sortIndex;
    return a->record.creationTime < b->record.creationTime;
  });
}

// Lists each parent before its descendants, in sibling order.
std::vector<std::shared_ptr<MindNode>> MindNode::toList(const std::shared_ptr<MindNode>& self) const {
  std::vector<std::shared_ptr<MindNode>> list{self};
  for (const auto& child : children) {
    const auto below = child->toList(child);
    list.insert(list.end(), below.begin(), below.end());
  }
  return list;
}

int MindNode::depth() const {
  int count = 0;
  for (auto up = parent.lock(); up; up = up->parent.lock()) ++count;
  return count;
}

// Old frame rectangles belong to the old position, so they are dropped and rect() uses the plain
// card until setFrameGeometry is called again.
void MindNode::setPosition(std::shared_ptr<NotePosition> newRecord) {
  position = NotePositionRef(std::move(newRecord));
  frameRect.reset();
  frameCardRect.reset();
  _raiseRevision();
}

void MindNode::setIsSelected(bool selected) {
  if (isSelected == selected) return;
  isSelected = selected;
  _raiseRevision();
}

void MindNode::setState(NodeState newState) {
  if (state == newState) return;
  state = newState;
  _raiseRevision();
}

// Raises no revision, unlike the setters above.
void MindNode::setFrameGeometry(std::optional<QRectF> cardRect, std::optional<QRectF> frame) {
  frameCardRect = cardRect;
  frameRect = frame;
}

// Works on a copy: the parent id and position come from the live tree, a root gets no parent id,
// and unset font sizes are written as their defaults.
MindMapNode MindNode::toMindMapNode() const {
  MindMapNode row = record;
  const auto up = parent.lock();
  row.parentId = up ? std::optional<QString>(up->id()) : std::nullopt;
  row.positionX = position.x();
  row.positionY = position.y();
  row.titleTextFontSize = *titleTextStyle().fontSize;
  row.contentTextFontSize = *contentTextStyle().fontSize;
  row.coordinateUnitVersion = 1;
  return row;
}

// Looks at ancestors only, so a collapsed node stays visible itself.
bool MindNode::isHidden() const {
  for (auto up = parent.lock(); up; up = up->parent.lock()) {
    if (up->record.isCollapsedBranch) return true;
  }
  return false;
}

// A frame rectangle can outlast a change of style or the loss of the last child, so all three
// conditions are checked.
bool MindNode::_showsFrame() const {
  return frameRect && record.branchStyle == BranchStyle::frame && !children.empty();
}

QRectF MindNode::rect() const {
  if (_showsFrame()) return *frameRect;
  // The position is the left edge and the vertical centre: y 50 with height 20 gives a top of 40.
  return {position.x(), position.y() - height / 2, width(), height};
}

QRectF MindNode::cardRect() const {
  if (_showsFrame() && frameCardRect) return *frameCardRect;
  return rect();
}

std::optional<QRectF> MindNode::branchButtonRect() const {
  if (isHidden()) return std::nullopt;
  return shownBranchButtonRect();
}

// Ignores whether the node is hidden, which branchButtonRect checks first. A frame has its button
// inside the top right corner, within the border; a tree node has it just outside the right edge
// at mid-height.
std::optional<QRectF> MindNode::shownBranchButtonRect() const {
  if (children.empty()) return std::nullopt;
  const double side = MindNodeSize::branchButtonSide;
  const QRectF r = rect();
  const QPointF centre = record.branchStyle == BranchStyle::frame
                             ? QPointF(r.right() - side / 2 - borderWidth, r.top() + side / 2 + borderWidth)
                             : QPointF(r.right() + side / 2, r.center().y());
  return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

QRectF MindNode::dragHandleRect() const {
  // The handle's own bottom right corner lies this far outside the node's.
  const QPointF corner = rect().bottomRight() + QPointF(MindNodeSize::dragHandleOutset, MindNodeSize::dragHandleOutset);
  const double side = MindNodeSize::dragHandleSide;
  return {corner.x() - side, corner.y() - side, side, side};
}

QRectF MindNode::visibleBounds() const {
  const auto button = branchButtonRect();
  return button ? rect().united(*button) : rect();
}

bool MindNode::isOverCard(QPointF point) const { return !isHidden() && cardRect().contains(point); }

bool MindNode::isOverBranchButton(QPointF point) const {
  const auto button = branchButtonRect();
  if (!button) return false;
  // The target is a circle larger than the button: with a side of 10, points up to 9 from the
  // centre count.
  return QLineF(point, button->center()).length() <= 0.9 * button->width();
}

bool MindNode::isOverDragButton(QPointF point) const {
  const double grow = MindNodeSize::dragHandleOutset;
  return MindMapBox::contains(dragHandleRect().adjusted(-grow, -grow, grow, grow), point);
}

bool MindNode::shouldDetachFromParentFrameAt(QPointF point) const {
  const auto up = parent.lock();
  return up && up->record.branchStyle == BranchStyle::frame && !up->isOverNode(point);
}

bool MindNode::isInSubtreeOf(const MindNode& root) const {
  // Starts at the node itself, so a node is in its own subtree.
  for (const MindNode* each = this; each; each = each->parent.lock().get()) {
    if (each == &root) return true;
  }
  return false;
}

bool MindNode::acceptsExternalNodeDropAt(QPointF point, const MindNode& dragged) const {
  if (isHidden() || record.branchStyle != BranchStyle::frame || children.empty() || !isOverNode(point)) return false;
  // The first test prevents a cycle, where a node would land inside its own branch; the second
  // turns down nodes that are already below this one.
  return !isInSubtreeOf(dragged) && !dragged.isInSubtreeOf(*this);
}

// Carries the whole subtree along, collapsed children included, so relative places stay the same.
void MindNode::move(QPointF delta) {
  if (delta.isNull()) return;
  // The layout record stays the node's own: the tree's records point at it.
  if (position) {
    position->x += delta.x();
    position->y += delta.y();
  } else {
    position = delta;
  }
  // Frame rectangles are absolute and would otherwise stay behind.
  if (frameRect) frameRect->translate(delta);
  if (frameCardRect) frameCardRect->translate(delta);
  for (const auto& child : children) child->move(delta);
  _raiseRevision();
}

void MindNode::_setSubtreeState(NodeState newState) {
  // Ends the walk at a node already in that state, without visiting its children.
  if (state == newState) return;
  state = newState;
  for (const auto& child : children) child->_setSubtreeState(newState);
  _raiseRevision();
}
