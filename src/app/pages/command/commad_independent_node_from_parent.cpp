/*
 * Detaches a node and reattaches it, looking it up by id on each run.
 */
#include "pages/command/commad_independent_node_from_parent.h"

#include "pages/command/mind_node_moves.h"

QCoro::Task<bool> CommadIndependentNodeFromParent::excuteAsync() {
  if (!controller) co_return false;
  const auto node = loadedMindNode(*controller, nodeId);
  // Undo needs this parent and refuses to run without it, so it is read before the detach.
  parentNode = node ? node->parent.lock() : nullptr;
  if (!parentNode || !co_await detachInPlaceAsync(*controller, node)) co_return false;
  lastParent = controller->lastParent();
  controller->setLastParent(nullptr);
  co_return true;
}

QCoro::Task<bool> CommadIndependentNodeFromParent::undoAsync() {
  if (!controller || !parentNode) co_return false;
  const auto node = loadedMindNode(*controller, nodeId);
  // A node that has gained a parent since is left where it is.
  if (!node || node->parent.lock()) co_return false;
  if (!co_await moveUnderAsync(*controller, parentNode, node, node->record.sortIndex)) co_return false;
  controller->setLastParent(lastParent);
  co_return true;
}
