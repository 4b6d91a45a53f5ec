#pragma once

#include "database/models/draw_path.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// A partial erase of one document: the erased strokes go and the pieces
// that remain come, in one write of the stroke store.
class CommandReplaceDrawPath : public CommandBase, public IUndoable {
 public:
  CommandReplaceDrawPath(QString filePathName, DrawPathList addPaths, DrawPathList deletePaths)
      : filePathName(std::move(filePathName)), addPaths(std::move(addPaths)), deletePaths(std::move(deletePaths)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  DrawPathList addPaths;
  // Only their document key and id are read.
  DrawPathList deletePaths;
  // Visible copies of the stored strokes the last run removed.
  DrawPathList removedPaths;

 private:
  QCoro::Task<bool> _replaceAsync(DrawPathList added, DrawPathList removed);
};
