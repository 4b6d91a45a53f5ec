/*
 * Applies the new fill colour on a run and the recorded old one on undo, both through the same
 * controller call on the shared board object.
 */
#include "pages/command/command_set_mind_map_background_board_style.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandSetMindMapBackgroundBoardStyle::excuteAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setBackgroundBoardStyleAsync(board, fillColor); });
}

QCoro::Task<bool> CommandSetMindMapBackgroundBoardStyle::undoAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setBackgroundBoardStyleAsync(board, oldFillColor); });
}
