/*
 * Turns a row into a parameterised INSERT: two keys give two checked columns, two marks and two
 * arguments in the same order. Values are bound, so only checked names enter the SQL text.
 */
#include "database/row_insert_statement.h"

#include "database/database_schema.h"

#include <QStringList>

tk::SqlStatement rowInsertStatement(const QString& table, const tk::SqlRow& row) {
  QStringList columns;
  tk::SqlArgs values;
  for (const auto& [key, value] : row.items()) {
    columns << DatabaseSchema::checkedColumn(table, QString::fromStdString(key));
    values.push_back(value);
  }
  const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
  return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(DatabaseSchema::quoted(table), columns.join(QStringLiteral(", ")), marks),
          std::move(values)};
}
