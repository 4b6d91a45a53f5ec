/*
 * Declares an undoable change of a document's two expansion values, which are written as a pair in
 * both directions.
 */
#pragma once

#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// The left and right page expansion of a document.
class CommandUpdateKuotu : public CommandBase, public IUndoable {
 public:
  CommandUpdateKuotu(QString filePathName, qint64 kuotuLeft, qint64 kuotuRight)
      : filePathName(std::move(filePathName)), kuotuLeft(kuotuLeft), kuotuRight(kuotuRight) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  qint64 kuotuLeft;
  qint64 kuotuRight;
  // This and oldKuotuRight are read from the listed document at each run, before the new pair is
  // written.
  qint64 oldKuotuLeft = 0;
  qint64 oldKuotuRight = 0;

 private:
  QCoro::Task<bool> _applyAsync(qint64 left, qint64 right) const;
};
