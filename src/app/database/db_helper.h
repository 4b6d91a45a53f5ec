#pragma once

#include "toolkit/async/shared_task.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <functional>
#include <memory>
#include <optional>

// The one owner of note.db in this process: opens it on first use, creating
// or upgrading the schema, and keeps the connection until close().
class DBHelper {
 public:
  static DBHelper& instance();

  // The open database; the first call opens it, and calls made meanwhile
  // share that opening. A failed opening reaches every caller and the next
  // call tries again.
  QCoro::Task<std::shared_ptr<tk::SqliteWorker>> database();
  // Closes the connection, once an opening under way has ended; the next
  // call of database() opens the file again.
  QCoro::Task<void> close();
  // The close of the exit: work still in flight afterwards fails with an
  // error instead of opening the file again, until the next close().
  QCoro::Task<void> closeForExit();

  // What a new installation starts with besides its schema: it runs when
  // the opening finds the schema empty, before anyone gets the database.
  // The settings store, which a new installation empties, installs it.
  using FreshInstallReset = std::function<QCoro::Task<void>()>;
  static void setFreshInstallReset(FreshInstallReset reset);

 private:
  DBHelper() = default;

  QCoro::Task<std::shared_ptr<tk::SqliteWorker>> _initDatabase();
  // Creates or upgrades the schema; gives the version the file had. An
  // upgrade may put another file in place, which database then holds.
  static QCoro::Task<int> _prepareSchemaAsync(std::shared_ptr<tk::SqliteWorker>& database);
  static QCoro::Task<void> _onCreate(tk::SqlTransaction& txn);
  static QCoro::Task<void> _onUpgrade(tk::SqlTransaction& txn, int oldVersion);

  QCoro::Task<void> _closeAsync();

  std::shared_ptr<tk::SqliteWorker> _database;
  bool _closedForExit = false;
  std::optional<tk::SharedTask<std::shared_ptr<tk::SqliteWorker>>> _opening;
  quint64 _openingRun = 0;
};
