/*
 * Passes the held board to the registered mind map controller, to delete on a run and to add on
 * undo. That call's outcome is the command's result.
 */
#include "pages/command/command_delete_mind_map_background_board.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandDeleteMindMapBackgroundBoard::excuteAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.deleteBackgroundBoardAsync(board); });
}

QCoro::Task<bool> CommandDeleteMindMapBackgroundBoard::undoAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.addBackgroundBoardAsync(board); });
}
