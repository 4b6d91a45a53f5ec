#pragma once

#include "database/models/draw_path.h"
#include "pages/command/command_base.h"
#include "pages/command/draw_path_history_snapshot.h"
#include "pages/command/i_command_cleanup.h"
#include "pages/command/i_undoable.h"

#include <optional>

// Stores new versions of existing strokes of one document. After the first
// run both versions live only in two snapshots on disk, which undo and redo
// read back and the cleanup deletes.
class CommandUpdateDrawPath : public CommandBase, public IUndoable, public ICommandCleanup {
 public:
  explicit CommandUpdateDrawPath(DrawPathList newPaths) : newPaths(std::move(newPaths)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;
  QCoro::Task<void> cleanupAsync() override;

  DrawPathList newPaths;
  std::optional<DrawPathHistorySnapshot> oldSnapshot;
  std::optional<DrawPathHistorySnapshot> newSnapshot;

 private:
  QCoro::Task<bool> _firstRunAsync();
  // The stored strokes with the ids of newPaths, in their order; none when
  // one of them is missing.
  QCoro::Task<std::optional<DrawPathList>> _storedVersionsAsync() const;
  QCoro::Task<void> _takeSnapshotsAsync(DrawPathList stored);
  static QCoro::Task<bool> _applyAsync(DrawPathList strokes);
  static QCoro::Task<bool> _applySnapshotAsync(std::optional<DrawPathHistorySnapshot> snapshot);
};
