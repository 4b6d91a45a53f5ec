/*
 * Logs one line for each row that a list read leaves out.
 */
#include "database/repos/record_rows.h"

#include <QDebug>

void RecordRows::logSkipped(const QString& table, const tk::Json& row, const std::exception& error) {
  const auto id = row.find("id");
  // A row without an id is logged with an empty one.
  const QString idText = id == row.end() ? QString() : tk::json::textForm(*id);
  qWarning().noquote() << QStringLiteral("跳过无法读取的行：table=%1, id=%2, error=%3")
                              .arg(table, idText, QString::fromUtf8(error.what()));
}
