/*
 * Runs the SQL that DatabaseSchema builds, one statement at a time, through the executor the
 * caller passes in. A fresh file gets its tables in the order of DatabaseSchema::tables(), each
 * followed by its own indexes, and the triggers last. No step here opens or commits a transaction,
 * so whether a failed run leaves part of the schema behind depends on the caller.
 */
#include "database/database_creation_steps.h"

#include "database/database_schema.h"

namespace {

// The tables that the oldest files already had; everything else may be
// missing from a file and is created only when absent.
bool isOriginalTable(const QString& table) {
  static const QStringList original = {
      "StudySets",          "StudyVisualInfos", "StudyDocuments",     "StudyDocumentVisualInfos", "DocCards",
      "DocCardContents",    "MindMaps",         "MindMapNodes",       "ExPages",                  "TextOrPictureInfos",
      "PenBoxs",            "DrawPaths",        "HyperLinks",         "Tapes",                    "DocumentLayers",
      "InfiniteCanvasConfigs", "ModuleSettings"};
  return original.contains(table);
}

}  // namespace

QCoro::Task<void> DatabaseCreationSteps::createTableAsync(tk::SqlExecutor& txn, QString table, bool ifNotExists) {
  co_await createTableWithoutIndexesAsync(txn, table, ifNotExists);
  co_await createIndexesAsync(txn, table);
}

QCoro::Task<void> DatabaseCreationSteps::createTableWithoutIndexesAsync(tk::SqlExecutor& txn, QString table,
                                                                       bool ifNotExists) {
  co_await txn.execute(DatabaseSchema::createTableSql(DatabaseSchema::table(table), ifNotExists));
}

QCoro::Task<void> DatabaseCreationSteps::createIndexesAsync(tk::SqlExecutor& txn, QString table) {
  for (const auto& index : DatabaseSchema::indexes()) {
    if (table == QLatin1String(index.table)) co_await txn.execute(DatabaseSchema::createIndexSql(index));
  }
}

QCoro::Task<void> DatabaseCreationSteps::createStrokeCacheTriggersAsync(tk::SqlExecutor& txn) {
  for (const auto& sql : DatabaseSchema::strokeCacheTriggerSql()) co_await txn.execute(sql);
}

QCoro::Task<void> DatabaseCreationSteps::createAllAsync(tk::SqlExecutor& txn) {
  for (const auto& table : DatabaseSchema::tables()) {
    const QString name = QString::fromLatin1(table.name);
    // StudySets gets a plain CREATE TABLE, which fails on a file that already has it, while
    // ReviewCards gets IF NOT EXISTS.
    co_await createTableAsync(txn, name, !isOriginalTable(name));
  }
  // The triggers sit on DrawPaths, so CREATE TRIGGER would fail before that table exists.
  co_await createStrokeCacheTriggersAsync(txn);
}
