#pragma once

#include "database/models/draw_path.h"
#include "pages/command/command_base.h"
#include "pages/command/draw_path_history_snapshot.h"
#include "pages/command/i_command_cleanup.h"
#include "pages/command/i_undoable.h"
#include "toolkit/async/shared_task.h"

#include <memory>
#include <optional>

// Stores new versions of existing strokes of one document. The first run
// ends once the rows are written; both versions then go to two snapshots on
// disk in the background, so that a large transform costs no memory in the
// history and its end waits for the rows only. Undo, redo and the cleanup
// wait for that write; a version whose snapshot could not be written stays
// in memory, so undo still works.
class CommandUpdateDrawPath : public CommandBase, public IUndoable, public ICommandCleanup {
 public:
  explicit CommandUpdateDrawPath(DrawPathList newPaths) : newPaths(std::move(newPaths)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;
  QCoro::Task<void> cleanupAsync() override;

  DrawPathList newPaths;

 private:
  // One version of the strokes: its snapshot once written, else the
  // strokes themselves.
  struct KeptVersion {
    std::optional<DrawPathHistorySnapshot> snapshot;
    DrawPathList strokes;
  };
  struct KeptVersions {
    KeptVersion before;
    KeptVersion after;
  };

  QCoro::Task<bool> _firstRunAsync();
  // The stored strokes with the ids of newPaths, in their order; none when
  // one of them is missing.
  QCoro::Task<std::optional<DrawPathList>> _storedVersionsAsync() const;
  void _keepVersions(DrawPathList before, DrawPathList after);
  // Both versions once their snapshot writes ended; none after the cleanup.
  QCoro::Task<std::shared_ptr<KeptVersions>> _keptVersionsAsync() const;
  static QCoro::Task<void> _writeSnapshotsAsync(std::shared_ptr<KeptVersions> kept);
  static QCoro::Task<void> _adoptSnapshotAsync(KeptVersion& version, QCoro::Task<DrawPathHistorySnapshot> write);
  static QCoro::Task<bool> _applyAsync(DrawPathList strokes);
  static QCoro::Task<bool> _applyVersionAsync(std::shared_ptr<KeptVersions> kept, KeptVersion KeptVersions::*version);

  std::shared_ptr<KeptVersions> _kept;
  std::optional<tk::SharedTask<void>> _keeping;
};
