#pragma once

#include "database/models/draw_path.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QStringList>

// Deletes whatever strokes the store holds under the ids when it runs;
// ids it no longer holds are passed over.
class CommandDeleteDrawPath : public CommandBase, public IUndoable {
 public:
  CommandDeleteDrawPath(QString filePathName, QStringList pathIds)
      : filePathName(std::move(filePathName)), pathIds(std::move(pathIds)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  QStringList pathIds;
  // What the last run removed.
  DrawPathList pathsHasDeleted;
};
