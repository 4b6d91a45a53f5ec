#pragma once

// A row for a fixture: the given columns, and a plain value (0 or empty
// text) in every other column the table requires, inserted on the test's
// database.
#include "database/database_schema.h"
#include "test_database.h"

#include <QStringList>

namespace tk::test {

inline void insertRow(const QString& table, tk::Json row) {
  for (const auto& column : DatabaseSchema::table(table).columns) {
    const bool required = column.rule == ColumnRule::notNull && !column.defaultValue;
    if (!required || row.contains(column.name)) continue;
    row[column.name] = QString::fromLatin1(column.type).startsWith(QStringLiteral("TEXT")) ? tk::Json("") : tk::Json(0);
  }
  QStringList columns;
  QStringList marks;
  tk::SqlArgs values;
  for (const auto& [key, value] : row.items()) {
    columns << DatabaseSchema::quoted(QString::fromStdString(key));
    marks << QStringLiteral("?");
    values.push_back(value);
  }
  run(database()->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(DatabaseSchema::quoted(table), columns.join(", "), marks.join(", ")),
                          std::move(values)));
}

}  // namespace tk::test
