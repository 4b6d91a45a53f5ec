/*
 * Writes the new sort index on a run and the recorded old one on undo. Both calls address the same
 * board object through the registered mind map.
 */
#include "pages/command/command_set_mind_map_background_board_sort_index.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandSetMindMapBackgroundBoardSortIndex::excuteAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setBackgroundBoardSortIndexAsync(board, sortIndex); });
}

QCoro::Task<bool> CommandSetMindMapBackgroundBoardSortIndex::undoAsync() {
  return onRegisteredMindMap([this](MindMapController& controller) {
    return controller.setBackgroundBoardSortIndexAsync(board, oldSortIndex);
  });
}
