/*
 * Splits a long value list into runs, sends one SELECT per run and appends the rows in the order
 * of the runs.
 */
#include "pages/command/rows_with_values_in.h"

#include "database/database_schema.h"

namespace {

// Bound values per statement, well below SQLite's limit.
constexpr qsizetype kValuesPerQuery = 500;

}  // namespace

QCoro::Task<tk::SqlRows> rowsWithValuesIn(tk::SqlExecutor& executor, QString table, QString column, QStringList values,
                                          QString extraWhere, tk::SqlArgs extraArgs) {
  // A value that fell into two runs would return its rows twice.
  values.removeDuplicates();
  tk::SqlRows rows;
  const QString condition = extraWhere.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(extraWhere);
  // 1,200 distinct values make runs of 500, 500 and 200; an empty list sends no query and gives no
  // rows.
  for (qsizetype start = 0; start < values.size(); start += kValuesPerQuery) {
    const QStringList run = values.mid(start, kValuesPerQuery);
    QStringList marks(run.size(), QStringLiteral("?"));
    tk::SqlArgs args;
    args.reserve(run.size() + extraArgs.size());
    for (const QString& value : run) args.push_back(value.toStdString());
    // Arguments bind by position, so those of the extra condition must follow the IN values, as
    // the condition follows the list in the SQL.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)%4 ORDER BY rowid")
                            .arg(DatabaseSchema::quoted(table), DatabaseSchema::checkedColumn(table, column),
                                 marks.join(QStringLiteral(", ")), condition);
    auto found = co_await executor.query(sql, std::move(args));
    rows.insert(rows.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  co_return rows;
}
