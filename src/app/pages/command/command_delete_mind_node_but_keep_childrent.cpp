/*
 * Detaches the children of a node one by one, then deletes the node, which by then should have
 * none left to take along. Undo adds the node under its former parent and moves the same children
 * back under it. _movedChildren links the two directions and also drives the way back after a
 * failure.
 */
#include "pages/command/command_delete_mind_node_but_keep_childrent.h"

#include "pages/command/mind_node_moves.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandDeleteMindNodeButKeepChildrent::excuteAsync() {
  const auto controller = registeredController<MindMapController>();
  if (!controller) co_return false;
  deleteNode = loadedMindNode(*controller, nodeId);
  if (!deleteNode) co_return false;
  // Null for a node without a living parent; undo passes it on as it is.
  parentNode = deleteNode->parent.lock();
  _movedChildren.clear();
  // A copy, because the node's own list may change while its children are being detached.
  const auto children = deleteNode->children;
  for (const auto& child : children) {
    if (!co_await detachInPlaceAsync(*controller, child)) break;
    _movedChildren.push_back(child);
  }
  // One child that could not be detached is enough to skip the delete, which would take that child
  // too.
  if (_movedChildren.size() == children.size() && co_await controller->deleteNodeAndChildrentAsync(deleteNode)) {
    co_return true;
  }
  co_await _moveChildrenBackAsync(_movedChildren.size());
  co_return false;
}

QCoro::Task<bool> CommandDeleteMindNodeButKeepChildrent::undoAsync() {
  const auto controller = registeredController<MindMapController>();
  if (!controller || !deleteNode) co_return false;
  const QPointF at = deleteNode->position;
  if (!co_await controller->addNodeAndChildrenAsync(parentNode, deleteNode, at.x(), at.y(),
                                                    deleteNode->record.sortIndex)) {
    co_return false;
  }
  const std::size_t movedBack = co_await _moveChildrenBackAsync(_movedChildren.size());
  if (movedBack == _movedChildren.size()) co_return true;
  // If the third of four children fails, movedBack is 2, and children 0 and 1 are detached again
  // before the node is deleted.
  for (std::size_t index = 0; index < movedBack; ++index)
    co_await detachInPlaceAsync(*controller, _movedChildren[index]);
  co_await controller->deleteNodeAndChildrentAsync(deleteNode);
  co_return false;
}

QCoro::Task<std::size_t> CommandDeleteMindNodeButKeepChildrent::_moveChildrenBackAsync(std::size_t count) {
  const auto controller = registeredController<MindMapController>();
  std::size_t moved = 0;
  while (controller && moved < count) {
    const auto& child = _movedChildren[moved];
    if (!co_await moveUnderAsync(*controller, deleteNode, child, child->record.sortIndex)) break;
    ++moved;
  }
  co_return moved;
}
