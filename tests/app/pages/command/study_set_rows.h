#pragma once

// Rows of a study set in the test's note.db, written and read with plain
// SQL. A row names only the columns a test cares about; every other
// required column gets an empty value of its type.
#include "../../database/schema_row.h"
#include "../../database/test_database.h"
#include "database/database_schema.h"
#include "support/write_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tk::test {

inline tk::SqlRows queryRows(const QString& sql, tk::SqlArgs args = {}) { return run(database()->query(sql, args)); }

// The ids of the table's rows, in id order.
inline QStringList idsIn(const QString& table, const QString& where = QStringLiteral("1")) {
  QStringList ids;
  for (const auto& row : queryRows(QStringLiteral("SELECT id FROM %1 WHERE %2 ORDER BY id").arg(table, where))) {
    ids << tk::json::toText(row["id"]);
  }
  return ids;
}

inline tk::Json valueIn(const QString& table, const QString& id, const char* column) {
  const auto rows = queryRows(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(QString::fromLatin1(column), table),
                              {id.toStdString()});
  return rows.empty() ? tk::Json() : rows.front()[column];
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline const QStringList& contentTables() {
  static const QStringList tables = {"StudyDocuments",
                                     "StudyDocumentVisualInfos",
                                     "DrawPaths",
                                     "BeautifiedHandwritingGlyphs",
                                     "TextOrPictureInfos",
                                     "Tapes",
                                     "DocumentLayers",
                                     "ExPages",
                                     "StudyDocumentBookmarks",
                                     "StudyDocumentOutlines",
                                     "StudyDocumentOutlineViewStates",
                                     "StudyDocumentOutlineImportStates",
                                     "InfiniteCanvasConfigs",
                                     "DocCards",
                                     "DocCardContents",
                                     "HyperLinks",
                                     "MindMapNodes",
                                     "ReviewCardGroups",
                                     "ReviewCards",
                                     "ReviewRecords",
                                     "ReviewDrawPaths",
                                     "ReviewObjects"};
  return tables;
}

using StoredRows = std::map<std::string, std::vector<std::string>>;

// Every row of the content tables, as JSON text, in key order.
inline StoredRows storedRows() {
  StoredRows rows;
  for (const QString& table : contentTables()) {
    for (const auto& row : queryRows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table))) {
      rows[table.toStdString()].push_back(row.dump());
    }
  }
  return rows;
}

// Table by table, so that a failure names the table that differs.
inline void expectSameRows(const StoredRows& actual, const StoredRows& expected) {
  for (const QString& table : contentTables()) {
    const std::string name = table.toStdString();
    EXPECT_EQ(actual.count(name) ? actual.at(name) : std::vector<std::string>{},
              expected.count(name) ? expected.at(name) : std::vector<std::string>{})
        << name;
  }
}

}  // namespace tk::test
