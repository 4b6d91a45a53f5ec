/*
 * Declares an undoable change of one draw object's locked flag, addressed by document and id.
 */
#pragma once

#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// The locked flag of a picture; text boxes cannot be locked.
class CommandUpdateDrawObjectLocked : public CommandBase, public IUndoable {
 public:
  CommandUpdateDrawObjectLocked(QString filePathName, QString id, bool isLocked)
      : filePathName(std::move(filePathName)), id(std::move(id)), isLocked(isLocked) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  QString id;
  bool isLocked;
  // Overwritten with the stored flag at each run, before the new one is written.
  bool oldIsLocked = false;

 private:
  QCoro::Task<bool> _applyAsync(bool locked) const;
};
