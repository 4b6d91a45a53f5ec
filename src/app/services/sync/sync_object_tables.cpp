/*
 * Maps each synced object type to its table and builds the SQL that finds a study set's rows
 * there. One static list is the source: the lookup by type and the list of type names are both
 * derived from it on first use and then kept. The query builders work on an entry of that list,
 * and rowIdOf turns an object id into the value to look for in the entry's id column.
 */
#include "services/sync/sync_object_tables.h"

#include "database/database_schema.h"
#include "import_export/study_set_package_tables.h"

#include <QHash>

namespace {

struct SyncObjectTableEntry {
  const char* objectType;
  SyncObjectTable table;
};

const std::vector<SyncObjectTableEntry>& entries() {
  // Built once and not changed afterwards, so the pointers SyncObjectTable::of hands out into it
  // stay valid; growing the vector at run time could leave them dangling.
  static const std::vector<SyncObjectTableEntry> list = {
      {"StudySet", {"StudySets", "id", "id"}},
      {"StudyDocument", {"StudyDocuments", "studysetId", "filePathName"}},
      {"DrawPath", {"DrawPaths", "studySetId", "id"}},
      {"BeautifiedHandwritingGlyph", {"BeautifiedHandwritingGlyphs", "studySetId", "id"}},
      {"Tape", {"Tapes", "studySetId", "id"}},
      {"ExPage", {"ExPages", "studySetId", "id"}},
      {"HyperLink", {"HyperLinks", "studysetId", "id"}},
      {"DocumentLayer", {"DocumentLayers", "studySetId", "id"}},
      {"StudyDocumentOutline", {"StudyDocumentOutlines", "studySetId", "id"}},
      {"StudyDocumentBookmark", {"StudyDocumentBookmarks", "studySetId", "id"}},
      {"TextOrPictureInfo", {"TextOrPictureInfos", "studySetId", "id"}},
      {"DocCard", {"DocCards", "studysetId", "id"}},
      {"DocCardContent", {"DocCardContents", "studysetId", "id"}},
      {"MindMap", {"MindMaps", "studySetId", "id"}},
      {"MindMapNode", {"MindMapNodes", "studySetId", "id"}},
      {"MindMapBackgroundBoard", {"MindMapBackgroundBoards", "studySetId", "id"}},
      {"MindMapFreeText", {"MindMapFreeTexts", "studySetId", "id"}},
      {"InfiniteCanvasConfig", {"InfiniteCanvasConfigs", "studySetId", "filePathName"}},
      {"ReviewCardGroup", {"ReviewCardGroups", "studySetId", "id"}},
      {"ReviewCard", {"ReviewCards", "studySetId", "id"}},
      {"ReviewRecord", {"ReviewRecords", "", "id"}},
      {"ReviewDrawPath", {"ReviewDrawPaths", "studySetId", "id"}},
      {"ReviewObject", {"ReviewObjects", "studySetId", "id"}},
  };
  return list;
}

}  // namespace

const SyncObjectTable* SyncObjectTable::of(const QString& objectType) {
  static const QHash<QString, const SyncObjectTable*> byType = [] {
    QHash<QString, const SyncObjectTable*> map;
    for (const auto& entry : entries()) map.insert(QLatin1String(entry.objectType), &entry.table);
    return map;
  }();
  return byType.value(objectType, nullptr);
}

const QStringList& SyncObjectTable::objectTypes() {
  static const QStringList types = [] {
    QStringList list;
    for (const auto& entry : entries()) list << QLatin1String(entry.objectType);
    return list;
  }();
  return types;
}

QString SyncObjectTable::rowIdOf(const QString& objectType, const QString& objectId) {
  if (objectType != QLatin1String("InfiniteCanvasConfig")) return objectId;
  // For "s1::a::b.pdf" the first separator is at 2, so the text from 4 on, "a::b.pdf", is the
  // result; a later "::" stays part of the path.
  const qsizetype separator = objectId.indexOf(QLatin1String("::"));
  return separator < 0 ? objectId : objectId.mid(separator + 2);
}

// A table keyed by the id alone is read by id: an index that begins with
// the set's column would have the read visit every row of the set.
QString SyncObjectTable::presentIdsQuery() const {
  const bool keyedById = DatabaseSchema::table(table).keyColumns() == QStringList{idColumn};
  // The unary plus keeps SQLite from using an index for the set condition, yet the condition still
  // filters the rows.
  return QStringLiteral("SELECT %3 AS rowId FROM %1 WHERE %4%2 AND %3 IN (SELECT value FROM json_each(?))")
      .arg(table, studySetCondition(), idColumn, keyedById ? QStringLiteral("+") : QString());
}

QString SyncObjectTable::studySetCondition() const {
  // A study set is its own owner, so its row is matched by its id.
  if (table == QLatin1String("StudySets")) return QStringLiteral("\"id\" = ?");
  return StudySetPackageTables::studySetCondition(table);
}
