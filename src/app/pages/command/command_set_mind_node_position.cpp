/*
 * Sends the new or old position of a node to the mind map that is registered when the command
 * runs.
 */
#include "pages/command/command_set_mind_node_position.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandSetMindNodePosition::excuteAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setPositionAsync(node, newPosition); });
}

QCoro::Task<bool> CommandSetMindNodePosition::undoAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setPositionAsync(node, oldPosition); });
}
