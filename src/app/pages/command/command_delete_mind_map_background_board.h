/*
 * Shares ownership of the board, so the object stays alive after leaving the mind map and undo can
 * hand back the very same one, not a copy.
 */
#pragma once

#include "database/models/mind_map_background_board.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <memory>

// Removes a background board; undo adds the same object back.
class CommandDeleteMindMapBackgroundBoard : public CommandBase, public IUndoable {
 public:
  CommandDeleteMindMapBackgroundBoard(std::shared_ptr<MindMapBackgroundBoard> board) : board(std::move(board)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindMapBackgroundBoard> board;
};
