#pragma once

// Builds note.db files as earlier releases left them: the tables, columns,
// indexes and triggers of the current schema that existed at a version.
#include "toolkit/sqlite/sqlite_worker.h"

#include <QString>
#include <QStringList>

namespace tk::test {

class LegacyDatabaseFile {
 public:
  // The version a table, column or index first appeared in; 1 for the
  // oldest ones.
  static int tableSince(const QString& table);
  static int columnSince(const QString& table, const QString& column);
  static int indexSince(const QString& index);

  // Creates the schema of `version` in an empty file and sets its version.
  static void create(const QString& path, int version);
  // The PRAGMA table_info lines ("table|column|type|notnull|default|pk") that
  // a file upgraded from `version` must end with, made from those of a fresh
  // file: the columns an upgrade added stand at the end of their table in
  // the order the steps added them, some with the defaults an upgrade gives.
  static QStringList upgradedColumnListing(const QStringList& freshListing, int version);
  static QStringList columnListing(SqlExecutor& database);
  // The listing of a fresh schema, as kept beside the tests.
  static QStringList freshColumnListing();
};

}  // namespace tk::test
