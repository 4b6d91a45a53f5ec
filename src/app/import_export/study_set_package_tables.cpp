/*
 * Defines which tables make up a package and how the rows of one set are selected in each. Import
 * code loops over the list and puts the condition into its statements, so a change here alters
 * what is inserted, probed and deleted together.
 */
#include "import_export/study_set_package_tables.h"

#include "database/database_schema.h"
#include "database/repos/repos_base.h"

namespace {

const QString kOptionalTable = QStringLiteral("BeautifiedHandwritingGlyphs");

}  // namespace

const QStringList& StudySetPackageTables::all() {
  static const QStringList tables = {
      QStringLiteral("StudyDocuments"),      QStringLiteral("InfiniteCanvasConfigs"),
      QStringLiteral("StudyVisualInfos"),    QStringLiteral("StudyDocumentVisualInfos"),
      QStringLiteral("DocCards"),            QStringLiteral("DocCardContents"),
      QStringLiteral("MindMaps"),            QStringLiteral("MindMapNodes"),
      QStringLiteral("MindMapBackgroundBoards"), QStringLiteral("MindMapFreeTexts"),
      QStringLiteral("DrawPaths"),           kOptionalTable,
      QStringLiteral("TextOrPictureInfos"),  QStringLiteral("HyperLinks"),
      QStringLiteral("Tapes"),               QStringLiteral("DocumentLayers"),
      QStringLiteral("ExPages"),             QStringLiteral("ReviewCardGroups"),
      QStringLiteral("ReviewCards"),         QStringLiteral("ReviewDrawPaths"),
      QStringLiteral("ReviewObjects"),       QStringLiteral("ReviewRecords"),
  };
  return tables;
}

const QStringList& StudySetPackageTables::required() {
  static const QStringList tables = [] {
    // Derived from the full list, 21 of its 22 tables, so a table added there is required unless
    // it is also removed here.
    QStringList required = all();
    required.removeAll(kOptionalTable);
    return required;
  }();
  return tables;
}

bool StudySetPackageTables::isOptional(const QString& table) { return table == kOptionalTable; }

QString StudySetPackageTables::studySetCondition(const QString& table) {
  // The subquery reads ReviewCards, so this condition finds records only while the set's cards are
  // still stored.
  if (table == QLatin1String("ReviewRecords")) {
    return QStringLiteral("\"reviewCardId\" IN (SELECT \"id\" FROM \"ReviewCards\" WHERE \"studySetId\" = ?)");
  }
  // The column that holds the set id can differ by table, so its name is asked for rather than
  // written here.
  return DatabaseSchema::quoted(ReposBase::studySetColumn(table)) + QStringLiteral(" = ?");
}
