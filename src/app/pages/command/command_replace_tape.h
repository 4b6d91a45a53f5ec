#pragma once

#include "database/models/tape.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// A partial erase of tapes: the erased tapes go and the remaining pieces
// come. The store does that in two writes, so the command puts back itself
// what the first write did when the second fails.
class CommandReplaceTape : public CommandBase, public IUndoable {
 public:
  CommandReplaceTape(QString filePathName, std::vector<Tape> deleteTapes, std::vector<Tape> addTapes)
      : filePathName(std::move(filePathName)), deleteTapes(std::move(deleteTapes)), addTapes(std::move(addTapes)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  // Only their document key and id are read.
  std::vector<Tape> deleteTapes;
  std::vector<Tape> addTapes;
  // Copies of the stored tapes the last run removed.
  std::vector<Tape> removedTapes;

 private:
  // Removes the tapes, then adds the others; false, with the removed ones
  // put back, unless both steps were complete.
  static QCoro::Task<bool> _swapAsync(std::vector<Tape> toRemove, std::vector<Tape> toAdd);
  void _refresh() const;
};
