/*
 * Builds the in-memory rows for an imported PDF or a new canvas; both go through one helper, so
 * they differ only in name, alias and type. Nothing here touches the disk or saves a row.
 */
#include "services/import/imported_document_record.h"

#include <QDateTime>
#include <QFileInfo>

// Only the last extension goes: "lecture.v2.pdf" shows as "lecture.v2". There is no fallback, so
// ".pdf" gives an empty alias.
QString ImportedDocumentRecord::defaultAliasName(const QString& fileName) {
  return QFileInfo(fileName).completeBaseName().trimmed();
}

StudyDocument ImportedDocumentRecord::pdf(const QString& studySetId, const QString& fileName) {
  return _document(studySetId, fileName, defaultAliasName(fileName), DocumentType::pdf);
}

StudyDocument ImportedDocumentRecord::canvas(const QString& studySetId, const QString& aliasName) {
  return _document(studySetId, aliasName + QStringLiteral(".canvas"), aliasName, DocumentType::infiniteCanvas);
}

StudyDocument ImportedDocumentRecord::_document(const QString& studySetId, const QString& fileName,
                                                const QString& aliasName, DocumentType type) {
  // The creation time is local time, taken at this call. Members not named here keep the defaults
  // of StudyDocument.
  return StudyDocument{.studysetId = studySetId,
                       .filePathName = fileName,
                       .aliasName = aliasName,
                       .type = type,
                       .creationTime = QDateTime::currentDateTime(),
                       .position = QString(),
                       .kuotuLeft = 0,
                       .kuotuRight = 0};
}
