#pragma once

#include <QCoroTask>

// A command that can reverse its last successful run.
class IUndoable {
 public:
  virtual ~IUndoable() = default;

  virtual QCoro::Task<bool> undoAsync() = 0;
};
