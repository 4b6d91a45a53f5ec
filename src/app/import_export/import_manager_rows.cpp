/*
 * Rewrites the rows of a package for the target study set, inserts them, and finds or deletes the
 * content rows a set already has. An insert builds one id mapping from all the tables, then takes
 * each row through remapping, the column check and statement building, and hands the statements in
 * batches to the caller's transaction. Inserting, deleting and probing all draw on the table list
 * of StudySetPackageTables. Deletion alone changes the order, because the rows of ReviewRecords
 * can be found only while their ReviewCards exist.
 */
#include "import_export/import_manager.h"

#include "database/database_schema.h"
#include "database/database_table_info.h"
#include "database/row_insert_statement.h"
#include "import_export/study_set_package_tables.h"
#include "services/study_set_duplication_service.h"
#include "utils/canvas_scope_file_name.h"
#include "base/format_error.h"

namespace {

using Rows = StudySetDuplicationService;

// Stands in for a column the row lacks, so that absent and JSON null look the same to the helpers
// below.
const tk::Json kMissing = nullptr;

// Returns a reference into the row or to kMissing, so it must not outlive the row.
const tk::Json& columnOf(const tk::Json& row, const char* key) {
  const auto found = row.find(key);
  return found == row.end() ? kMissing : *found;
}

QString textOrEmpty(const tk::Json& value) { return value.is_string() ? tk::json::toText(value) : QString(); }

// A JSON list column that does not hold JSON fails the import instead of
// being stored as it came.
tk::Json remappedJsonList(const tk::Json& value, const _ImportCopyMapping::IdMap& ids) {
  // The parsed value is dropped: the call is there to throw on malformed text. Empty strings and
  // values that are not strings skip it and go to the remapping as they are.
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) tk::json::parse(tk::json::toText(value));
  return Rows::_remapJsonStringList(value, ids);
}

// Sets the key even when the package row has none, with an absent or non-text value taken as empty
// text. The table must therefore have this column, or _checkTableColumns refuses the row.
void remapCanvasScope(tk::Json& row, const _ImportCopyMapping& mapping) {
  row["filePathName"] = CanvasScopeFileName::remapFilePathName(textOrEmpty(columnOf(row, "filePathName")),
                                                               mapping.of(QStringLiteral("DocCardContents")),
                                                               mapping.of(QStringLiteral("MindMaps")))
                            .toStdString();
}

void remapCanvasLayer(tk::Json& row, const _ImportCopyMapping& mapping) {
  row["layerId"] = CanvasScopeFileName::remapLayerId(textOrEmpty(columnOf(row, "layerId")),
                                                     mapping.of(QStringLiteral("DocumentLayers")),
                                                     mapping.of(QStringLiteral("MindMaps")))
                       .toStdString();
}

// The table named here is the one the column points to, not the row's own: studyCardId of a
// ReviewCards row is looked up among the ids of DocCards.
void remapRequired(tk::Json& row, const char* column, const char* table, const _ImportCopyMapping& mapping) {
  row[column] = mapping._mapRequired(QLatin1String(table), columnOf(row, column));
}

void remapNullable(tk::Json& row, const char* column, const char* table, const _ImportCopyMapping& mapping) {
  row[column] = mapping._mapNullable(QLatin1String(table), columnOf(row, column));
}

// Unlike the canvas helpers, this leaves absent or null columns alone and adds no key for them.
void remapPageKeys(tk::Json& row, const _ImportCopyMapping& mapping) {
  const auto& exPages = mapping.of(QStringLiteral("ExPages"));
  if (!columnOf(row, "pageOrder").is_null()) row["pageOrder"] = Rows::_remapPageOrder(row["pageOrder"], exPages);
  if (!columnOf(row, "pageMargins").is_null()) {
    row["pageMargins"] = Rows::_remapPageMargins(row["pageMargins"], exPages);
  }
}

// One plain insert of the row, whose keys are columns of the table as the
// database spells them.
}  // namespace

// Works on a copy, so the package document stays as parsed. The common columns come first, then
// the references particular to the table; a table without a branch below gets only the common
// ones.
tk::Json ImportManager::_remapRow(const QString& table, const tk::Json& source, const _ImportCopyMapping& mapping) {
  tk::Json row = source;
  if (mapping.ids.contains(table)) row["id"] = mapping._mapRequired(table, columnOf(row, "id"));
  // ReviewRecords belong to a set through reviewCardId alone. In the other tables the target's id
  // replaces whatever set id the package row carried, so no row can land in another set.
  if (table != QLatin1String("ReviewRecords")) {
    row[ReposBase::studySetColumn(table).toStdString()] = mapping.studySetId.toStdString();
  }
  const auto is = [&table](const char* name) { return table == QLatin1String(name); };
  if (is("StudyDocuments")) {
    remapPageKeys(row, mapping);
  } else if (is("InfiniteCanvasConfigs") || is("DocumentLayers")) {
    remapCanvasScope(row, mapping);
  } else if (is("StudyDocumentVisualInfos")) {
    row["activeLayerIds"] =
        Rows::_remapActiveLayerIds(columnOf(row, "activeLayerIds"), mapping.of(QStringLiteral("DocumentLayers")));
  } else if (is("DocCards")) {
    row["linkBy"] = remappedJsonList(columnOf(row, "linkBy"), mapping.of(QStringLiteral("HyperLinks")));
    row["contentIds"] = remappedJsonList(columnOf(row, "contentIds"), mapping.of(QStringLiteral("DocCardContents")));
  } else if (is("DocCardContents")) {
    remapRequired(row, "cardId", "DocCards", mapping);
    row["includeHyperLinks"] =
        remappedJsonList(columnOf(row, "includeHyperLinks"), mapping.of(QStringLiteral("HyperLinks")));
    row["rectExtractData"] = Rows::_dropLiubaiRectExtractData(columnOf(row, "rectExtractData"));
  } else if (is("MindMapNodes")) {
    remapRequired(row, "mindMapId", "MindMaps", mapping);
    // Points into the same table, possibly at a node further down the list; this works because the
    // mapping is complete before the first row is remapped.
    remapNullable(row, "parentId", "MindMapNodes", mapping);
    remapNullable(row, "cardId", "DocCards", mapping);
    remapNullable(row, "subMapId", "MindMaps", mapping);
  } else if (is("MindMapBackgroundBoards") || is("MindMapFreeTexts")) {
    remapRequired(row, "mindMapId", "MindMaps", mapping);
  } else if (is("DrawPaths")) {
    // Must run before the old key is erased below. With offsetYOfPage null and
    // offsetYOfPageOrLiubai 120 the row gets 120; an offsetYOfPage of 80 stays 80.
    if (columnOf(row, "offsetYOfPage").is_null()) row["offsetYOfPage"] = columnOf(row, "offsetYOfPageOrLiubai");
    row.erase("liubaiId");
    row.erase("offsetYOfPageOrLiubai");
    remapCanvasScope(row, mapping);
    remapCanvasLayer(row, mapping);
  } else if (is("BeautifiedHandwritingGlyphs") || is("TextOrPictureInfos") || is("Tapes")) {
    row.erase("liubaiId");
    remapCanvasScope(row, mapping);
    remapCanvasLayer(row, mapping);
  } else if (is("HyperLinks")) {
    remapRequired(row, "linkCardId", "DocCards", mapping);
    row["containerCardContents"] =
        remappedJsonList(columnOf(row, "containerCardContents"), mapping.of(QStringLiteral("DocCardContents")));
  } else if (is("ReviewCards")) {
    remapRequired(row, "groupId", "ReviewCardGroups", mapping);
    remapRequired(row, "studyCardId", "DocCards", mapping);
  } else if (is("ReviewDrawPaths") || is("ReviewObjects") || is("ReviewRecords")) {
    remapRequired(row, "reviewCardId", "ReviewCards", mapping);
  }
  return row;
}

// Changes keys only, never values: "CARDID" comes out as "cardId" if the table spells it so.
// Columns the row lacks are not added.
tk::Json ImportManager::_checkTableColumns(const QString& table, const tk::Json& row, const QStringList& columns) {
  tk::Json checked = tk::Json::object();
  for (const auto& [key, value] : row.items()) {
    const QString name = QString::fromStdString(key);
    const auto column = std::find_if(columns.begin(), columns.end(), [&name](const QString& column) {
      return name.compare(column, Qt::CaseInsensitive) == 0;
    });
    if (column == columns.end()) {
      throw FormatError(QStringLiteral("学习集导出包数据库表 %1 含未知列: %2").arg(table, name));
    }
    // The key is taken from the column list, not from the package, since it goes on into the
    // statement text.
    checked[column->toStdString()] = value;
  }
  return checked;
}

// Neither commits nor rolls back: that is left to whoever opened the transaction, and an exception
// from a bad row passes straight through to them.
QCoro::Task<void> ImportManager::_insertTargetRowsAsync(tk::SqlExecutor& txn, const tk::Json& tables,
                                                        const QString& studySetId,
                                                        const std::function<void(double)>& onFraction) {
  // Built from all tables before any insert, so a row may refer to one that is inserted later.
  const auto mapping = _ImportCopyMapping::build(tables, studySetId);
  qint64 total = 0;
  for (const QString& table : StudySetPackageTables::all()) {
    const auto rows = tables.find(table.toStdString());
    if (rows != tables.end() && rows->is_array()) total += qint64(rows->size());
  }
  // Keeps the division below from having a zero divisor. Without rows no batch forms and
  // onFraction is not called.
  total = std::max<qint64>(total, 1);
  qint64 processed = 0;
  std::vector<tk::SqlStatement> batch;
  auto flush = [&]() -> QCoro::Task<void> {
    if (batch.empty()) co_return;
    // Counted before the exchange empties the batch. For 600 rows the batches hold 256, 256 and
    // 88, and the reported fractions are about 0.43, 0.85 and 1.
    processed += qint64(batch.size());
    co_await txn.batch(std::exchange(batch, {}));
    onFraction(std::clamp(double(processed) / double(total), 0.0, 1.0));
  };
  for (const QString& table : StudySetPackageTables::all()) {
    const auto rows = tables.find(table.toStdString());
    if (rows == tables.end() || !rows->is_array() || rows->empty()) continue;
    // The table as this database holds it: only its own column names ever
    // reach the statement text.
    const QStringList columns = co_await DatabaseTableInfo::columnsAsync(txn, table);
    for (const auto& row : *rows) {
      // Remapping comes first so that the keys it adds are checked too, and those it erases are
      // gone before they could be refused as unknown.
      batch.push_back(rowInsertStatement(table, _checkTableColumns(table, _remapRow(table, row, mapping), columns)));
      // A batch is not closed at the end of a table: small tables share one, in list order.
      if (int(batch.size()) >= insertBatchRows) co_await flush();
    }
  }
  // Sends the last, partly filled batch; without it up to 255 rows would be missing.
  co_await flush();
}

QCoro::Task<void> ImportManager::_deleteStudySetRowsForOverwriteAsync(tk::SqlExecutor& txn, QString studySetId) {
  const tk::SqlArgs id = {studySetId.toStdString()};
  // The condition for ReviewRecords selects through ReviewCards. Were the cards deleted first, it
  // would match nothing and the records would stay behind.
  QStringList order = {QStringLiteral("ReviewRecords"), QStringLiteral("ReviewDrawPaths"),
                       QStringLiteral("ReviewObjects"), QStringLiteral("ReviewCards"),
                       QStringLiteral("ReviewCardGroups")};
  for (const QString& table : StudySetPackageTables::all()) {
    // Skips the tables already listed above. A new table whose name starts with "Review" must be
    // added to that list by hand, or its rows survive the deletion.
    if (!table.startsWith(QLatin1String("Review"))) order << table;
  }
  for (const QString& table : order) {
    co_await txn.execute(QStringLiteral("DELETE FROM %1 WHERE %2")
                             .arg(DatabaseSchema::quoted(table), StudySetPackageTables::studySetCondition(table)),
                         id);
  }
  // StudySets is not among the package tables, so its row needs a statement of its own.
  co_await txn.execute(QStringLiteral("DELETE FROM \"StudySets\" WHERE \"id\" = ?"), id);
}

// Stops at the first table that holds a row. The StudySets row itself is not looked at, so true is
// also the answer for content whose set row is gone.
QCoro::Task<bool> ImportManager::_hasStudySetContentRowsAsync(QString studySetId) {
  auto database = co_await getDatabase();
  for (const QString& table : StudySetPackageTables::all()) {
    const auto found = co_await database->query(QStringLiteral("SELECT 1 AS found FROM %1 WHERE %2 LIMIT 1")
                                                    .arg(DatabaseSchema::quoted(table),
                                                         StudySetPackageTables::studySetCondition(table)),
                                                {studySetId.toStdString()});
    if (!found.empty()) co_return true;
  }
  co_return false;
}

QCoro::Task<void> ImportManager::_deleteOrphanedStudySetRowsAsync(QString studySetId) {
  auto database = co_await getDatabase();
  // One transaction spans all the deletions, so a failure part way does not leave some tables
  // cleared and others not.
  co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    co_await _deleteStudySetRowsForOverwriteAsync(txn, studySetId);
  });
}
