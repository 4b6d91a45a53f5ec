/*
 * Adds a node through the registered mind map and deletes it again with its children. Redo repeats
 * the call with the same parent and position.
 */
#include "pages/command/command_add_mind_node.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandAddMindNode::excuteAsync() {
  return onRegisteredMindMap([this](MindMapController& controller) {
    return controller.addNodeAndChildrenAsync(parent, newNode, mindNodePostion.x(), mindNodePostion.y(), std::nullopt);
  });
}

QCoro::Task<bool> CommandAddMindNode::undoAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.deleteNodeAndChildrentAsync(newNode); });
}
