/*
 * Moves a node through MindMapController and back. Execution stores the old parent, sort indexes
 * and last parent that undo reads, so undo must follow an execution.
 */
#include "pages/command/command_move_mind_node_to.h"

#include "base/registered_controller.h"

#include <algorithm>

QCoro::Task<bool> CommandMoveMindNodeTo::excuteAsync() {
  const auto controller = registeredController<MindMapController>();
  if (!controller) co_return false;
  // Read before the move, which changes both.
  _oldParent = node->parent.lock();
  _oldSortIndex = node->record.sortIndex;
  const MindMapController::MovePlacement placement{
      .childInsertIndex = childInsertIndex, .x = x.value_or(node->position.x()), .y = y.value_or(node->position.y())};
  if (!co_await controller->moveNoteToAsync(newParent, node, sortIndex, placement)) co_return false;
  _sortIndexSnapshot = controller->lastMoveSortIndexSnapshot();
  // The node gets its old index from the move back, so the snapshot keeps only the others.
  std::erase_if(_sortIndexSnapshot, [this](const auto& entry) { return entry.first == node; });
  lastParent = controller->lastParent();
  controller->setLastParent(newParent);
  co_return true;
}

QCoro::Task<bool> CommandMoveMindNodeTo::undoAsync() {
  const auto controller = registeredController<MindMapController>();
  if (!controller || !co_await controller->moveNoteToAsync(_oldParent, node, _oldSortIndex, {})) co_return false;
  // A node that had no parent stood at the root level, where its position must be restored too.
  if (!_oldParent) co_await controller->setPositionAsync(node, dragStartPosition);
  if (!co_await controller->restoreSortIndexesAsync(_sortIndexSnapshot)) co_return false;
  controller->setLastParent(lastParent);
  co_return true;
}
