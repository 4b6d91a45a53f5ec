/*
 * Sets the collapsed flag, or its opposite on undo, as no former state is recorded.
 */
#include "pages/command/command_set_mind_node_collapsed.h"

QCoro::Task<bool> CommandSetMindNodeCollapsed::excuteAsync() {
  co_return controller&& co_await controller->setNodeCollapsedAsync(node, collapsed);
}

QCoro::Task<bool> CommandSetMindNodeCollapsed::undoAsync() {
  co_return controller&& co_await controller->setNodeCollapsedAsync(node, !collapsed);
}
