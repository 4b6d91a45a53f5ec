#pragma once

#include "toolkit/sqlite/sqlite_worker.h"

#include <functional>
#include <memory>
#include <optional>

// Upgrades an old file through a copy of it: the copy beside the file
// ("note.db.v7.upgrading") is upgraded without a rollback journal and, once
// it is whole and on disk, renamed over the file, while the file as the
// older release left it stays as the backup ("note.db.v7.bak"). So the old
// content is written out once, where an upgrade in place writes it twice
// (a backup copy and the journal), and a file is at every moment either
// wholly old or wholly upgraded: an upgrade that fails or is cut off
// leaves the file as it was, and the next opening starts over.
class DatabaseUpgradeCopy {
 public:
  using Upgrade = std::function<QCoro::Task<void>(tk::SqliteWorker& copy)>;

  // Runs upgrade on a copy of the open original and puts the copy in its
  // place: gives the upgraded file, opened, with the original closed. Gives
  // nothing, with a log line and the original untouched and open, when no
  // copy can be made (a full disk, a read-only folder, a file in WAL mode);
  // the caller then upgrades in place. A failing upgrade deletes the copy
  // and reaches the caller.
  static QCoro::Task<std::optional<std::shared_ptr<tk::SqliteWorker>>> upgradeAsync(
      std::shared_ptr<tk::SqliteWorker> original, int oldVersion, Upgrade upgrade);
  // Whether `fileName` is one of the files an upgrade keeps or leaves beside
  // the database file `databaseFileName`: a backup, finished or not, or a
  // copy under upgrade.
  static bool isBackupFileName(const QString& fileName, const QString& databaseFileName);
};
