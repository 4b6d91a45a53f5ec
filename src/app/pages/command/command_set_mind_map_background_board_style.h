#pragma once

#include "database/models/mind_map_background_board.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <memory>

// Recolours a background board. The controller drops the border colour
// with every fill change, so the undo leaves the board without one too.
class CommandSetMindMapBackgroundBoardStyle : public CommandBase, public IUndoable {
 public:
  CommandSetMindMapBackgroundBoardStyle(std::shared_ptr<MindMapBackgroundBoard> board, quint32 oldFillColor,
                                        quint32 fillColor)
      : board(std::move(board)), oldFillColor(oldFillColor), fillColor(fillColor) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindMapBackgroundBoard> board;
  quint32 oldFillColor;
  quint32 fillColor;
};
