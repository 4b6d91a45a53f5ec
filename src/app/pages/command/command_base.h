#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

// One edit of a study set's content. excuteAsync does it, and does it again
// after an undo, from what the command kept; it answers false when it
// failed, having put back what it changed before the failing step.
class CommandBase {
 public:
  virtual ~CommandBase() = default;

  virtual QCoro::Task<bool> excuteAsync() = 0;
  // How diagnostic lines name this command; empty for its type name.
  virtual QString diagnosticLabel() const { return {}; }
  // A page insert or delete, whose arrival on the undo stack is logged.
  virtual bool isPageEdit() const { return false; }
};

using CommandGroup = std::vector<std::shared_ptr<CommandBase>>;
