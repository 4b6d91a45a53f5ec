#pragma once

#include "controllers/mind_map_controller.h"
#include "models/mind_node.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"
#include "base/registered_controller.h"

#include <memory>

// Collapses or expands the branch under a node.
// Acts on the mind-map controller it was recorded with.
class CommandSetMindNodeCollapsed : public CommandBase, public IUndoable {
 public:
  CommandSetMindNodeCollapsed(std::shared_ptr<MindNode> node, bool collapsed)
      : node(std::move(node)), collapsed(collapsed), controller(registeredController<MindMapController>()) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindNode> node;
  bool collapsed;
  std::shared_ptr<MindMapController> controller;
};
