/*
 * Converts stored lengths from points to millimetres in place, in two steps with separate marks.
 * The width step scales strokes and tapes that do not lie on a free canvas, and records in
 * coordinateSpace which tapes do; the coordinate step relies on that to convert free-canvas
 * geometry, font sizes and finally the stored view matrices. Tables marked by
 * coordinateUnitVersion go through _pendingCoordinateRows, which pages through unmarked rows,
 * hands each to a conversion callback and writes the results by rowid. The marks matter because
 * scaling is not repeatable: a second pass over a converted row would shrink it again. Rows whose
 * conversion throws are logged and stay unmarked.
 */
#include "database/database_unit_migration.h"

#include "database/database_schema.h"
#include "database/database_table_info.h"
#include "database/point_text_scaler.h"
#include "base/format_error.h"

#include <QCoroFuture>
#include <QDebug>
#include <QtConcurrent>

namespace {

using WhenTableMissing = DatabaseTableInfo::WhenTableMissing;
// Lengths are multiplied by this; the view matrices are divided by it, see convertMatrix.
constexpr double kFactor = DatabaseUnitMigration::kMillimetresPerPoint;
// Bounds how many rows, with their possibly long point texts, are in memory at once.
constexpr int kPageSize = 32;
// Result key for SQLite's rowid, kept apart from the id column that is read beside it.
const char* const kRowId = "__rowid";

// These tables get their coordinateUnitVersion column before any conversion, because the row
// filter in _pendingCoordinateRows names it.
const QStringList kCoordinateTables = {
    "MindMapNodes",       "MindMapBackgroundBoards",     "MindMapFreeTexts", "DrawPaths",    "Tapes",
    "TextOrPictureInfos", "BeautifiedHandwritingGlyphs", "ReviewDrawPaths",  "ReviewObjects"};

struct PlainColumns {
  const char* table;
  QStringList columns;
  // SQL joined to the row filter with AND; empty takes every unmarked row.
  const char* condition;
  // False leaves coordinateUnitVersion unset so that convertRichTextAsync still finds the row. Its
  // geometry is already scaled by then, so both changes must take effect together: a repeat in
  // between would scale the geometry twice.
  bool mark;
};

// Tables whose free-canvas geometry lies in plain columns; the free texts and
// text objects are marked later, once their rich text is converted too.
const std::vector<PlainColumns> kPlainColumns = {
    {"MindMapNodes", {"positionX", "positionY", "width", "contentTextFontSize", "titleTextFontSize"}, "", true},
    {"MindMapBackgroundBoards", {"left", "top", "width", "height"}, "", true},
    {"MindMapFreeTexts", {"left", "top", "width", "height"}, "", false},
    {"TextOrPictureInfos", {"offsetX", "offsetY", "width", "height"}, "\"positionType\" = 2", false},
    {"BeautifiedHandwritingGlyphs",
     {"offsetX", "offsetY", "width", "height", "fontSize"},
     "\"positionType\" = 2",
     true},
    {"ReviewObjects", {"offsetX", "offsetY", "width", "height"}, "", true},
    {"ReviewDrawPaths", {"offsetX", "offsetY", "width", "height", "baseStrokeWidth"}, "", true},
};

// baseStrokeWidth belongs here because the width step leaves it in points where positionType is 2.
const QStringList kStrokeColumns = {"offsetXOfPage", "offsetYOfPage", "width", "height", "baseStrokeWidth"};
// The width step likewise leaves width in points for tapes with coordinateSpace 2.
const QStringList kTapeColumns = {"startX", "startY", "endX", "endY", "width"};

// Merged into a row's new values, so that one UPDATE writes the converted numbers and the mark.
const tk::Json kMarked{{"coordinateUnitVersion", 1}};

QString q(const QString& name) { return DatabaseSchema::quoted(name); }

// Keeps the order of wanted and drops what an older table lacks, so that no query names a missing
// column.
QStringList present(const QStringList& wanted, const QStringList& columns) {
  QStringList found;
  for (const auto& column : wanted) {
    if (columns.contains(column)) found << column;
  }
  return found;
}

// A number multiplied; null or missing as fallback (none keeps it missing);
// any other value unchanged.
std::optional<tk::Json> scaled(const tk::Json& value, std::optional<double> missingAs) {
  if (value.is_number()) return value.get<double>() * kFactor;
  if (value.is_null()) return missingAs ? std::optional<tk::Json>(*missingAs * kFactor) : std::nullopt;
  return std::nullopt;
}

// A column absent from the row reads as null, so both cases follow missingAs. For a width of 10
// and a null height, 0.0 gives 10 * kFactor and 0, while nullopt gives only the width and the
// height stays null in the table.
void scaleMembers(tk::Json& values, const tk::Json& row, const QStringList& columns, std::optional<double> missingAs) {
  for (const auto& column : columns) {
    const std::string key = column.toStdString();
    if (auto value = scaled(row.value(key, tk::Json()), missingAs)) values[key] = *value;
  }
}

// x and y of every object element of a JSON list of points, as text.
QString scalePointsText(const QString& text, std::optional<double> missingAs) {
  // Other members and elements that are no objects are kept. With missingAs 0.0, a point that has
  // only x = 10 becomes x = 10 * kFactor and y = 0.
  tk::Json points = tk::json::parse(text);
  if (!points.is_array()) return text;
  for (auto& point : points) {
    if (!point.is_object()) continue;
    for (const char* key : {"x", "y"}) {
      if (auto value = scaled(point.value(key, tk::Json()), missingAs)) point[key] = *value;
    }
  }
  return tk::json::dump(points);
}

// The same as scalePointsText, by the quick route where the text allows.
std::string scaledPoints(const std::string& stored, std::optional<double> missingAs) {
  // An empty result means that the quick route does not handle this text, so it goes through the
  // full JSON parse.
  if (auto quick = PointTextScaler::scaled(stored, kFactor, missingAs)) return std::move(*quick);
  return scalePointsText(QString::fromStdString(stored), missingAs).toStdString();
}

// A scale s used to map a coordinate p to s * p. Now that p is stored as p * kFactor, s / kFactor
// gives the same product. Entries 12 to 14, the translation, are added after the scaling and so do
// not depend on the unit of p.
tk::Json convertMatrix(const tk::Json& matrix) {
  if (matrix.size() != 16) throw FormatError(QStringLiteral("视口矩阵必须包含 16 个数值"));
  tk::Json converted = tk::Json::array();
  for (const auto& element : matrix) converted.push_back(tk::json::toReal(element, "matrix"));
  // The linear part of the column-major 4×4 transform; the translation stays,
  // so the canvas shows at the same place and size.
  for (const size_t index : {0, 1, 4, 5}) converted[index] = converted[index].get<double>() / kFactor;
  return converted;
}

// Rethrowing is the way to reach the message inside an exception_ptr. Only types derived from
// std::exception are caught here.
void logSkippedRow(const QString& table, const QString& id, const std::exception_ptr& error) {
  QString reason;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    reason = QString::fromUtf8(e.what());
  }
  qWarning().noquote()
      << QStringLiteral("数据库升级跳过无法转换的行：table=%1, id=%2, error=%3").arg(table, id, reason);
}

// Takes the values over: a stroke's points text is not copied again.
tk::SqlStatement updateByRowId(const QString& table, tk::Json values, qint64 rowId) {
  QStringList assignments;
  tk::SqlArgs args;
  // One walk fills both lists, so each placeholder meets its own value, and rowId comes last for
  // the WHERE clause. Values for width and height give two assignments and three arguments. At
  // least one value is required, or the SET clause would be empty.
  for (auto& [key, value] : values.items()) {
    assignments << DatabaseSchema::checkedColumn(table, QString::fromStdString(key)) + QStringLiteral(" = ?");
    args.push_back(std::move(value));
  }
  args.push_back(rowId);
  return {QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(q(table), assignments.join(QStringLiteral(", "))),
          std::move(args)};
}

// Anything but text, such as NULL, gives an empty string, which convertCardCanvasSize and
// convertMatrixText hand back unconverted.
QString optionalText(const tk::Json& value) { return value.is_string() ? tk::json::toText(value) : QString(); }

// One row of a page and what its conversion gave.
struct PendingRow {
  tk::Json row;
  // Without a value when the callback gave none or threw; the row is then not updated.
  std::optional<tk::Json> values;
  // Carries an exception from the pool thread back to the coroutine, which logs it.
  std::exception_ptr failure;
};

}  // namespace

// The width step. Each UPDATE takes only rows with unitVersion below 1 and sets it to 1 in the
// same statement, so a repeat finds nothing left to scale.
QCoro::Task<void> DatabaseUnitMigration::_migrateDrawingWidthsToMillimetersAsync(tk::SqlExecutor& txn) {
  // With skip, an absent table is passed over here, and the tableExistsAsync checks below keep the
  // UPDATE statements from naming it.
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "DrawPaths", "unitVersion", WhenTableMissing::skip);
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "Tapes", "coordinateSpace", WhenTableMissing::skip);
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "Tapes", "unitVersion", WhenTableMissing::skip);
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "ReviewDrawPaths", "unitVersion", WhenTableMissing::skip);

  if (co_await DatabaseTableInfo::tableExistsAsync(txn, "DrawPaths")) {
    // A free-canvas stroke keeps its width here: the coordinate step
    // converts it together with its points.
    co_await txn.execute(
        QStringLiteral("UPDATE \"DrawPaths\" SET \"baseStrokeWidth\" = CASE WHEN \"positionType\" = 2 "
                       "THEN \"baseStrokeWidth\" ELSE \"baseStrokeWidth\" * ? END, \"unitVersion\" = 1 "
                       "WHERE \"unitVersion\" < 1"),
        {kFactor});
  }
  if (co_await DatabaseTableInfo::tableExistsAsync(txn, "Tapes")) {
    // GLOB takes underscores literally, where LIKE would treat each as a wildcard, and it respects
    // case. A path such as mindmap::7 matches the first pattern.
    QString onFreeCanvas =
        QStringLiteral("(\"filePathName\" GLOB 'mindmap::*' OR \"filePathName\" GLOB '__card_canvas__*.canvas')");
    // SQLite rejects a statement that names a missing table, so the lookup joins the SQL only
    // where StudyDocuments exists.
    if (co_await DatabaseTableInfo::tableExistsAsync(txn, "StudyDocuments")) {
      onFreeCanvas =
          QStringLiteral(
              "(%1 OR EXISTS (SELECT 1 FROM \"StudyDocuments\" AS d WHERE d.\"studysetId\" = "
              "\"Tapes\".\"studySetId\" AND d.\"filePathName\" = \"Tapes\".\"filePathName\" AND d.\"type\" = 1))")
              .arg(onFreeCanvas);
    }
    // arg fills both places of %1, so width and coordinateSpace follow the same decision. A
    // free-canvas tape keeps its width and gets coordinateSpace 2, by which convertTapesAsync
    // later picks it for scaling; any other tape has its width scaled now and gets 0.
    co_await txn.execute(
        QStringLiteral("UPDATE \"Tapes\" SET \"width\" = CASE WHEN %1 THEN \"width\" ELSE \"width\" * ? "
                       "END, \"coordinateSpace\" = CASE WHEN %1 THEN 2 ELSE 0 END, \"unitVersion\" = 1 "
                       "WHERE \"unitVersion\" < 1")
            .arg(onFreeCanvas),
        {kFactor});
  }
  if (co_await DatabaseTableInfo::tableExistsAsync(txn, "ReviewDrawPaths")) {
    // Only the mark is set: baseStrokeWidth of this table is scaled through kPlainColumns in the
    // coordinate step.
    co_await txn.execute(
        QStringLiteral("UPDATE \"ReviewDrawPaths\" SET \"unitVersion\" = 1 WHERE \"unitVersion\" < 1"));
  }
}

// The coordinate step. It has to follow the width step, which fills coordinateSpace for the tapes
// and must still see free-canvas widths as unconverted.
QCoro::Task<void> DatabaseUnitMigration::_migrateCanvasCoordinatesToMillimetersAsync(tk::SqlExecutor& txn) {
  for (const auto& table : kCoordinateTables) {
    co_await DatabaseTableInfo::ensureColumnAsync(txn, table, "coordinateUnitVersion", WhenTableMissing::skip);
  }
  for (const auto& plain : kPlainColumns) {
    co_await convertPlainColumnsAsync(txn, plain.table, plain.columns, plain.condition, plain.mark);
  }
  co_await convertCardCanvasSizesAsync(txn);
  if (!co_await convertStrokesAsync(txn)) co_return;
  if (!co_await convertTapesAsync(txn)) co_return;
  co_await convertRichTextAsync(txn, "MindMapFreeTexts", "styledTextJson", {});
  co_await convertRichTextAsync(txn, "TextOrPictureInfos", "data", "\"positionType\" = 2");
  co_await _migrateStoredCanvasMatricesAsync(txn);
}

// Runs convert over every unmarked row that meets the condition, one page at a time. The callback
// gets the id, the rowid and the requested columns, and returns the columns to write, including
// the mark if it wants the row marked. It is called from several threads at once, so it may only
// read what it captures; those captures outlive the calls because the calling coroutine waits
// here.
QCoro::Task<void> DatabaseUnitMigration::_pendingCoordinateRows(tk::SqlExecutor& txn, QString table,
                                                                QStringList columns, QString condition,
                                                                RowConversion convert) {
  QStringList selected{QStringLiteral("rowid AS \"%1\"").arg(kRowId), q("id")};
  for (const auto& column : columns) selected << q(column);
  // coalesce makes a NULL mark count as unconverted; NULL != 1 alone is not true in SQL and would
  // hide the row.
  QString where = QStringLiteral("coalesce(\"coordinateUnitVersion\", 0) != 1 AND rowid > ?");
  if (!condition.isEmpty()) where += QStringLiteral(" AND ") + condition;
  const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT %4")
                          .arg(selected.join(QStringLiteral(", ")), q(table), where)
                          .arg(kPageSize);
  // SQLite rowids can be negative, so paging does not start at 0.
  qint64 lastRowId = std::numeric_limits<qint64>::min();
  for (;;) {
    auto rows = co_await txn.query(sql, {lastRowId});
    if (rows.empty()) co_return;
    // Read before the rows are moved into the page below. Moving on by rowid also gets past rows
    // that failed: they stay unmarked and match the filter again, so without this bound the loop
    // would fetch them forever.
    lastRowId = rows.back()[kRowId].get<qint64>();
    std::vector<PendingRow> page;
    page.reserve(rows.size());
    for (auto& row : rows) page.push_back({std::move(row), std::nullopt, nullptr});
    // The rows are plain data: the pool's threads convert them side by side
    // while the event loop stays free.
    co_await QtConcurrent::map(page, [&convert](PendingRow& pending) {
      try {
        pending.values = convert(pending.row);
      } catch (...) {
        pending.failure = std::current_exception();
      }
    });
    std::vector<tk::SqlStatement> updates;
    // Back in the coroutine: logging and the building of updates happen in rowid order, after all
    // conversions of the page are done.
    for (auto& pending : page) {
      if (pending.failure) {
        logSkippedRow(table, tk::json::textForm(pending.row["id"]), pending.failure);
      } else if (pending.values && !pending.values->empty()) {
        // The rowid addresses the row, so the update does not depend on the type or uniqueness of
        // id.
        updates.push_back(updateByRowId(table, std::move(*pending.values), pending.row[kRowId].get<qint64>()));
      }
    }
    if (!updates.empty()) co_await txn.batch(std::move(updates));
  }
}

QCoro::Task<void> DatabaseUnitMigration::convertPlainColumnsAsync(tk::SqlExecutor& txn, QString table,
                                                                  QStringList columns, QString condition, bool mark) {
  const QStringList existing = co_await DatabaseTableInfo::columnsAsync(txn, table);
  const QStringList found = present(columns, existing);
  // A missing table gives an empty column list and ends here as well.
  if (!existing.contains("coordinateUnitVersion") || found.isEmpty()) co_return;
  const bool withPoints = table == QLatin1String("ReviewDrawPaths") && existing.contains("pointsJson");
  QStringList read = found;
  if (withPoints) read << "pointsJson";
  co_await _pendingCoordinateRows(txn, table, read, condition, [&](const tk::Json& row) {
    tk::Json values = tk::Json::object();
    // With nullopt a NULL column stays NULL, unlike in strokes and tapes, where it becomes 0.
    scaleMembers(values, row, found, std::nullopt);
    // Review boards leave point text that is no JSON as it is.
    if (withPoints && row["pointsJson"].is_string()) {
      // A reference, so that a long points text is not copied just to be read.
      const std::string& stored = row["pointsJson"].get_ref<const std::string&>();
      if (auto quick = PointTextScaler::scaled(stored, kFactor, std::nullopt)) {
        values["pointsJson"] = std::move(*quick);
      } else if (const QString text = QString::fromStdString(stored); tk::json::tryParse(text.toStdString())) {
        values["pointsJson"] = scalePointsText(text, std::nullopt).toStdString();
      }
    }
    // Without the mark, a row that has no number to scale gives an empty object and is not written
    // at all.
    if (mark) values.update(kMarked);
    return std::optional(std::move(values));
  });
}

QCoro::Task<void> DatabaseUnitMigration::convertCardCanvasSizesAsync(tk::SqlExecutor& txn) {
  const QStringList existing = co_await DatabaseTableInfo::columnsAsync(txn, "DocCardContents");
  // The mark column is required, not added: DocCardContents is not among kCoordinateTables.
  if (!existing.contains("type") || !existing.contains("position") || !existing.contains("coordinateUnitVersion")) {
    co_return;
  }
  co_await _pendingCoordinateRows(txn, "DocCardContents", {"type", "position"}, {}, [](const tk::Json& row) {
    tk::Json values = kMarked;
    // Only type 3 has a size to convert; other rows are just marked, so that later runs pass over
    // them.
    if (row["type"] == 3) {
      const QString id = tk::json::textForm(row["id"]);
      try {
        values["position"] = convertCardCanvasSize(optionalText(row["position"])).toStdString();
      } catch (const std::exception& error) {
        // Adds the row's id to the message. The exception ends up in the page's failure slot, so
        // this row stays unmarked while the others go on.
        throw FormatError(
            QStringLiteral("DocCardContents %1 画布尺寸迁移失败: %2").arg(id, QString::fromUtf8(error.what())));
      }
    }
    return std::optional(std::move(values));
  });
}

QCoro::Task<bool> DatabaseUnitMigration::convertStrokesAsync(tk::SqlExecutor& txn) {
  const QStringList existing = co_await DatabaseTableInfo::columnsAsync(txn, "DrawPaths");
  // A missing table also gives false, since its column list is empty.
  if (!existing.contains("positionType") || !existing.contains("baseStrokeWidth")) co_return false;
  // Strokes on PDF pages keep their values and are only marked.
  co_await txn.execute(
      QStringLiteral("UPDATE \"DrawPaths\" SET \"coordinateUnitVersion\" = 1 WHERE "
                     "coalesce(\"coordinateUnitVersion\", 0) != 1 AND \"positionType\" IS NOT 2"));
  // Only rows with positionType 2 are still unmarked now. IS NOT 2 above also covers NULL, which a
  // plain != 2 would have left out.
  const QStringList found = present(kStrokeColumns, existing);
  const bool withPoints = existing.contains("points");
  QStringList read = found;
  if (withPoints) read << "points";
  co_await _pendingCoordinateRows(txn, "DrawPaths", read, "\"positionType\" = 2", [&](const tk::Json& row) {
    tk::Json values = tk::Json::object();
    // A NULL offset, size or width is written as 0, and a point without x or y gets 0 too.
    scaleMembers(values, row, found, 0.0);
    if (withPoints && row["points"].is_string()) {
      values["points"] = scaledPoints(row["points"].get_ref<const std::string&>(), 0.0);
    }
    values.update(kMarked);
    return std::optional(std::move(values));
  });
  co_return true;
}

QCoro::Task<bool> DatabaseUnitMigration::convertTapesAsync(tk::SqlExecutor& txn) {
  const QStringList existing = co_await DatabaseTableInfo::columnsAsync(txn, "Tapes");
  if (!existing.contains("coordinateSpace") || !existing.contains("width")) co_return false;
  // Tapes elsewhere keep their coordinates; their width was already scaled by the width step. IS
  // NOT includes rows whose coordinateSpace is NULL.
  co_await txn.execute(
      QStringLiteral("UPDATE \"Tapes\" SET \"coordinateUnitVersion\" = 1 WHERE "
                     "coalesce(\"coordinateUnitVersion\", 0) != 1 AND \"coordinateSpace\" IS NOT 2"));
  const QStringList found = present(kTapeColumns, existing);
  co_await _pendingCoordinateRows(txn, "Tapes", found, "\"coordinateSpace\" = 2", [&](const tk::Json& row) {
    tk::Json values = tk::Json::object();
    scaleMembers(values, row, found, 0.0);
    values.update(kMarked);
    return std::optional(std::move(values));
  });
  co_return true;
}

// Second half of the conversion for the two tables that kPlainColumns leaves unmarked. The
// condition must select the same rows as there, or scaled rows would remain without a mark.
QCoro::Task<void> DatabaseUnitMigration::convertRichTextAsync(tk::SqlExecutor& txn, QString table, QString column,
                                                              QString condition) {
  const QStringList existing = co_await DatabaseTableInfo::columnsAsync(txn, table);
  if (!existing.contains("coordinateUnitVersion") || !existing.contains(column)) co_return;
  const std::string key = column.toStdString();
  co_await _pendingCoordinateRows(txn, table, {column}, condition, [&](const tk::Json& row) {
    tk::Json values = kMarked;
    // A value that is not text is left alone, but the row is still marked because its geometry is
    // done.
    if (row[key].is_string()) values[key] = _scaleRichTextJson(tk::json::toText(row[key])).toStdString();
    return std::optional(std::move(values));
  });
}

// The matrices have version columns of their own, so they are tracked apart from
// coordinateUnitVersion.
QCoro::Task<void> DatabaseUnitMigration::_migrateStoredCanvasMatricesAsync(tk::SqlExecutor& txn) {
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "StudyDocuments", "canvasCoordinateUnitVersion",
                                                WhenTableMissing::skip);
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "StudyVisualInfos", "mindMapCoordinateUnitVersion",
                                                WhenTableMissing::skip);
  // Listing the columns also covers an absent table, for which ensureColumnAsync did nothing.
  const QStringList documents = co_await DatabaseTableInfo::columnsAsync(txn, "StudyDocuments");
  if (!documents.contains("position") || !documents.contains("type")) co_return;
  co_await convertMatrixRowsAsync(txn, "StudyDocuments", "filePathName", "position", "canvasCoordinateUnitVersion",
                                  "\"type\" = 1", QStringLiteral("StudyDocuments %1 画布矩阵迁移失败: %2"));
  const QStringList visualInfos = co_await DatabaseTableInfo::columnsAsync(txn, "StudyVisualInfos");
  if (!visualInfos.contains("mindMapPosition")) co_return;
  co_await convertMatrixRowsAsync(txn, "StudyVisualInfos", "id", "mindMapPosition", "mindMapCoordinateUnitVersion", {},
                                  QStringLiteral("StudyVisualInfos %1 脑图矩阵迁移失败: %2"));
}

// Works like _pendingCoordinateRows but without paging or threads: all rows are read at once and
// the updates go out as one batch. failureText takes the row's label as %1 and the error as %2.
QCoro::Task<void> DatabaseUnitMigration::convertMatrixRowsAsync(tk::SqlExecutor& txn, QString table,
                                                                QString labelColumn, QString matrixColumn,
                                                                QString versionColumn, QString condition,
                                                                QString failureText) {
  QString sql = QStringLiteral("SELECT rowid AS \"%1\", %2, %3, %4 FROM %5")
                    .arg(kRowId, q(labelColumn), q(matrixColumn), q(versionColumn), q(table));
  if (!condition.isEmpty()) sql += QStringLiteral(" WHERE ") + condition;
  const auto rows = co_await txn.query(sql);
  std::vector<tk::SqlStatement> updates;
  const std::string matrixKey = matrixColumn.toStdString();
  const std::string versionKey = versionColumn.toStdString();
  for (const auto& row : rows) {
    // Tested here and not in the SQL, so NULL and 0 both count as unconverted without a coalesce.
    if (row[versionKey] == 1) continue;
    const QString label = tk::json::textForm(row[labelColumn.toStdString()]);
    try {
      QString converted;
      // The inner try puts the row's label into the message; the outer one logs it and goes on, so
      // one bad matrix does not stop the others and its row keeps its old version.
      try {
        converted = convertMatrixText(optionalText(row[matrixKey]));
      } catch (const std::exception& error) {
        throw FormatError(failureText.arg(label, QString::fromUtf8(error.what())));
      }
      updates.push_back(updateByRowId(table, tk::Json{{matrixKey, converted.toStdString()}, {versionKey, 1}},
                                      row[kRowId].get<qint64>()));
    } catch (...) {
      logSkippedRow(table, label, std::current_exception());
    }
  }
  if (!updates.empty()) co_await txn.batch(std::move(updates));
}

// Blank text and JSON that is no object come back unchanged. The size may lie in a canvasSize
// object or directly in the outer one: a canvasSize with width 100 becomes 100 * kFactor, and a
// width beside it in the outer object is then not touched.
QString DatabaseUnitMigration::convertCardCanvasSize(const QString& position) {
  if (position.trimmed().isEmpty()) return position;
  tk::Json outer = tk::json::parse(position);
  if (!outer.is_object()) return position;
  const bool nested = outer.value("canvasSize", tk::Json()).is_object();
  // A reference into outer, so the changes below land in the document that is dumped at the end.
  tk::Json& size = nested ? outer["canvasSize"] : outer;
  for (const char* key : {"width", "height"}) {
    if (size.value(key, tk::Json()).is_number()) size[key] = size[key].get<double>() * kFactor;
  }
  // A nested size carries the mark itself, in addition to the one on the outer object.
  if (nested) size["coordinateUnitVersion"] = 1;
  outer["coordinateUnitVersion"] = 1;
  return tk::json::dump(outer);
}

// Accepts a single matrix or an object whose array members are matrices. Blank text is returned as
// it is, and the caller still marks that row; any other JSON type throws, so the row is skipped.
QString DatabaseUnitMigration::convertMatrixText(const QString& text) {
  if (text.trimmed().isEmpty()) return text;
  tk::Json value = tk::json::parse(text);
  if (value.is_array()) return tk::json::dump(convertMatrix(value));
  if (!value.is_object()) throw FormatError(QStringLiteral("视口矩阵 JSON 类型无效"));
  // Members that are no arrays are kept. An array without exactly 16 elements throws and gives up
  // the whole text, so no row is written with only some of its matrices converted.
  for (auto& [key, matrix] : value.items()) {
    if (matrix.is_array()) matrix = convertMatrix(matrix);
  }
  return tk::json::dump(value);
}

// Text that is no JSON array is returned unchanged instead of throwing, so its row is still
// marked.
QString DatabaseUnitMigration::_scaleRichTextJson(const QString& text) {
  auto value = tk::json::tryParse(text.toStdString());
  if (!value || !value->is_array()) return text;
  for (auto& character : *value) {
    // Only a numeric fontSize directly on an element is scaled: 12 becomes 12 * kFactor, while a
    // missing or textual one stays as it is.
    if (character.is_object() && character.value("fontSize", tk::Json()).is_number()) {
      character["fontSize"] = character["fontSize"].get<double>() * kFactor;
    }
  }
  return tk::json::dump(*value);
}
