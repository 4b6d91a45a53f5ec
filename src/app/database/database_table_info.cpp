/*
 * Reads an SQLite file's own catalogue and adds a column only where it is missing, so that a
 * repeated upgrade step does not run into a duplicate-column error. ensureColumnAsync uses the
 * list from columnsAsync for both of its checks.
 */
#include "database/database_table_info.h"

#include "database/database_schema.h"
#include "base/format_error.h"

QCoro::Task<bool> DatabaseTableInfo::tableExistsAsync(tk::SqlExecutor& txn, QString table) {
  const auto rows = co_await txn.query(
      QStringLiteral("SELECT 1 AS \"found\" FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" = ?"),
      {table.toStdString()});
  co_return !rows.empty();
}

QCoro::Task<QStringList> DatabaseTableInfo::columnsAsync(tk::SqlExecutor& txn, QString table) {
  const auto rows = co_await txn.query(QStringLiteral("PRAGMA table_info(%1)").arg(DatabaseSchema::quoted(table)));
  QStringList columns;
  for (const auto& row : rows) columns << tk::json::textAt(row, "name");
  co_return columns;
}

QCoro::Task<void> DatabaseTableInfo::ensureColumnAsync(tk::SqlExecutor& txn, QString table, QString column,
                                                       WhenTableMissing whenMissing) {
  const QStringList columns = co_await columnsAsync(txn, table);
  // A table has at least one column, so an empty list means that it is missing.
  if (columns.isEmpty()) {
    if (whenMissing == WhenTableMissing::skip) co_return;
    throw FormatError(QStringLiteral("数据库缺少表 %1，无法添加列 %2").arg(table, column));
  }
  if (columns.contains(column)) co_return;
  co_await txn.execute(DatabaseSchema::addColumnSql(table, column));
}
