/*
 * Ties a node and its two styles to one mind-map controller for the life of the command.
 */
#pragma once

#include "controllers/mind_map_controller.h"
#include "database/models/branch_style.h"
#include "models/mind_node.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"
#include "base/registered_controller.h"

#include <memory>

// How a node lays out its children.
// Acts on the mind-map controller it was recorded with.
class CommandSetMindNodeBranchStyle : public CommandBase, public IUndoable {
 public:
  // The new style comes before the old one here. The controller is looked up now, so the command
  // must be created while the intended one is registered.
  CommandSetMindNodeBranchStyle(std::shared_ptr<MindNode> node, BranchStyle branchStyle, BranchStyle oldBranchStyle)
      : node(std::move(node)),
        branchStyle(branchStyle),
        oldBranchStyle(oldBranchStyle),
        controller(registeredController<MindMapController>()) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindNode> node;
  BranchStyle branchStyle;
  BranchStyle oldBranchStyle;
  std::shared_ptr<MindMapController> controller;
};
