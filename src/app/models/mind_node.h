#pragma once

#include "database/models/mind_map_box.h"
#include "database/models/mind_map_node.h"
#include "folira/canvas_text_editor/text_style.h"
#include "models/note_position.h"

#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class PdfExParagraph;

enum class NodeState { fixed, dragging };

// Node sizes in mind-map millimetres; most are whole points at 25.4/72 mm.
namespace MindNodeSize {
inline constexpr double point = 25.4 / 72;
inline constexpr double defaultWidth = 88;
// The one place that gives a node an unset font size its value.
inline constexpr double defaultTitleTextFontSize = 24 * point;
inline constexpr double defaultContentTextFontSize = 18 * point;
inline constexpr double minWidth = 100 * point;
inline constexpr double initialHeight = 200 * point;
inline constexpr double borderWidth = 2 * point;
inline constexpr double padding = 6 * point;
inline constexpr double branchButtonSide = 19.8 * point;
inline constexpr double dragHandleSide = 18 * point;
inline constexpr double dragHandleOutset = 4 * point;
inline constexpr double lineHeight = 1.2;
}  // namespace MindNodeSize

// A loaded mind-map node in its tree. The stored attributes live in record
// (its parentId and positions are filled only when the row is written); the
// rest is the state of the last layout, measuring and interaction. The
// mind-map controller owns these objects and refuses any other object with
// the same id, so commands hold them to act on the very node they recorded.
struct MindNode {
  MindMapNode record = defaultRecord();
  std::weak_ptr<MindNode> parent;
  // Ordered by sortIndex, then creationTime.
  std::vector<std::shared_ptr<MindNode>> children;
  NotePositionRef position;
  std::map<QString, QImage> extractImages;
  std::map<QString, QString> extractImageKeys;
  // Raised on every change that shows; painters compare it.
  qint64 revision = 0;
  bool isSelected = false;
  NodeState state = NodeState::fixed;
  std::optional<QRectF> frameRect;
  std::optional<QRectF> frameCardRect;
  double minWidth = MindNodeSize::minWidth;
  double height = MindNodeSize::initialHeight;
  double borderWidth = MindNodeSize::borderWidth;
  double titleHeight = 0;
  QMarginsF titlePadding{MindNodeSize::padding, MindNodeSize::padding, MindNodeSize::padding, MindNodeSize::padding};
  std::shared_ptr<PdfExParagraph> titlePainter;
  std::vector<double> contentHeights;
  std::vector<std::shared_ptr<PdfExParagraph>> contentPainters;
  QMarginsF contentPadding = titlePadding;
  double contentsHeight = 0;
  int maxFontSize = 80;
  int minFontSize = 8;

  static MindMapNode defaultRecord();

  const QString& id() const { return record.id; }
  QString cardId() const { return record.cardId.value_or(QString()); }
  double width() const { return record.width; }
  TextStyle titleTextStyle() const;
  TextStyle contentTextStyle() const;

  // Makes the node a child of this one (see MindNode::addChild in the tree
  // rules): without a sort index it goes after the last child, or gets the
  // clock's milliseconds as the first.
  void addChild(const std::shared_ptr<MindNode>& self, const std::shared_ptr<MindNode>& node,
                std::optional<qint64> sortIndex = std::nullopt);
  bool removeChild(const std::shared_ptr<MindNode>& node);
  void sortChildren();
  // This node, then each child's list: pre-order.
  std::vector<std::shared_ptr<MindNode>> toList(const std::shared_ptr<MindNode>& self) const;
  int depth() const;

  void setPosition(std::shared_ptr<NotePosition> record);
  void setIsSelected(bool selected);
  void setState(NodeState newState);
  void setFrameGeometry(std::optional<QRectF> cardRect, std::optional<QRectF> frame);
  MindMapNode toMindMapNode() const;

  // Whether a collapsed ancestor hides the node; its own flag does not.
  bool isHidden() const;
  QRectF rect() const;
  QRectF cardRect() const;
  std::optional<QRectF> branchButtonRect() const;
  // The same for a node the caller already knows is not hidden, without
  // looking at its ancestors again.
  std::optional<QRectF> shownBranchButtonRect() const;
  QRectF dragHandleRect() const;
  QRectF visibleBounds() const;
  bool isOverCard(QPointF point) const;
  bool isOverNode(QPointF point) const { return MindMapBox::contains(rect(), point); }
  // Within a circle a little smaller than the button's width around its
  // centre.
  bool isOverBranchButton(QPointF point) const;
  bool isOverDragButton(QPointF point) const;
  bool shouldDetachFromParentFrameAt(QPointF point) const;
  // A visible frame with children that is not the dragged node, inside its
  // subtree or one of its ancestors.
  bool acceptsExternalNodeDropAt(QPointF point, const MindNode& dragged) const;
  bool isInSubtreeOf(const MindNode& root) const;

  // Shifts the node, its laid-out frame and its subtree.
  void move(QPointF delta);
  void setDragStart() { _setSubtreeState(NodeState::dragging); }
  void setDragFinish() { _setSubtreeState(NodeState::fixed); }

 private:
  bool _showsFrame() const;
  void _setSubtreeState(NodeState newState);
  void _raiseRevision() { ++revision; }
};
