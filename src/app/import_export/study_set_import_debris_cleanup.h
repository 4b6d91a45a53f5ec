#pragma once

#include <QCoroTask>

// What package imports that were killed left behind, settled at start-up.
// An import whose rows committed before its staged files moved into place
// has that move finished, old folder and all; work folders, staging folders
// that no row names and lock files are removed. Anything a running import
// holds by its lock stays, however old.
class StudySetImportDebrisCleanup {
 public:
  // Awaited before anything reads the study sets' folders or rewrites their
  // rows: renames and row updates only. Never raises; a move that fails is
  // tried again at the next start.
  static QCoro::Task<void> finishInterruptedImportsAsync();
  // Started after the first frame, after the above: the deletions, which
  // can take a while. Never raises.
  static QCoro::Task<void> removeLeftoversAsync();
};
