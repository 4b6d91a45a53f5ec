/*
 * Brings study set content of an older schema up to the current one, one version at a time. Each
 * step rebuilds the tables and leaves the change of a single row to StudySetContentRowMigrator.
 * Steps from versions 1 and 4 first note a coordinate space for each document, since a tape row is
 * migrated with the space of the document it lies on.
 */
#include "import_export/content_schema_migrator.h"

#include <cmath>

#include "services/study_set_content_row_migrator.h"
#include "base/format_error.h"

namespace {

QString keyText(const tk::Json& row, const char* key) {
  const auto found = row.find(key);
  return found == row.end() || found->is_null() ? QString() : tk::json::textForm(*found);
}

}  // namespace

QString ContentSchemaMigrator::minimumAppVersionForContentSchema(qint64 version) {
  // Version 4 gives "1.4.0"; from 7 on there is no number, only a wording that names the content
  // version.
  if (version <= 1) return QStringLiteral("1.1.0");
  if (version <= 6) return QStringLiteral("1.%1.0").arg(version);
  return QStringLiteral("支持学习集内容结构 v%1 的最新版本").arg(version);
}

QString ContentSchemaMigrator::upgradeMessage(qint64 version) {
  return QStringLiteral("当前版本无法打开该学习集，请升级到 ") + minimumAppVersionForContentSchema(version) +
         QStringLiteral(" 或更高版本后再试");
}

tk::Json ContentSchemaMigrator::migrateToCurrent(const tk::Json& data, qint64 fromVersion) {
  if (fromVersion > currentContentSchemaVersion) throw FormatError(upgradeMessage(fromVersion));
  tk::Json migrated = data;
  // Starting at 3 the steps run 3 to 4, 4 to 5 and so on, each on the result of the last. Data
  // already at the current version comes back as a plain copy.
  for (qint64 version = fromVersion; version < currentContentSchemaVersion; ++version) {
    migrated = _migrateOneVersion(std::move(migrated), version, version + 1);
  }
  return migrated;
}

tk::Json ContentSchemaMigrator::_migrateOneVersion(tk::Json data, qint64 from, qint64 to) {
  const int rowFrom = int(from);
  const int rowTo = int(to);
  if (from == 1 || from == 4) return _migrateTableRows(data, rowFrom, rowTo, _documentCoordinateSpaces(data));
  if (from == 2 || from == 3 || from == 5 || from == 6) return _migrateTableRows(data, rowFrom, rowTo);
  // These steps change no rows. A start version below 1 or above 10 reaches the throw, so a
  // further schema version needs its own branch here.
  if (from >= 7 && from <= 10) return data;
  throw FormatError(QStringLiteral("不支持的学习集内容结构迁移: v%1 -> v%2").arg(from).arg(to));
}

tk::Json ContentSchemaMigrator::_migrateTableRows(const tk::Json& data, int from, int to,
                                                  const DocumentSpaces& documentSpaces) {
  tk::Json copy = data;
  if (!copy.contains("tables") || !copy["tables"].is_object()) return copy;
  tk::Json tables = tk::Json::object();
  for (const auto& [name, rows] : copy["tables"].items()) {
    const QString table = QString::fromStdString(name);
    if (!rows.is_array()) {
      tables[name] = rows;
      continue;
    }
    tk::Json migratedRows = tk::Json::array();
    for (const auto& row : rows) {
      // Entries that are not objects are kept as they are, like tables that are not arrays, so
      // nothing is lost from the content.
      if (!row.is_object()) {
        migratedRows.push_back(row);
        continue;
      }
      // Stays empty for other tables, for tapes whose document is not listed and for steps without
      // a space map; that differs from a known space of 0.
      std::optional<int> space;
      if (table == QLatin1String("Tapes")) {
        const auto found = documentSpaces.find(_documentKey(row));
        if (found != documentSpaces.end()) space = found->second;
      }
      migratedRows.push_back(StudySetContentRowMigrator::migrateRowToCurrent(from, space, row, table, to));
    }
    tables[name] = std::move(migratedRows);
  }
  copy["tables"] = std::move(tables);
  return copy;
}

ContentSchemaMigrator::DocumentSpaces ContentSchemaMigrator::_documentCoordinateSpaces(const tk::Json& data) {
  DocumentSpaces spaces;
  if (!data.contains("tables") || !data.at("tables").is_object()) return spaces;
  const tk::Json& tables = data.at("tables");
  if (!tables.contains("StudyDocuments") || !tables.at("StudyDocuments").is_array()) return spaces;
  for (const auto& row : tables.at("StudyDocuments")) {
    if (!row.is_object()) continue;
    const auto type = row.find("type");
    // A missing or non-numeric type counts as 0, and a fraction is cut off: 1.9 becomes 1 and so
    // gives space 2.
    qint64 documentType = 0;
    if (type != row.end() && type->is_number()) {
      documentType = type->is_number_integer() ? type->get<qint64>() : qint64(std::trunc(type->get<double>()));
    }
    // If two rows share a key, the later one decides.
    spaces[_documentKey(row)] = documentType == 1 ? 2 : 0;
  }
  return spaces;
}

ContentSchemaMigrator::DocumentKey ContentSchemaMigrator::_documentKey(const tk::Json& row) {
  // Documents and tapes spell this column differently, studysetId and studySetId; both must yield
  // the same key or the lookup for tapes finds nothing.
  const QString studySetId = row.contains("studySetId") ? keyText(row, "studySetId") : keyText(row, "studysetId");
  return {studySetId, keyText(row, "filePathName")};
}
