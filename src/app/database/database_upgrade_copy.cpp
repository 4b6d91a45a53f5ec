#include "database/database_upgrade_copy.h"

#include "toolkit/async/outcome.h"
#include "toolkit/async/take_result.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>

namespace {

const QString kUnfinishedSuffix = QStringLiteral(".tmp");
const QString kUpgradingSuffix = QStringLiteral(".upgrading");

QString backupPath(const QString& database, int oldVersion) {
  return QStringLiteral("%1.v%2.bak").arg(database).arg(oldVersion);
}

QString copyPath(const QString& database, int oldVersion) {
  return QStringLiteral("%1.v%2").arg(database).arg(oldVersion) + kUpgradingSuffix;
}

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

void warnNoBackup(const QString& path, const QString& error) {
  qWarning().noquote() << QStringLiteral("数据库升级前备份失败，继续升级：path=%1, error=%2").arg(path, error);
}

// In WAL mode the last commits may still lie in the -wal file beside it.
QCoro::Task<bool> isWholeInItsFile(tk::SqliteWorker& database) {
  const auto rows = co_await database.query(QStringLiteral("PRAGMA journal_mode"));
  co_return !rows.empty() && rows.front().value("journal_mode", "") != "wal";
}

// Copies the file while its read lock keeps other connections from writing
// it; the kernel copies it, away from the event loop.
QCoro::Task<bool> copyWholeFileAsync(tk::SqliteWorker& original, QString to) {
  if (!co_await isWholeInItsFile(original)) co_return false;
  bool copied = false;
  co_await original.transaction(
      [&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
        co_await txn.query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        copied = co_await tk::takeResult(QtConcurrent::run([from = original.path(), to] {
          QFile::remove(to);
          return QFile::copy(from, to);
        }));
      },
      tk::SqlTransactionMode::deferred);
  co_return copied;
}

// The original, as the older release left it, stays under the backup's
// name: a second name for the same file, so nothing is copied. Where the
// file system has no such names, it is copied. The name always holds a
// whole backup, as the backup takes it in one rename.
QCoro::Task<bool> keepAsBackupAsync(QString database, QString backup) {
  const QString unfinished = backup + kUnfinishedSuffix;
  QFile::remove(unfinished);
  std::error_code error;
  std::filesystem::create_hard_link(fsPath(database), fsPath(unfinished), error);
  if (error && !QFileInfo::exists(unfinished)) {
    const bool copied = co_await tk::takeResult(
        QtConcurrent::run([database, unfinished] { return QFile::copy(database, unfinished); }));
    if (copied) error.clear();
  }
  if (!error) std::filesystem::rename(fsPath(unfinished), fsPath(backup), error);
  if (error) {
    QFile::remove(unfinished);
    warnNoBackup(backup, QString::fromStdString(error.message()));
    co_return false;
  }
  co_return true;
}

// One full copy of the notes is enough to recover from; older ones would
// only pile up.
void deleteOtherBackups(const QString& kept, const QString& databaseFileName) {
  const QFileInfo keptFile(kept);
  const QDir directory = keptFile.dir();
  for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (name != keptFile.fileName() && DatabaseUpgradeCopy::isBackupFileName(name, databaseFileName)) {
      QFile::remove(directory.filePath(name));
    }
  }
}

// A failed copy is logged and leaves nothing behind.
QCoro::Task<bool> copyForUpgradeAsync(tk::SqliteWorker& original, QString copy) {
  const auto copied = co_await tk::awaitOutcome(copyWholeFileAsync(original, copy));
  if (copied && copied.value()) co_return true;
  QFile::remove(copy);
  QString reason = QStringLiteral("the file cannot be copied whole");
  try {
    copied.rethrowIfFailed();
  } catch (const std::exception& failure) {
    reason = QString::fromUtf8(failure.what());
  } catch (...) {
  }
  warnNoBackup(copy, reason);
  co_return false;
}

// The copy is thrown away when anything fails, so it needs no journal; its
// commit still syncs it to disk.
QCoro::Task<void> upgradeWithoutJournalAsync(tk::SqliteWorker& copy, DatabaseUpgradeCopy::Upgrade upgrade) {
  co_await copy.query(QStringLiteral("PRAGMA journal_mode = OFF"));
  co_await upgrade(copy);
}

QCoro::Task<void> upgradeCopyAsync(QString copy, DatabaseUpgradeCopy::Upgrade upgrade) {
  auto database = co_await tk::SqliteWorker::openAsync(copy);
  const auto upgraded = co_await tk::awaitOutcome(upgradeWithoutJournalAsync(*database, std::move(upgrade)));
  co_await database->closeAsync();
  if (!upgraded) QFile::remove(copy);
  upgraded.rethrowIfFailed();
}

}  // namespace

QCoro::Task<std::optional<std::shared_ptr<tk::SqliteWorker>>> DatabaseUpgradeCopy::upgradeAsync(
    std::shared_ptr<tk::SqliteWorker> original, int oldVersion, Upgrade upgrade) {
  const QString path = original->path();
  const QString copy = copyPath(path, oldVersion);
  if (!co_await copyForUpgradeAsync(*original, copy)) co_return std::nullopt;
  co_await upgradeCopyAsync(copy, std::move(upgrade));
  co_await original->closeAsync();
  const QString backup = backupPath(path, oldVersion);
  const bool backedUp = co_await keepAsBackupAsync(path, backup);
  // Renaming over the file is atomic: the name always holds a whole file,
  // the old one or the upgraded one.
  std::error_code error;
  std::filesystem::rename(fsPath(copy), fsPath(path), error);
  if (error) {
    QFile::remove(copy);
    throw std::filesystem::filesystem_error("cannot put the upgraded database in place", fsPath(path), error);
  }
  if (backedUp) {
    deleteOtherBackups(backup, QFileInfo(path).fileName());
    qInfo().noquote() << QStringLiteral("数据库升级前已备份：") + backup;
  }
  co_return co_await tk::SqliteWorker::openAsync(path);
}

bool DatabaseUpgradeCopy::isBackupFileName(const QString& fileName, const QString& databaseFileName) {
  const QRegularExpression backup(QRegularExpression::anchoredPattern(
      QRegularExpression::escape(databaseFileName) + QStringLiteral(R"(\.v\d+)") +
      QStringLiteral("(\\.bak(%1)?|%2)")
          .arg(QRegularExpression::escape(kUnfinishedSuffix), QRegularExpression::escape(kUpgradingSuffix))));
  return backup.match(fileName).hasMatch();
}
