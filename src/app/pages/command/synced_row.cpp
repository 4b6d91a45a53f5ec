/*
 * Derives the id and type of a row from its table name and columns and hands them to the change
 * recorder; an upsert passes the whole row along, a delete only its identity.
 */
#include "pages/command/synced_row.h"

#include "database/repos/sync_change_recorder.h"

namespace {

bool isKeyedByDocument(const QString& table) {
  return table == QLatin1String("StudyDocuments") || table == QLatin1String("InfiniteCanvasConfigs");
}

}  // namespace

// Cuts exactly one letter, so it relies on table names whose plural is a plain s.
QString SyncedRow::objectTypeOf(const QString& table) { return table.chopped(1); }

QString SyncedRow::textOf(const tk::SqlRow& row, const char* column) {
  // A row that is no object, a missing column, a null and a number all give an empty string.
  return row.is_object() && row.contains(column) && row.at(column).is_string() ? tk::json::toText(row.at(column))
                                                                               : QString();
}

QString SyncedRow::objectIdOf(const QString& table, const tk::SqlRow& row) {
  return textOf(row, isKeyedByDocument(table) ? "filePathName" : "id");
}

void SyncedRow::recordUpsert(const QString& table, const tk::SqlRow& row, const QString& studySetId) {
  SyncChangeRecorder::recordUpsertAsync(objectIdOf(table, row), objectTypeOf(table), row, studySetId);
}

void SyncedRow::recordDelete(const QString& table, const tk::SqlRow& row, const QString& studySetId) {
  SyncChangeRecorder::recordDeleteAsync(objectIdOf(table, row), objectTypeOf(table), studySetId);
}
