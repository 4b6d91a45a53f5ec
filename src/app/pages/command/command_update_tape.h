#pragma once

#include "database/models/tape.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// Stores new values of existing tapes in one transaction.
class CommandUpdateTape : public CommandBase, public IUndoable {
 public:
  explicit CommandUpdateTape(std::vector<Tape> newTapes) : newTapes(std::move(newTapes)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::vector<Tape> newTapes;
  // The stored tapes before the last run, in the order of newTapes.
  std::vector<Tape> oldTapes;

 private:
  static QCoro::Task<bool> _writeAsync(std::vector<Tape> tapes);
};
