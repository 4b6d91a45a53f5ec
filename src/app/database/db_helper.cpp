/*
 * Opens the database once, brings its schema up to date and shares the connection with all
 * callers. database() returns the kept connection or joins the opening under way; _initDatabase
 * opens the file, has _prepareSchemaAsync create or upgrade the schema, and only then stores the
 * connection. The members _database, _opening and _closedForExit change between suspensions, so
 * the methods copy or move what they need before they wait.
 */
#include "database/db_helper.h"

#include "database/database_creation_steps.h"
#include "database/database_schema.h"
#include "database/database_upgrade.h"
#include "database/database_upgrade_copy.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "base/app_paths.h"

#include <QDebug>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// Only reads get slower without them: a file that cannot take them (read
// only, full disk) still opens.
QCoro::Task<void> ensureLookupIndexesAsync(tk::SqliteWorker& database) {
  // awaitOutcome turns an exception into a value, so a failure ends in the log line and not in the
  // opening.
  const auto created = co_await tk::awaitOutcome(DatabaseUpgrade::ensureLookupIndexesAsync(database));
  if (!created) qWarning().noquote() << QStringLiteral("数据库索引创建失败: ") + tk::ErrorRouter::describe(created.error());
}

// A local static is built on first use, so the hook can be installed even during static
// initialization.
DBHelper::FreshInstallReset& freshInstallReset() {
  static DBHelper::FreshInstallReset reset;
  return reset;
}

}  // namespace

void DBHelper::setFreshInstallReset(FreshInstallReset reset) { freshInstallReset() = std::move(reset); }

DBHelper& DBHelper::instance() {
  static DBHelper _instance;
  return _instance;
}

QCoro::Task<std::shared_ptr<tk::SqliteWorker>> DBHelper::database() {
  // A copy: QCoro's return_value moves from any non-const lvalue it is given,
  // which would empty the slot.
  if (_database) co_return std::shared_ptr(_database);
  if (_closedForExit) {
    qWarning().noquote() << QStringLiteral("数据库已在退出时关闭，不再打开");
    throw tk::SqliteError(SQLITE_MISUSE, "the database was closed for the exit");
  }
  if (!_opening) {
    _opening.emplace(_initDatabase());
    ++_openingRun;
  }
  // A copy, because another waiter may reset _opening while this one is still suspended on it.
  const auto opening = *_opening;
  const quint64 run = _openingRun;
  // Clears the slot only for the opening this call waited on. If run 1 fails and its first waiter
  // has already started run 2, the second waiter of run 1 finds 1 != 2 and leaves the new opening
  // alone.
  const auto forget = [this, run] {
    if (run == _openingRun) _opening.reset();
  };
  try {
    auto database = co_await opening;
    forget();
    co_return database;
  } catch (...) {
    forget();
    throw;
  }
}

QCoro::Task<void> DBHelper::close() {
  co_await _closeAsync();
  // Cleared only after the close has ended, which also lifts an earlier closeForExit().
  _closedForExit = false;
}

QCoro::Task<void> DBHelper::closeForExit() {
  // Set before the wait, so that a call arriving during the close cannot start a new opening.
  _closedForExit = true;
  co_await _closeAsync();
}

QCoro::Task<void> DBHelper::_closeAsync() {
  // An opening under way would hand its connection over once it ends,
  // after this close: it is closed with the rest. Its failure is its
  // callers' to see.
  if (_opening) {
    const auto opening = *_opening;
    co_await tk::awaitOutcome(opening);
  }
  // Emptying the slot before the wait keeps later callers from getting a connection that is being
  // closed, and a second close finds nothing to do.
  auto database = std::move(_database);
  if (!database || !database->isOpen()) co_return;
  co_await database->closeAsync();
  qInfo().noquote() << "数据库已关闭";
}

QCoro::Task<std::shared_ptr<tk::SqliteWorker>> DBHelper::_initDatabase() {
  const QString path = co_await AppPaths::databaseFileAsync();
  // Read before the opening, which may create the file. It serves the log only; the schema version
  // decides what counts as fresh.
  const bool fileExisted = QFileInfo::exists(path);
  qInfo().noquote() << QStringLiteral("数据库打开准备：path=%1, isFresh=%2, targetVersion=%3")
                           .arg(path, fileExisted ? QStringLiteral("false") : QStringLiteral("true"))
                           .arg(DatabaseSchema::version);
  auto database = co_await tk::SqliteWorker::openAsync(path);
  const auto prepared = co_await tk::awaitOutcome(_prepareSchemaAsync(database));
  // The outcome is checked here because C++ does not allow co_await inside a catch block, and the
  // close has to be awaited before the error goes on.
  if (!prepared) {
    co_await database->closeAsync();
    prepared.rethrowIfFailed();
  }
  const int oldVersion = prepared.value();
  // An empty schema counts as fresh even when the file was left behind by an
  // opening that failed: that installation never got its fresh start.
  if (oldVersion == 0 && freshInstallReset()) co_await freshInstallReset()();
  // Stored last, so nobody gets the database before the fresh-install hook is done. The hook must
  // not await database(), as it would wait for the very opening that waits for it.
  _database = database;
  co_return database;
}

QCoro::Task<int> DBHelper::_prepareSchemaAsync(std::shared_ptr<tk::SqliteWorker>& database) {
  const auto rows = co_await database->query(QStringLiteral("PRAGMA user_version"));
  const int oldVersion = rows.at(0).at("user_version").get<int>();
  // Checked before anything is written, so a file from a newer release is refused unchanged.
  if (oldVersion > DatabaseSchema::version) {
    throw std::runtime_error(QStringLiteral("数据库版本 %1 高于本程序支持的版本 %2，请升级应用")
                                 .arg(oldVersion)
                                 .arg(DatabaseSchema::version)
                                 .toStdString());
  }
  if (oldVersion == DatabaseSchema::version) {
    co_await ensureLookupIndexesAsync(*database);
    co_return oldVersion;
  }
  const auto prepare = [oldVersion](tk::SqliteWorker& target) -> QCoro::Task<void> {
    co_await target.transaction(
        [oldVersion](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
          if (oldVersion == 0) {
            co_await _onCreate(txn);
          } else {
            co_await _onUpgrade(txn, oldVersion);
          }
          co_await txn.execute(QStringLiteral("PRAGMA user_version = %1").arg(DatabaseSchema::version));
        },
        tk::SqlTransactionMode::exclusive);
  };
  if (oldVersion > 0) {
    // An empty result means that no copy could be made, and the upgrade then runs in place below.
    // A failure of the upgrade itself is thrown past this point and is not retried in place.
    if (auto upgraded = co_await DatabaseUpgradeCopy::upgradeAsync(database, oldVersion, prepare)) {
      database = std::move(*upgraded);
      co_return oldVersion;
    }
  }
  co_await prepare(*database);
  co_return oldVersion;
}

QCoro::Task<void> DBHelper::_onCreate(tk::SqlTransaction& txn) { co_await DatabaseCreationSteps::createAllAsync(txn); }

QCoro::Task<void> DBHelper::_onUpgrade(tk::SqlTransaction& txn, int oldVersion) {
  co_await DatabaseUpgrade::upgradeAsync(txn, oldVersion);
}
