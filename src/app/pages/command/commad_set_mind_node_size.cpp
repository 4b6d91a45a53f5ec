/*
 * Sends either the new or the old sizes through the same controller call; without a controller
 * both directions answer false.
 */
#include "pages/command/commad_set_mind_node_size.h"

QCoro::Task<bool> CommadSetMindNodeSize::excuteAsync() {
  co_return controller&& co_await controller->setNodeSizeAsync(node, contentFontSize, width, titleFontSize);
}

QCoro::Task<bool> CommadSetMindNodeSize::undoAsync() {
  co_return controller&& co_await controller->setNodeSizeAsync(node, oldContentFontSize, oldWidth, oldTitleFontSize);
}
