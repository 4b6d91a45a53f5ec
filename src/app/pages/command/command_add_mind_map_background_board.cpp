/*
 * Adds or deletes the board on the registered mind map. The lambdas capture this, so the command
 * must still exist when they are called.
 */
#include "pages/command/command_add_mind_map_background_board.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandAddMindMapBackgroundBoard::excuteAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.addBackgroundBoardAsync(board); });
}

QCoro::Task<bool> CommandAddMindMapBackgroundBoard::undoAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.deleteBackgroundBoardAsync(board); });
}
