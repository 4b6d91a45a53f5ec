/*
 * Sets the new or old branch style; without a controller both report false.
 */
#include "pages/command/command_set_mind_node_branch_style.h"

QCoro::Task<bool> CommandSetMindNodeBranchStyle::excuteAsync() {
  co_return controller&& co_await controller->setNodeBranchStyleAsync(node, branchStyle);
}

QCoro::Task<bool> CommandSetMindNodeBranchStyle::undoAsync() {
  co_return controller&& co_await controller->setNodeBranchStyleAsync(node, oldBranchStyle);
}
