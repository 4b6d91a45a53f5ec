/*
 * Stores the documents of study sets in "StudyDocuments", where a row is found by studysetId and
 * filePathName together. Full writes take their columns from toMap() and go on to
 * SyncChangeRecorder once the database call has returned true. updateMapAsync writes chosen
 * columns under the same key, and updateLocalPositionAsync is a one-column case of it. Reads, the
 * count and the removal of a whole set need only study set ids.
 */
#include "database/repos/study_document_repos.h"

#include "database/models/record_values.h"
#include "database/repos/sync_change_recorder.h"

#include <QDebug>

namespace {

const QString kStudyDocumentTable = QStringLiteral("StudyDocuments");
const QString kStudyDocumentObjectType = QStringLiteral("StudyDocument");
const QString kStudyDocumentUpdateFailed = QStringLiteral("更新失败: ");
const QString kByKey = QStringLiteral("\"studysetId\" = ? AND \"filePathName\" = ?");

// The order must match the two marks in kByKey: studysetId first, filePathName second.
tk::SqlArgs keyOf(const StudyDocument& document) {
  return {document.studysetId.toStdString(), document.filePathName.toStdString()};
}

void logUpdate(const StudyDocument& document) {
  qInfo().noquote() << QStringLiteral(
                           "[StudyDocumentSyncDiag] action=updateAsync, studySetId=%1, filePathName=%2, aliasName=%3, "
                           "type=%4, kuotuLeft=%5, kuotuRight=%6, coverPathName=%7")
                           .arg(document.studysetId, document.filePathName, document.aliasName,
                                documentTypeName(document.type))
                           .arg(document.kuotuLeft)
                           .arg(document.kuotuRight)
                           .arg(document.coverPathName.value_or(QStringLiteral("-")));
}

}  // namespace

QCoro::Task<std::vector<StudyDocument>> StudyDocumentRepos::getListAsync(QString studySetId) {
  const auto rows =
      co_await readRowsAsync(kStudyDocumentTable, QStringLiteral("\"studysetId\" = ?"), {studySetId.toStdString()}, {}, nullptr);
  co_return RecordRows::read<StudyDocument>(kStudyDocumentTable, rows);
}

QCoro::Task<bool> StudyDocumentRepos::insertAsync(StudyDocument document) {
  tk::Json row = document.toMap();
  // Without it an upgraded file would mark the new row as holding points.
  row["canvasCoordinateUnitVersion"] = 1;
  // The object type stays empty in this call; the report is made by hand below, and only for a row
  // that was really inserted.
  const bool inserted = co_await insertRowAsync(kStudyDocumentTable, {}, std::move(row), document.filePathName, document.studysetId,
                                                QStringLiteral("添加失败: "), nullptr);
  if (inserted) {
    // Built from a fresh toMap(), so the canvasCoordinateUnitVersion forced above goes into the
    // stored row without being carried over to the reported map.
    SyncChangeRecorder::recordUpsertAsync(document.filePathName, kStudyDocumentObjectType, document.toMap(), document.studysetId);
  }
  co_return inserted;
}

QCoro::Task<bool> StudyDocumentRepos::updateAsync(StudyDocument document) {
  // Key and new values come from the same document, so this cannot rename one: a changed
  // filePathName would look for a row under the new name.
  const bool updated =
      co_await updateColumnsAsync(kStudyDocumentTable, document.toMap(), kByKey, keyOf(document), kStudyDocumentUpdateFailed, nullptr);
  if (!updated) co_return false;
  logUpdate(document);
  SyncChangeRecorder::recordUpsertAsync(document.filePathName, kStudyDocumentObjectType, document.toMap(), document.studysetId);
  co_return true;
}

QCoro::Task<bool> StudyDocumentRepos::updateMapAsync(StudyDocument document, tk::Json columns) {
  // Only the key fields of the document are used; its other fields are not written.
  co_return co_await updateColumnsAsync(kStudyDocumentTable, std::move(columns), kByKey, keyOf(document), kStudyDocumentUpdateFailed, nullptr);
}

QCoro::Task<bool> StudyDocumentRepos::updateLocalPositionAsync(StudyDocument document, QString position) {
  co_return co_await updateMapAsync(std::move(document), {{"position", position.toStdString()}});
}

QCoro::Task<bool> StudyDocumentRepos::deleteStudySetAsync(QString studySetId) {
  co_return co_await deleteRowsAsync(kStudyDocumentTable, QStringLiteral("\"studysetId\" = ?"), {studySetId.toStdString()},
                                     QStringLiteral("删除失败: "), nullptr);
}

QCoro::Task<qint64> StudyDocumentRepos::countByStudySetIdsAsync(QStringList studySetIds) {
  // Answered without a query, so the IN list below has at least one mark.
  if (studySetIds.isEmpty()) co_return 0;
  QStringList marks;
  tk::SqlArgs args;
  for (const auto& id : studySetIds) {
    marks << QStringLiteral("?");
    args.push_back(id.toStdString());
  }
  auto database = co_await getDatabase();
  // Three ids give IN (?,?,?) with three arguments. COUNT(*) without GROUP BY yields one row even
  // when nothing matches, which is why rows.at(0) can be read unchecked. An id listed twice does
  // not count its documents twice.
  const auto rows = co_await database->query(
      QStringLiteral("SELECT COUNT(*) AS \"count\" FROM \"StudyDocuments\" WHERE \"studysetId\" IN (%1)")
          .arg(marks.join(u',')),
      std::move(args));
  co_return tk::json::integerAt(rows.at(0), "count");
}
