#pragma once

#include "database/models/tape.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// New tapes of one scope.
class CommandAddTape : public CommandBase, public IUndoable {
 public:
  explicit CommandAddTape(std::vector<Tape> tapes) : tapes(std::move(tapes)) {}

  QCoro::Task<bool> excuteAsync() override;
  // Only complete when every tape was still there; those removed are put
  // back otherwise.
  QCoro::Task<bool> undoAsync() override;

  std::vector<Tape> tapes;
};
