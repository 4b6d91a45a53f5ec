#pragma once

#include "database/models/draw_path.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// New strokes of one scope; the stroke store keeps visible copies.
class CommandAddDrawPath : public CommandBase, public IUndoable {
 public:
  explicit CommandAddDrawPath(DrawPathList paths) : paths(std::move(paths)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  DrawPathList paths;
};
