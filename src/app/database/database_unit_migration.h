#pragma once

#include "toolkit/json/json.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QStringList>

#include <functional>
#include <optional>

// Converts what older files stored in points to millimetres: stroke and
// tape widths, then the geometry of free canvases (infinite canvases, mind
// maps, card canvases, review boards) and the saved view matrices. Positions
// on PDF pages stay in points. A converted row is marked by its unit column,
// so no row is converted twice. A row whose content cannot be read is left
// as it is and logged, so that one damaged row does not stop the upgrade.
class DatabaseUnitMigration {
 public:
  static constexpr double kMillimetresPerPoint = 0.35277777777777775;

  static QCoro::Task<void> _migrateDrawingWidthsToMillimetersAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _migrateCanvasCoordinatesToMillimetersAsync(tk::SqlExecutor& txn);

  // The conversions of stored texts; each raises FormatError or
  // tk::JsonError for a text it cannot convert.
  static QString convertCardCanvasSize(const QString& position);
  static QString convertMatrixText(const QString& text);
  // Scales the font sizes of rich text; text that is not JSON stays as it
  // is, text nested too deep to write back raises tk::JsonError.
  static QString _scaleRichTextJson(const QString& text);

 private:
  // The values to write back for one row (column to value), or none to leave
  // it; raising marks the row as one that cannot be converted. It runs on
  // the pool's threads, several rows at once, so it only reads what it is
  // given.
  using RowConversion = std::function<std::optional<tk::Json>(const tk::Json& row)>;

  // Walks the rows whose coordinateUnitVersion is not 1 (null counts as 0),
  // 32 at a time by row id, limited by `condition`; each page is converted
  // on the pool's threads and written back before the next is read.
  static QCoro::Task<void> _pendingCoordinateRows(tk::SqlExecutor& txn, QString table, QStringList columns,
                                                  QString condition, RowConversion convert);
  static QCoro::Task<void> _migrateStoredCanvasMatricesAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> convertPlainColumnsAsync(tk::SqlExecutor& txn, QString table, QStringList columns,
                                                    QString condition, bool mark);
  static QCoro::Task<void> convertCardCanvasSizesAsync(tk::SqlExecutor& txn);
  // False when the table lacks one of the columns the step needs.
  static QCoro::Task<bool> convertStrokesAsync(tk::SqlExecutor& txn);
  static QCoro::Task<bool> convertTapesAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> convertRichTextAsync(tk::SqlExecutor& txn, QString table, QString column, QString condition);
  static QCoro::Task<void> convertMatrixRowsAsync(tk::SqlExecutor& txn, QString table, QString labelColumn,
                                                  QString matrixColumn, QString versionColumn, QString condition,
                                                  QString failureText);
};
