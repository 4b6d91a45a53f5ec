#pragma once

#include "toolkit/sqlite/sql_types.h"

#include <QString>

// How a row of a synced content table is named in the sync journal.
class SyncedRow {
 public:
  // "DrawPaths" -> "DrawPath"; every content table is named in the singular.
  static QString objectTypeOf(const QString& table);
  // The filePathName for the two tables keyed by document, else the id.
  static QString objectIdOf(const QString& table, const tk::SqlRow& row);
  static QString textOf(const tk::SqlRow& row, const char* column);
  static void recordUpsert(const QString& table, const tk::SqlRow& row, const QString& studySetId);
  static void recordDelete(const QString& table, const tk::SqlRow& row, const QString& studySetId);
};
