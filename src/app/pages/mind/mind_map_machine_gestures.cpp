/*
 * Drags a node across the mind map and decides what dropping it means: a new place among siblings,
 * a new parent, a merge into its present parent, detaching, or just a new position.
 * _handleDragStart picks the node, _handleDragMoving shifts it and shows a hint for the likely
 * outcome, and _handleDragEnd works out the final outcome and passes it to _commitNodeDropAsync.
 * That coroutine runs the matching command and puts the node back if a change of place in the tree
 * is refused. The dragged node itself is kept by the controller, and _lastDragCanvasPosition is
 * the base for each movement.
 */
#include "controllers/mind_map_controller_impl.h"
#include "pages/command/command_manager.h"
#include "pages/mind/mind_map_machine.h"
#include "toolkit/async/detach.h"

#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QLineF>

namespace {

// A root dropped closer than this to where it started stays put without a
// command.
constexpr double rootMoveThreshold = 1;
constexpr QSize hintSize(240, 60);
// The hint is centred this far above the pointer. With the pointer at (300, 200) in the window the
// centre is (300, 136), which puts the label's top left corner at (180, 106).
constexpr int hintLift = 64;

QString orNull(const std::optional<QString>& text) { return text.value_or(QStringLiteral("null")); }

QString idOf(const std::shared_ptr<MindNode>& node) { return node ? node->id() : QStringLiteral("null"); }

// Gives "null" for a missing node as well as for a root, whose parent pointer locks to nothing.
QString parentIdOf(const std::shared_ptr<MindNode>& node) {
  return node ? idOf(node->parent.lock()) : QStringLiteral("null");
}

}  // namespace

std::optional<QString> MindMapMachine::dragHint() const {
  if (!_dragHintEntry) return std::nullopt;
  // The cast relies on _showDragActionHint putting nothing but a QLabel into the entry.
  return static_cast<const QLabel*>(_dragHintEntry.data())->text();
}

void MindMapMachine::_showDragActionHint(QWidget* context, QPointF global, const QString& text) {
  _hideDragActionHint();
  if (!context) return;
  QWidget* window = context->window();
  auto* hint = new QLabel(text, window);
  hint->setObjectName(QStringLiteral("mind_map_drag_hint"));
  // The label lies over the canvas during a drag, so it has to let mouse events through to what is
  // below.
  hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint->setAlignment(Qt::AlignCenter);
  QFont font = hint->font();
  font.setPixelSize(30);
  font.setWeight(QFont::Bold);
  hint->setFont(font);
  hint->setStyleSheet(QStringLiteral("color: #2E7D32; background: transparent;"));
  hint->resize(hintSize);
  const QPoint centre = window->mapFromGlobal(global.toPoint()) - QPoint(0, hintLift);
  hint->move(centre - QPoint(hintSize.width() / 2, hintSize.height() / 2));
  hint->show();
  hint->raise();
  _dragHintEntry = hint;
}

void MindMapMachine::_hideDragActionHint() {
  if (_dragHintEntry) _dragHintEntry->deleteLater();
  _dragHintEntry.clear();
}

void MindMapMachine::_handleDragStart(QPointF global) {
  _hideToolbar();
  const auto point = _globalToCanvasPos(global);
  // State and panning are touched only after all checks have passed, so a press beside the nodes
  // or on a free text starts no drag. The toolbar is hidden in either case.
  if (!point || controller->checkIsOverFreeText(*point)) return;
  const auto node = controller->checkIsOverNode(*point);
  if (!node) return;
  controller->dragStart(node);
  _lastDragCanvasPosition = *point;
  _dragTargetNode.reset();
  _siblingDropTarget.reset();
  _state = _State::draggingNode;
  _setPanEnabled(false);
}

void MindMapMachine::_handleDragMoving(QWidget* context, QPointF global) {
  const auto node = controller->draggingNode;
  const auto point = _globalToCanvasPos(global);
  if (!node || !point) return;
  controller->dragMove(*node, *point - _lastDragCanvasPosition);
  _lastDragCanvasPosition = *point;
  // A sibling slot has priority over a target node, and at most one of the two is set after each
  // move. Next come a node's card, then an external frame, and only without any of these is
  // detaching considered.
  _siblingDropTarget = controller->findSiblingDropTarget(*point, *node);
  if (_siblingDropTarget) {
    _dragTargetNode.reset();
    _showDragActionHint(context, global, reorderHint);
  } else {
    _dragTargetNode = controller->checkIsOverNodeCard(*point, node.get());
    if (!_dragTargetNode) _dragTargetNode = controller->checkIsOverExternalFrame(*point, *node);
    if (_dragTargetNode) {
      const auto parent = node->parent.lock();
      // Over its own parent the node would be merged, over any other node it would become a child,
      // just as _commitNodeDropAsync decides.
      _showDragActionHint(context, global, parent && parent->id() == _dragTargetNode->id() ? mergeHint : childHint);
    } else if (node->shouldDetachFromParentFrameAt(*point)) {
      _showDragActionHint(context, global, detachHint);
    } else {
      _hideDragActionHint();
    }
  }
  // During a drag the selection marks the node that would receive the drop; _handleDragEnd clears
  // it again.
  if (_dragTargetNode) {
    controller->selectNode(_dragTargetNode->id(), false);
  } else {
    controller->clearSelectedNode(false);
  }
}

void MindMapMachine::_handleDragEnd(QPointF global) {
  controller->clearSelectedNode(false);
  _hideDragActionHint();
  const auto node = controller->draggingNode;
  const auto point = _globalToCanvasPos(global);
  if (node && point) {
    // The release can happen at a point no move was reported for, so the remaining distance is
    // applied first. The outcome is then worked out afresh from the release point, in the same
    // order as while moving.
    if (*point != _lastDragCanvasPosition) controller->dragMove(*node, *point - _lastDragCanvasPosition);
    auto slot = controller->findSiblingDropTarget(*point, *node);
    std::shared_ptr<MindNode> target;
    if (!slot) target = controller->checkIsOverNodeCard(*point, node.get());
    if (!slot && !target) target = controller->checkIsOverExternalFrame(*point, *node);
    const bool detach = !slot && !target && node->shouldDetachFromParentFrameAt(*point);
    // Held here because the node's own link to its parent is weak and a command may change it.
    const auto parent = node->parent.lock();
    qDebug().noquote() << QStringLiteral("[MindNodeMerge]") + QStringLiteral(" dragEnd source=") + node->id() +
                              QStringLiteral(" sourceParent=") + idOf(parent) + QStringLiteral(" releaseCanvasPos=(") +
                              QString::number(point->x()) + QStringLiteral(", ") + QString::number(point->y()) +
                              QStringLiteral(") siblingDropTargetParent=") + idOf(slot ? slot->parent : nullptr) +
                              QStringLiteral(" siblingDropTargetSortIndex=") +
                              orNull(slot && slot->sortIndex ? std::optional(QString::number(*slot->sortIndex))
                                                             : std::nullopt) +
                              QStringLiteral(" dragTarget=") + idOf(target) + QStringLiteral(" dragTargetParent=") +
                              parentIdOf(target) + QStringLiteral(" shouldDetachFromFrame=") +
                              (detach ? QStringLiteral("true") : QStringLiteral("false")) +
                              QStringLiteral(" willMerge=") +
                              (target && parent && target->id() == parent->id() ? QStringLiteral("true")
                                                                                : QStringLiteral("false"));
    controller->dragFinished(node);
    tk::detach(_commitNodeDropAsync(node, parent, slot, target, detach), QStringLiteral("dropping a mind-map node"));
  }
  _dragTargetNode.reset();
  _siblingDropTarget.reset();
  _state = _State::none;
  _setPanEnabled(true);
}

QCoro::Task<> MindMapMachine::_commitNodeDropAsync(std::shared_ptr<MindNode> node,
                                                   std::shared_ptr<MindNode> formerParent,
                                                   std::optional<MindMapSiblingDropTarget> slot,
                                                   std::shared_ptr<MindNode> target, bool detach) {
  // With these copies, nothing after a suspension has to read the machine's members.
  const auto maps = controller;
  const auto commands = commandManager;
  const QPointF start = maps->dragStartPosition;
  // Puts the node back after a refused command. A child gets its place from the layout of its
  // parent's tree, so laying that out is enough; a root has no such layout and must be moved back
  // by the distance.
  const auto snapBack = [&] {
    if (const auto parent = node->parent.lock()) {
      maps->repositeRelatedTree(*parent);
      return;
    }
    const QPointF back = maps->dragStartPosition - QPointF(node->position);
    if (!back.isNull()) maps->dragMove(*node, back);
  };
  // The slot wins if both are given. Without one, a drop on the former parent is a merge, and a
  // drop on another node makes this one its child.
  if (slot || target) {
    bool stored = false;
    if (slot) {
      stored = co_await commands->commandMoveMindNodeToAsync(
          node, start, slot->parent, {.sortIndex = slot->sortIndex, .childInsertIndex = slot->childInsertIndex});
    } else if (formerParent && target->id() == formerParent->id()) {
      stored = co_await commands->commandMergeMindNodeToAsync(node, start, target);
    } else {
      stored = co_await commands->commandMoveMindNodeToAsync(node, start, target);
    }
    if (!stored) snapBack();
    co_return;
  }
  if (detach) {
    // A detached node becomes a root at the spot where it was dropped, so its present position
    // goes along with the empty parent.
    const QPointF at = node->position;
    if (!co_await commands->commandMoveMindNodeToAsync(node, start, nullptr, {.x = at.x(), .y = at.y()}) &&
        formerParent)
      maps->repositeRelatedTree(*formerParent);
    co_return;
  }
  // Reached when the drop changed nothing in the tree. A child returns to its place in the layout,
  // while a root keeps its new position, which is stored if it lies more than rootMoveThreshold
  // away: a move by (3, 4) is 5 long and is stored, one by (1, 0) is not.
  maps->clearSelectedNode(false);
  maps->dragFinished(node);
  if (const auto parent = node->parent.lock()) {
    maps->repositeRelatedTree(*parent);
    co_return;
  }
  if (QLineF(QPointF(node->position), start).length() > rootMoveThreshold)
    co_await commands->commandSetMindNodePositionAsync(node->position, node, start);
}
