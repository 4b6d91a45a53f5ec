#pragma once

#include "database/models/study_document.h"
#include "database/repos/repos_base.h"

#include <vector>

// The documents of study sets. Inserts and full rewrites are reported to
// the sync journal under the document's filePathName; partial updates, the
// saved view transform among them, are not.
class StudyDocumentRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<StudyDocument>> getListAsync(QString studySetId);
  // New documents are millimetre documents whatever the column's default.
  QCoro::Task<bool> insertAsync(StudyDocument document);
  QCoro::Task<bool> updateAsync(StudyDocument document);
  // Only the given columns; keys that are no column of the table fail it.
  QCoro::Task<bool> updateMapAsync(StudyDocument document, tk::Json columns);
  QCoro::Task<bool> updateLocalPositionAsync(StudyDocument document, QString position);
  // True when the study set had a document.
  QCoro::Task<bool> deleteStudySetAsync(QString studySetId);
  QCoro::Task<qint64> countByStudySetIdsAsync(QStringList studySetIds);
};
