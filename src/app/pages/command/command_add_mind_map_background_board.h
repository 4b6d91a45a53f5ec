#pragma once

#include "database/models/mind_map_background_board.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <memory>

// A new background board; the mirror image of its delete.
class CommandAddMindMapBackgroundBoard : public CommandBase, public IUndoable {
 public:
  CommandAddMindMapBackgroundBoard(std::shared_ptr<MindMapBackgroundBoard> board) : board(std::move(board)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindMapBackgroundBoard> board;
};
