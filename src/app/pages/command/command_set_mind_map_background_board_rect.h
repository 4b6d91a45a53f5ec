/*
 * Pairs a board with the rectangles before and after a change.
 */
#pragma once

#include "database/models/mind_map_background_board.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QRectF>
#include <memory>

// Moves or resizes a background board (mind-map millimetres).
class CommandSetMindMapBackgroundBoardRect : public CommandBase, public IUndoable {
 public:
  // The old rectangle comes first; both have one type, so swapped arguments would compile and make
  // the run apply the old one.
  CommandSetMindMapBackgroundBoardRect(std::shared_ptr<MindMapBackgroundBoard> board, QRectF oldRect, QRectF newRect)
      : board(std::move(board)), oldRect(oldRect), newRect(newRect) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindMapBackgroundBoard> board;
  QRectF oldRect;
  QRectF newRect;
};
