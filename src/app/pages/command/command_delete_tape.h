#pragma once

#include "controllers/tape_controller.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// Deletes whatever tapes the store holds under the keys when it runs.
class CommandDeleteTape : public CommandBase, public IUndoable {
 public:
  explicit CommandDeleteTape(std::vector<TapeKey> tapeKeys) : tapeKeys(std::move(tapeKeys)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  // What the last run removed.
  std::vector<Tape> deletedTapes;
  std::vector<TapeKey> tapeKeys;
};
