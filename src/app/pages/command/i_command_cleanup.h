#pragma once

#include <QCoroTask>

// A command that keeps files or rows for undo and redo; cleanupAsync
// releases them once the command leaves the history. A later call finds
// nothing left and does nothing.
class ICommandCleanup {
 public:
  virtual ~ICommandCleanup() = default;

  virtual QCoro::Task<void> cleanupAsync() = 0;
};
