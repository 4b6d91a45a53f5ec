/*
 * Checks the query that tells which of a list of object ids have rows in a given study set. One
 * test reads SQLite's plan of that query for every synced type, the other runs it on real rows.
 */
#include "services/sync/sync_object_tables.h"

#include "app/database/schema_row.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::database;
using tk::test::run;

tk::SqlRows query(const QString& sql, tk::SqlArgs args) { return run(database()->query(sql, std::move(args))); }

// A journal run asks which of its objects still have rows: a read that
// walked a set's index would visit every stroke of a large set for it.
TEST(SyncObjectTable, ThePresenceReadOfEveryTypeLooksItsObjectsUpByTheirKey) {
  tk::test::TemporaryDataDirectory dataDir;
  for (const QString& type : SyncObjectTable::objectTypes()) {
    const SyncObjectTable& table = *SyncObjectTable::of(type);
    std::string plan;
    // EXPLAIN QUERY PLAN reports how SQLite would find the rows without reading them. The query
    // takes the set id and then the object ids as one JSON array.
    for (const auto& step : query("EXPLAIN QUERY PLAN " + table.presentIdsQuery(), {"set", "[\"a\"]"})) {
      plan += step["detail"].get<std::string>() + "; ";
    }
    // SEARCH means a lookup through a key or index; a full walk would read SCAN.
    const std::string byKey = "SEARCH " + table.table.toStdString() + " USING ";
    EXPECT_NE(plan.find(byKey), std::string::npos) << type.toStdString() << ": " << plan;
    // An index on the set alone would also read as SEARCH, so the id column must be part of the
    // lookup.
    EXPECT_NE(plan.find(table.idColumn.toStdString() + "=?"), std::string::npos) << type.toStdString() << ": " << plan;
  }
}

TEST(SyncObjectTable, ThePresenceReadFindsOnlyTheSetsOwnRows) {
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::insertRow("DrawPaths", {{"id", "mine"}, {"studySetId", "set"}, {"filePathName", "a.pdf"}});
  tk::test::insertRow("DrawPaths", {{"id", "other"}, {"studySetId", "elsewhere"}, {"filePathName", "a.pdf"}});
  const auto rows =
      query(SyncObjectTable::of("DrawPath")->presentIdsQuery(), {"set", R"(["mine", "other", "gone"])"});
  // "other" exists but belongs to another set, and "gone" exists nowhere; both are left out.
  EXPECT_EQ(rows, tk::SqlRows({{{"rowId", "mine"}}}));
}

}  // namespace
