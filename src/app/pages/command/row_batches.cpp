/*
 * Builds inserts and deletes for many rows and hands each set to the executor as one batch.
 */
#include "pages/command/row_batches.h"

#include "database/database_schema.h"
#include "pages/command/synced_row.h"

#include <algorithm>

// Rows read with SELECT * share their columns, so one statement text
// serves them all.
QCoro::Task<void> RowBatches::insertAllAsync(tk::SqlExecutor& executor, const QString& table, const tk::SqlRows& rows,
                                             QString conflict) {
  if (rows.empty()) co_return;
  // The columns come from the first row alone and the values are bound by position, so every row
  // must have the same columns in the same order.
  const QString sql = insertStatement(table, rows.front(), conflict).sql;
  std::vector<tk::SqlStatement> statements;
  statements.reserve(rows.size());
  for (const auto& row : rows) {
    tk::SqlArgs values;
    values.reserve(row.size());
    for (const auto& [key, value] : row.items()) values.push_back(value);
    statements.push_back({sql, std::move(values)});
  }
  co_await executor.batch(std::move(statements));
}

QCoro::Task<void> RowBatches::deleteAllByIdAsync(tk::SqlExecutor& executor, const QString& table,
                                                 const tk::SqlRows& rows) {
  // SQLite limits the bound parameters of one statement, so ids are split: 1200 rows give three
  // statements with 500, 500 and 200 ids.
  constexpr std::size_t kIdsPerStatement = 500;
  std::vector<tk::SqlStatement> statements;
  for (std::size_t start = 0; start < rows.size(); start += kIdsPerStatement) {
    tk::SqlArgs ids;
    for (std::size_t i = start; i < std::min(rows.size(), start + kIdsPerStatement); ++i) {
      ids.push_back(SyncedRow::textOf(rows[i], "id").toStdString());
    }
    const QString marks =
        QStringList(static_cast<qsizetype>(ids.size()), QStringLiteral("?")).join(QStringLiteral(", "));
    statements.push_back(
        {QStringLiteral("DELETE FROM %1 WHERE id IN (%2)").arg(DatabaseSchema::quoted(table), marks), std::move(ids)});
  }
  // No rows means no statements, and the executor is not called.
  if (!statements.empty()) co_await executor.batch(std::move(statements));
}
