/*
 * Sets a board to its new or old rectangle through onRegisteredMindMap. The lambdas read the
 * command's fields, so the command must still exist when they run.
 */
#include "pages/command/command_set_mind_map_background_board_rect.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandSetMindMapBackgroundBoardRect::excuteAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setBackgroundBoardRectAsync(board, newRect); });
}

QCoro::Task<bool> CommandSetMindMapBackgroundBoardRect::undoAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setBackgroundBoardRectAsync(board, oldRect); });
}
