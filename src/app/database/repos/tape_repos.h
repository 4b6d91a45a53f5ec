#pragma once

#include "database/models/tape.h"
#include "database/repos/repos_base.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <vector>

// Memory tapes, reported to the sync journal as "Tape". Most writes run in a
// transaction the tape controller opened for one edit; a false result asks
// the caller to roll it back.
class TapeRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<Tape>> getListByStudysetAsync(QString studySetId);
  QCoro::Task<std::vector<Tape>> getListAsync(QString studySetId, QString filePathName);
  // The stored tapes of those ids, read inside the caller's transaction.
  QCoro::Task<std::vector<Tape>> getListByIdsAsync(QStringList tapeIds, tk::SqlTransaction& txn);
  QCoro::Task<bool> updateAsync(Tape tape, tk::SqlTransaction& txn);
  QCoro::Task<bool> insertListAsync(std::vector<Tape> tapes, tk::SqlTransaction& txn);
  // A tape without a row fails the whole list.
  QCoro::Task<bool> updateListAsync(std::vector<Tape> tapes, tk::SqlExecutor& txn);
  QCoro::Task<bool> deleteListAsync(QStringList tapeIds, tk::SqlTransaction& txn);
  QCoro::Task<void> deleteByStudySetAsync(QString studySetId);

 private:
  QCoro::Task<std::vector<Tape>> readAsync(QString where, tk::SqlArgs args);
};
