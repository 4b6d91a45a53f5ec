#pragma once

#include "database/models/study_set.h"
#include "database/models/study_set_query_scope.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// The study sets. Nothing here is reported to the sync journal: sets travel
// through the sync engine's own study-set operations.
class StudySetRepos : public ReposBase {
 public:
  // The sets of the scope whose owner is one of ownerAccountIds (all owners
  // when it is absent or empty), in table order.
  QCoro::Task<std::vector<StudySet>> getListAsync(StudySetQueryScope scope,
                                                  std::optional<QStringList> ownerAccountIds = std::nullopt);
  QCoro::Task<std::vector<StudySet>> getByOwnerAccountIdAsync(QString ownerAccountId);
  QCoro::Task<std::optional<StudySet>> getAsync(QString studySetId);
  // The sets moved to the trash at or before the time.
  QCoro::Task<std::vector<StudySet>> getExpiredTrashedAsync(QDateTime time);

  QCoro::Task<bool> insertAsync(StudySet studySet, tk::SqlExecutor& txn);
  QCoro::Task<bool> updateAsync(StudySet studySet);
  // Only the given columns; keys that are no column of the table fail it.
  QCoro::Task<bool> updateByIdAsync(QString studySetId, tk::Json columns);
  QCoro::Task<bool> updateMapAsync(StudySet studySet, tk::Json columns);
  QCoro::Task<bool> renameAsync(QString studySetId, QString name);
  // The tags as JSON text, encoded by the caller.
  QCoro::Task<bool> updateTagsAsync(QString studySetId, QString tagsJson);
  QCoro::Task<bool> updateCoverPathAsync(QString studySetId, QString coverPath);
  QCoro::Task<bool> moveToTrashAsync(QString studySetId, QDateTime time);
  QCoro::Task<bool> restoreFromTrashAsync(QString studySetId);
  QCoro::Task<bool> enableProtectionAsync(QString studySetId, QString passwordHash, QString passwordSalt);
  QCoro::Task<bool> changeProtectionPasswordAsync(QString studySetId, QString passwordHash, QString passwordSalt);
  QCoro::Task<bool> disableProtectionAsync(QString studySetId);
  QCoro::Task<bool> deleteAsync(QString studySetId);

 private:
  QCoro::Task<std::vector<StudySet>> readAsync(QStringList conditions, tk::SqlArgs args);
};
