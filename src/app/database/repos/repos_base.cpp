/*
 * Builds the SQL shared by the repositories, runs it on the caller's executor or a default one,
 * and queues journal reports. Column names come from JSON row maps and are checked against the
 * schema before they enter the text, while values are bound as arguments in the same key order.
 * Reports wait in afterCommit(), so a write that is rolled back is not announced. Reads let errors
 * through to the caller; the writes that return a bool catch them, log one line and return false.
 */
#include "database/repos/repos_base.h"

#include "database/database_schema.h"
#include "database/repos/sync_change_recorder.h"
#include "toolkit/async/error_router.h"
#include "base/state_error.h"

#include <QDebug>
#include <QHash>

namespace {

// Walks the map in the same order as insertSql() and updateByIdStatement(), which is what pairs
// each value with its placeholder.
tk::SqlArgs valuesOf(const tk::Json& rowMap) {
  tk::SqlArgs values;
  values.reserve(rowMap.size());
  for (const auto& [key, value] : rowMap.items()) values.push_back(value);
  return values;
}

// The row's values leave it; its keys stay.
tk::SqlArgs valuesTakenFrom(tk::Json& rowMap) {
  tk::SqlArgs values;
  values.reserve(rowMap.size());
  // Moving out of the elements leaves the keys in place, and insertStatements() still needs them
  // to compare this row with the next.
  for (auto& value : rowMap) values.push_back(std::move(value));
  return values;
}

// The keys id and name with the conflict word REPLACE give INSERT OR REPLACE INTO … ("id", "name")
// VALUES (?, ?). The conflict word enters the text unchecked and must be one that SQLite knows.
QString insertSql(const QString& table, const tk::Json& rowMap, const QString& conflict) {
  QStringList columns;
  QStringList marks;
  for (const auto& [key, value] : rowMap.items()) {
    columns << DatabaseSchema::checkedColumn(table, QString::fromStdString(key));
    marks << QStringLiteral("?");
  }
  const QString verb = conflict.isEmpty() ? QStringLiteral("INSERT") : QStringLiteral("INSERT OR ") + conflict;
  return QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
      .arg(verb, DatabaseSchema::quoted(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

bool sameColumns(const tk::Json& a, const tk::Json& b) {
  // Equal sizes also keep the second iterator within bounds in the loop below.
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i.key() != j.key()) return false;
  }
  return true;
}

// Expects one result per item in the same order. Throwing inside the transaction undoes the whole
// list, so one missing row cancels the other updates too.
void requireEveryRowChanged(const std::vector<tk::SqlResult>& results, const std::vector<ReposBase::ListItem>& items) {
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].changes == 0) throw StateError(QStringLiteral("没有 id 为 %1 的行").arg(items[i].id));
  }
}

}  // namespace

// An absent row, a missing column and a value that is not text all give an empty id instead of an
// exception.
QString ReposBase::studySetIdOfRow(const QString& table, const std::optional<tk::Json>& row) {
  const std::string column = studySetColumn(table).toStdString();
  if (!row || !row->contains(column) || !row->at(column).is_string()) return {};
  return tk::json::toText(row->at(column));
}

// Tables spell this column in two ways; the schema decides which one applies.
QString ReposBase::studySetColumn(const QString& table) {
  return DatabaseSchema::table(table).hasColumn(QStringLiteral("studysetId")) ? QStringLiteral("studysetId")
                                                                              : QStringLiteral("studySetId");
}

tk::SqlStatement ReposBase::insertStatement(const QString& table, const tk::Json& rowMap, const QString& conflict) {
  return {insertSql(table, rowMap, conflict), valuesOf(rowMap)};
}

// Takes the rows by value so that their values can be moved into the arguments instead of copied.
// For three rows with equal columns the text is built once and reused twice.
std::vector<tk::SqlStatement> ReposBase::insertStatements(const QString& table, std::vector<tk::Json> rows) {
  std::vector<tk::SqlStatement> statements;
  statements.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows of one record type have the same columns: one text serves them.
    QString sql = i > 0 && sameColumns(rows[i - 1], rows[i]) ? statements.back().sql : insertSql(table, rows[i], {});
    // The text is settled before the values are taken; the keys that remain serve the comparison
    // in the next round.
    statements.push_back({std::move(sql), valuesTakenFrom(rows[i])});
  }
  return statements;
}

// Sets every column of the map, so the map must not be empty. The id is bound last because its
// placeholder stands after the SET list.
tk::SqlStatement ReposBase::updateByIdStatement(const QString& table, const tk::Json& rowMap, const QString& id) {
  QStringList assignments;
  for (const auto& [key, value] : rowMap.items()) {
    assignments << DatabaseSchema::checkedColumn(table, QString::fromStdString(key)) + QStringLiteral(" = ?");
  }
  tk::SqlArgs args = valuesOf(rowMap);
  args.push_back(id.toStdString());
  return {QStringLiteral("UPDATE %1 SET %2 WHERE \"id\" = ?")
              .arg(DatabaseSchema::quoted(table), assignments.join(QStringLiteral(", "))),
          std::move(args)};
}

tk::SqlStatement ReposBase::deleteByIdStatement(const QString& table, const QString& id) {
  return {QStringLiteral("DELETE FROM %1 WHERE \"id\" = ?").arg(DatabaseSchema::quoted(table)), {id.toStdString()}};
}

void ReposBase::reportUpsert(tk::SqlExecutor& executor, QString objectType, QString id, tk::Json rowMap,
                             QString studySetId) {
  // An empty type marks a table that is not synced; the write itself has gone ahead regardless.
  if (objectType.isEmpty()) return;
  // Runs once: the row map goes on to the journal instead of being copied.
  executor.afterCommit([=, rowMap = std::move(rowMap)]() mutable {
    SyncChangeRecorder::recordUpsertAsync(id, objectType, std::move(rowMap), studySetId);
  });
}

void ReposBase::reportDelete(tk::SqlExecutor& executor, QString objectType, QString id, QString studySetId) {
  if (objectType.isEmpty()) return;
  // Captures copies, since the callback may run after this function and its caller have returned.
  executor.afterCommit([=] { SyncChangeRecorder::recordDeleteAsync(id, objectType, studySetId); });
}

void ReposBase::logFailure(const QString& failureText, const std::exception_ptr& error) {
  qWarning().noquote() << failureText + tk::ErrorRouter::describe(error);
}

// Without a target the transaction runs on the repository's own database, otherwise on the given
// executor, so the work joins what its caller is doing there.
QCoro::Task<void> ReposBase::inTransaction(tk::SqlExecutor* target,
                                           std::function<QCoro::Task<void>(tk::SqlExecutor&)> body) {
  if (!target) {
    auto database = co_await getDatabase();
    co_await database->atomically(std::move(body));
    co_return;
  }
  co_await target->atomically(std::move(body));
}

QCoro::Task<std::optional<tk::Json>> ReposBase::readRowByIdAsync(QString table, QString id, tk::SqlExecutor* target) {
  auto rows = co_await readRowsAsync(table, QStringLiteral("\"id\" = ?"), {id.toStdString()}, {}, target);
  if (rows.empty()) co_return std::nullopt;
  co_return std::move(rows.front());
}

// Returns the rows in the order of the ids, not of the table. An unknown id is left out and a
// repeated one yields its row again: for b, a, x, b with only a and b stored the result is b, a,
// b. Callers must therefore match by id, not by position.
QCoro::Task<tk::SqlRows> ReposBase::readRowsByIdsAsync(QString table, QStringList ids, tk::SqlExecutor* target) {
  QHash<QString, tk::SqlRow> rowOfId;
  // Splitting the list keeps the number of parameters per query bounded; mid() shortens the last
  // run by itself. An empty list runs no query.
  for (qsizetype start = 0; start < ids.size(); start += idsPerQuery) {
    const QStringList run = ids.mid(start, idsPerQuery);
    tk::SqlArgs args;
    args.reserve(std::size_t(run.size()));
    for (const QString& id : run) args.push_back(id.toStdString());
    tk::SqlRows rows = co_await readRowsAsync(table, QStringLiteral("\"id\" IN (%1)").arg(placeholders(run.size())),
                                              std::move(args), {}, target);
    for (auto& row : rows) {
      // The id is read before the row is moved into the hash.
      const QString id = tk::json::textAt(row, "id");
      rowOfId.insert(id, std::move(row));
    }
  }
  tk::SqlRows ordered;
  ordered.reserve(std::size_t(ids.size()));
  for (const QString& id : ids) {
    // Copied rather than moved, because the same id may come up again.
    if (const auto row = rowOfId.constFind(id); row != rowOfId.constEnd()) ordered.push_back(*row);
  }
  co_return ordered;
}

QString ReposBase::placeholders(qsizetype count) {
  QStringList marks;
  for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(u',');
}

// Condition and order are inserted as written, so values belong in the arguments behind question
// marks. With an empty order the condition ends the text, which lets callers append LIMIT to it.
QString ReposBase::selectStatement(const QString& table, const QString& where, const QString& orderBy) {
  QString sql = QStringLiteral("SELECT * FROM %1").arg(DatabaseSchema::quoted(table));
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
  return sql;
}

QCoro::Task<tk::SqlRows> ReposBase::readRowsAsync(QString table, QString where, tk::SqlArgs args, QString orderBy,
                                                  tk::SqlExecutor* target) {
  // Lives in the coroutine frame, so the lambda below may refer to it until the query has
  // finished.
  const QString sql = selectStatement(table, where, orderBy);
  co_return co_await onExecutor(target, [&](tk::SqlExecutor& executor) { return executor.query(sql, args); });
}

QCoro::Task<bool> ReposBase::insertRowAsync(QString table, QString objectType, tk::Json rowMap, QString id,
                                            QString studySetId, QString failureText, tk::SqlExecutor* target,
                                            QString conflict) {
  try {
    co_await onExecutor(target, [&](tk::SqlExecutor& executor) -> QCoro::Task<void> {
      // The statement has its own copies of the values, which leaves the row map free to be moved
      // into the report afterwards.
      auto statement = insertStatement(table, rowMap, conflict);
      co_await executor.execute(statement.sql, statement.args);
      reportUpsert(executor, objectType, id, std::move(rowMap), studySetId);
    });
    co_return true;
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> ReposBase::updateRowAsync(QString table, QString objectType, tk::Json rowMap, QString id,
                                            QString studySetId, QString failureText, tk::SqlExecutor* target) {
  try {
    co_return co_await onExecutor(target, [&](tk::SqlExecutor& executor) -> QCoro::Task<bool> {
      auto statement = updateByIdStatement(table, rowMap, id);
      const auto result = co_await executor.execute(statement.sql, statement.args);
      // No row with this id: false without a report or a log line, so the journal never hears of a
      // record that is not stored.
      if (result.changes == 0) co_return false;
      reportUpsert(executor, objectType, id, std::move(rowMap), studySetId);
      co_return true;
    });
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}

// Writes some columns but reports the whole row, since a journal entry holds the complete record.
QCoro::Task<bool> ReposBase::updateColumnsByIdAsync(QString table, QString objectType, QString id, tk::Json columns,
                                                    QString failureText, tk::SqlExecutor* target) {
  try {
    co_return co_await onExecutor(target, [&](tk::SqlExecutor& executor) -> QCoro::Task<bool> {
      const auto statement = updateByIdStatement(table, columns, id);
      const auto result = co_await executor.execute(statement.sql, statement.args);
      if (result.changes == 0) co_return false;
      // Read back after the update and on the same executor, so the report contains the new
      // values.
      if (auto row = co_await readRowByIdAsync(table, id, &executor)) {
        // Must be taken before the row is moved into the report.
        const QString studySetId = studySetIdOfRow(table, row);
        reportUpsert(executor, objectType, id, std::move(*row), studySetId);
      }
      co_return true;
    });
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}

// Updates whatever rows match the condition and reports nothing; a caller whose table is synced
// has to record the change itself.
QCoro::Task<bool> ReposBase::updateColumnsAsync(QString table, tk::Json columns, QString where, tk::SqlArgs whereArgs,
                                                QString failureText, tk::SqlExecutor* target) {
  try {
    QStringList assignments;
    tk::SqlArgs args;
    for (const auto& [key, value] : columns.items()) {
      assignments << DatabaseSchema::checkedColumn(table, QString::fromStdString(key)) + QStringLiteral(" = ?");
      args.push_back(value);
    }
    // The condition's values come after the assigned ones, as WHERE follows SET in the text.
    args.insert(args.end(), whereArgs.begin(), whereArgs.end());
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(DatabaseSchema::quoted(table), assignments.join(QStringLiteral(", ")), where);
    const auto result =
        co_await onExecutor(target, [&](tk::SqlExecutor& executor) { return executor.execute(sql, args); });
    // False can mean that no row matched as well as that the statement failed; only the failure
    // leaves a log line.
    co_return result.changes > 0;
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> ReposBase::deleteRowAsync(QString table, QString objectType, QString id, QString failureText,
                                            tk::SqlExecutor* target) {
  try {
    co_return co_await onExecutor(target, [&](tk::SqlExecutor& executor) -> QCoro::Task<bool> {
      // Read before the deletion, because the report needs the study set id and the row is gone
      // afterwards.
      const auto row = co_await readRowByIdAsync(table, id, &executor);
      auto statement = deleteByIdStatement(table, id);
      const auto result = co_await executor.execute(statement.sql, statement.args);
      if (result.changes == 0) co_return false;
      reportDelete(executor, objectType, id, studySetIdOfRow(table, row));
      co_return true;
    });
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}

// Returns true only when at least one row went, and leaves the journal untouched.
QCoro::Task<bool> ReposBase::deleteRowsAsync(QString table, QString where, tk::SqlArgs whereArgs, QString failureText,
                                             tk::SqlExecutor* target) {
  try {
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(DatabaseSchema::quoted(table), where);
    const auto result =
        co_await onExecutor(target, [&](tk::SqlExecutor& executor) { return executor.execute(sql, whereArgs); });
    co_return result.changes > 0;
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}

// Deletes by a condition and reports each row by its id. Unlike deleteRowsAsync(), it also returns
// true when nothing matched.
QCoro::Task<bool> ReposBase::deleteReportedRowsAsync(QString table, QString objectType, QString where,
                                                     tk::SqlArgs whereArgs, QString failureText, tk::SqlExecutor* target) {
  try {
    const QString quotedTable = DatabaseSchema::quoted(table);
    const QString select = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(quotedTable, where);
    const QString remove = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedTable, where);
    co_await onExecutor(target, [&](tk::SqlExecutor& executor) -> QCoro::Task<void> {
      // The same condition and arguments select first and delete second; the selected rows are the
      // only source for the reports.
      const auto rows = co_await executor.query(select, whereArgs);
      co_await executor.execute(remove, whereArgs);
      for (const auto& row : rows) {
        reportDelete(executor, objectType, tk::json::textForm(row.at("id")), studySetIdOfRow(table, row));
      }
    });
    co_return true;
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}

// Narrows the items to those that have a row and takes their study set from it, not from the
// caller. The row map stays empty, as a deletion report does not use it.
QCoro::Task<std::vector<ReposBase::ListItem>> ReposBase::storedItemsAsync(QString table,
                                                                         const std::vector<ListItem>& items,
                                                                         tk::SqlExecutor& executor) {
  QStringList ids;
  ids.reserve(qsizetype(items.size()));
  for (const auto& item : items) ids << item.id;
  std::vector<ListItem> stored;
  for (auto& row : co_await readRowsByIdsAsync(table, std::move(ids), &executor)) {
    // Taken first, since the next line moves the row away.
    QString id = tk::json::textAt(row, "id");
    stored.push_back({std::move(id), studySetIdOfRow(table, std::move(row)), {}});
  }
  co_return stored;
}

// Writes a whole list in one transaction: any exception, including the one for an update without a
// row, leaves none of it stored or reported. A removal tolerates ids that have no row.
QCoro::Task<bool> ReposBase::writeListAsync(QString table, QString objectType, ListWrite kind,
                                            std::vector<ListItem> items, QString failureText, tk::SqlExecutor* target) {
  try {
    co_await inTransaction(target, [&](tk::SqlExecutor& executor) -> QCoro::Task<void> {
      std::vector<tk::SqlStatement> statements;
      // Looked up before the batch runs, while the rows to be removed can still be read.
      const std::vector<ListItem> existing =
          kind == ListWrite::remove ? co_await storedItemsAsync(table, items, executor) : std::vector<ListItem>{};
      for (auto& item : items) {
        switch (kind) {
          case ListWrite::insert:
            statements.push_back(insertStatement(table, item.rowMap));
            break;
          case ListWrite::update:
            statements.push_back(updateByIdStatement(table, item.rowMap, item.id));
            break;
          case ListWrite::remove:
            statements.push_back(deleteByIdStatement(table, item.id));
            break;
        }
      }
      // One statement per item in item order, which lets requireEveryRowChanged() name the id that
      // failed.
      const auto results = co_await executor.batch(std::move(statements));
      if (kind == ListWrite::update) requireEveryRowChanged(results, items);
      if (kind == ListWrite::remove) {
        // Goes through the rows found beforehand, so an id that was not stored is not reported as
        // deleted.
        for (const auto& item : existing) reportDelete(executor, objectType, item.id, item.studySetId);
      } else {
        for (const auto& item : items) reportUpsert(executor, objectType, item.id, item.rowMap, item.studySetId);
      }
    });
    co_return true;
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}

// Deletes without reporting and returns true even when the study set had no rows; false means the
// statement failed.
QCoro::Task<bool> ReposBase::deleteByStudySetRowsAsync(QString table, QString studySetId, QString failureText,
                                                       tk::SqlExecutor* target) {
  try {
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                            .arg(DatabaseSchema::quoted(table), DatabaseSchema::quoted(studySetColumn(table)));
    co_await onExecutor(target, [&](tk::SqlExecutor& executor) { return executor.execute(sql, {studySetId.toStdString()}); });
    co_return true;
  } catch (...) {
    logFailure(failureText, std::current_exception());
    co_return false;
  }
}
