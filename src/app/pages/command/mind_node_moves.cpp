/*
 * Finds nodes in the mind-map controller and expresses two kinds of move through its
 * moveNoteToAsync, where a null parent makes a root.
 */
#include "pages/command/mind_node_moves.h"

std::shared_ptr<MindNode> loadedMindNode(const MindMapController& controller, const QString& nodeId) {
  const auto& nodes = controller.nodes();
  const auto found = nodes.find(nodeId);
  return found == nodes.end() ? nullptr : found->second;
}

QCoro::Task<bool> detachInPlaceAsync(MindMapController& controller, std::shared_ptr<MindNode> node) {
  // Position and sort index are read before the node pointer is moved into the call, which leaves
  // it null.
  const QPointF at = node->position;
  const qint64 sortIndex = node->record.sortIndex;
  return controller.moveNoteToAsync(
      nullptr, std::move(node), sortIndex,
      MindMapController::MovePlacement{.childInsertIndex = std::nullopt, .x = at.x(), .y = at.y()});
}

QCoro::Task<bool> moveUnderAsync(MindMapController& controller, std::shared_ptr<MindNode> parent,
                                 std::shared_ptr<MindNode> node, qint64 sortIndex) {
  return controller.moveNoteToAsync(std::move(parent), std::move(node), sortIndex, {});
}
