#pragma once

// A row for a fixture: the given columns, and a plain value (0 or empty
// text) in every other column the table requires, inserted on the test's
// database.
#include "database/database_schema.h"
#include "database/row_insert_statement.h"
#include "test_database.h"

#include <QStringList>

namespace tk::test {

inline tk::Json emptyValueOf(const ColumnDefinition& column) {
  const QString type = QString::fromLatin1(column.type);
  if (type == QLatin1String("TEXT")) return "";
  if (type == QLatin1String("REAL")) return 0.0;
  return 0;
}

inline void insertRow(const QString& table, tk::Json row) {
  for (const auto& column : DatabaseSchema::table(table).columns) {
    const bool required = (column.rule == ColumnRule::notNull || column.rule == ColumnRule::key) && !column.defaultValue;
    if (required && !row.contains(column.name)) row[column.name] = emptyValueOf(column);
  }
  auto [sql, args] = rowInsertStatement(table, row);
  run(database()->execute(sql, std::move(args)));
}

}  // namespace tk::test
