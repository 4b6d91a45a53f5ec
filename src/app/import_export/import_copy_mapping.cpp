/*
 * Gives the rows of a package new ids for an import and translates references to them. build must
 * run first: it walks the packaged tables once and fills one old-to-new map per table. The lookups
 * then only read those maps, so a row and the references to it get the same new id.
 */
#include "import_export/import_copy_mapping.h"

#include <QUuid>

#include "import_export/study_set_package_tables.h"

namespace {

// A shared empty map, so that of() can return a reference for a table without one.
const _ImportCopyMapping::IdMap kNoIds;

}  // namespace

// Rows without a non-empty text id are skipped. If an id occurs twice, the later insert replaces
// the earlier one, leaving one new id for both.
_ImportCopyMapping::IdMap _ImportCopyMapping::_buildIdMap(const tk::Json& rows) {
  IdMap ids;
  if (!rows.is_array()) return ids;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    const auto id = row.find("id");
    if (id == row.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
    ids.insert(tk::json::toText(*id), QUuid::createUuid().toString(QUuid::WithoutBraces));
  }
  return ids;
}

_ImportCopyMapping _ImportCopyMapping::build(const tk::Json& tables, const QString& targetStudySetId) {
  _ImportCopyMapping mapping;
  mapping.studySetId = targetStudySetId;
  for (const QString& table : StudySetPackageTables::all()) {
    // Documents and canvas configurations are keyed by their path.
    if (table == QLatin1String("StudyDocuments") || table == QLatin1String("InfiniteCanvasConfigs")) continue;
    const auto rows = tables.find(table.toStdString());
    mapping.ids.insert(table, rows == tables.end() ? IdMap() : _buildIdMap(*rows));
  }
  return mapping;
}

const _ImportCopyMapping::IdMap& _ImportCopyMapping::of(const QString& table) const {
  const auto found = ids.constFind(table);
  return found == ids.constEnd() ? kNoIds : *found;
}

tk::Json _ImportCopyMapping::_mapRequired(const QString& table, const tk::Json& value) const {
  const QString text = value.is_null() ? QString() : tk::json::textForm(value);
  if (text.isEmpty()) throw std::runtime_error("导入副本时缺少对象 ID");
  // The second argument is the fallback: an id the table's map lacks comes back unchanged.
  return of(table).value(text, text).toStdString();
}

tk::Json _ImportCopyMapping::_mapNullable(const QString& table, const tk::Json& value) const {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return nullptr;
  const QString text = tk::json::toText(value);
  return of(table).value(text, text).toStdString();
}
