/*
 * Records a board with its sort index before and after restacking.
 */
#pragma once

#include "database/models/mind_map_background_board.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <memory>

// Restacks a background board among the others.
class CommandSetMindMapBackgroundBoardSortIndex : public CommandBase, public IUndoable {
 public:
  // The caller supplies the old index, since nothing here reads it from the board; undo is only as
  // right as that value.
  CommandSetMindMapBackgroundBoardSortIndex(std::shared_ptr<MindMapBackgroundBoard> board, qint64 oldSortIndex,
                                            qint64 sortIndex)
      : board(std::move(board)), oldSortIndex(oldSortIndex), sortIndex(sortIndex) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindMapBackgroundBoard> board;
  qint64 oldSortIndex;
  qint64 sortIndex;
};
