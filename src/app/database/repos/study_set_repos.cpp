/*
 * Keeps the "StudySets" table. List reads collect SQL conditions and their arguments side by side,
 * and readAsync joins the conditions with AND. Changes to single columns all end in
 * updateByIdAsync, while updateAsync rewrites the row from toMap(). The trash is no separate
 * table: a set is in it while its trashedAt is not null. Only insertAsync runs on an executor
 * given by the caller.
 */
#include "database/repos/study_set_repos.h"

#include "database/models/record_values.h"

namespace {

const QString kStudySetTable = QStringLiteral("StudySets");
const QString kStudySetUpdateFailed = QStringLiteral("更新失败: ");

// A count of 3 gives "?,?,?" and 0 gives an empty string; the caller must bind exactly as many
// arguments.
QString placeholders(qsizetype count) {
  QStringList marks;
  for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(u',');
}

// No value means no restriction, which is how the scope "all" keeps both trashed and active sets.
std::optional<QString> scopeCondition(StudySetQueryScope scope) {
  switch (scope) {
    case StudySetQueryScope::active:
      return QStringLiteral("\"trashedAt\" IS NULL");
    case StudySetQueryScope::trashed:
      return QStringLiteral("\"trashedAt\" IS NOT NULL");
    case StudySetQueryScope::all:
      break;
  }
  return std::nullopt;
}

}  // namespace

QCoro::Task<std::vector<StudySet>> StudySetRepos::readAsync(QStringList conditions, tk::SqlArgs args) {
  // Arguments bind by position, so they must come in the order of the conditions. With no
  // conditions the joined text is empty and the read is not narrowed.
  const auto rows = co_await readRowsAsync(kStudySetTable, conditions.join(QStringLiteral(" AND ")), std::move(args), {}, nullptr);
  co_return RecordRows::read<StudySet>(kStudySetTable, rows);
}

QCoro::Task<std::vector<StudySet>> StudySetRepos::getListAsync(StudySetQueryScope scope,
                                                               std::optional<QStringList> ownerAccountIds) {
  QStringList conditions;
  tk::SqlArgs args;
  // An empty owner list drops the filter instead of matching nobody. Owners a and b with the
  // active scope give "ownerAccountId" IN (?,?) AND "trashedAt" IS NULL, with a and b as the
  // arguments.
  if (ownerAccountIds && !ownerAccountIds->isEmpty()) {
    conditions << QStringLiteral("\"ownerAccountId\" IN (%1)").arg(placeholders(ownerAccountIds->size()));
    for (const auto& owner : *ownerAccountIds) args.push_back(owner.toStdString());
  }
  // Scope conditions hold no marks, so adding one here leaves the argument order intact.
  if (auto condition = scopeCondition(scope)) conditions << *condition;
  co_return co_await readAsync(conditions, std::move(args));
}

QCoro::Task<std::vector<StudySet>> StudySetRepos::getByOwnerAccountIdAsync(QString ownerAccountId) {
  // Trashed sets are included. An empty id still makes a list of one, so it looks for sets with an
  // empty owner and does not turn into the unfiltered read.
  co_return co_await getListAsync(StudySetQueryScope::all, QStringList{ownerAccountId});
}

QCoro::Task<std::optional<StudySet>> StudySetRepos::getAsync(QString studySetId) {
  co_return co_await readRecordByIdAsync<StudySet>(kStudySetTable, studySetId, nullptr);
}

QCoro::Task<std::vector<StudySet>> StudySetRepos::getExpiredTrashedAsync(QDateTime time) {
  // The limit is encoded with the same RecordValues::millis that moveToTrashAsync stores; both
  // must keep the same unit for the comparison to hold.
  co_return co_await readAsync({QStringLiteral("\"trashedAt\" IS NOT NULL"), QStringLiteral("\"trashedAt\" <= ?")},
                               {RecordValues::millis(time)});
}

QCoro::Task<bool> StudySetRepos::insertAsync(StudySet studySet, tk::SqlExecutor& txn) {
  // Runs on the caller's executor, so the new row stands or falls with the other work done there.
  co_return co_await insertRowAsync(kStudySetTable, {}, studySet.toMap(), studySet.id, studySet.id,
                                    QStringLiteral("添加失败: "), &txn);
}

QCoro::Task<bool> StudySetRepos::updateAsync(StudySet studySet) {
  co_return co_await updateRowAsync(kStudySetTable, {}, studySet.toMap(), studySet.id, studySet.id, kStudySetUpdateFailed, nullptr);
}

QCoro::Task<bool> StudySetRepos::updateByIdAsync(QString studySetId, tk::Json columns) {
  co_return co_await updateColumnsAsync(kStudySetTable, std::move(columns), QStringLiteral("\"id\" = ?"),
                                        {studySetId.toStdString()}, kStudySetUpdateFailed, nullptr);
}

QCoro::Task<bool> StudySetRepos::updateMapAsync(StudySet studySet, tk::Json columns) {
  // Only the id of studySet counts; changes to its other fields are not saved.
  co_return co_await updateByIdAsync(studySet.id, std::move(columns));
}

QCoro::Task<bool> StudySetRepos::renameAsync(QString studySetId, QString name) {
  co_return co_await updateByIdAsync(studySetId, {{"name", name.toStdString()}});
}

QCoro::Task<bool> StudySetRepos::updateTagsAsync(QString studySetId, QString tagsJson) {
  co_return co_await updateByIdAsync(studySetId, {{"tags", tagsJson.toStdString()}});
}

QCoro::Task<bool> StudySetRepos::updateCoverPathAsync(QString studySetId, QString coverPath) {
  co_return co_await updateByIdAsync(studySetId, {{"coverPath", coverPath.toStdString()}});
}

QCoro::Task<bool> StudySetRepos::moveToTrashAsync(QString studySetId, QDateTime time) {
  co_return co_await updateByIdAsync(studySetId, {{"trashedAt", RecordValues::millis(time)}});
}

QCoro::Task<bool> StudySetRepos::restoreFromTrashAsync(QString studySetId) {
  // Null, not 0, is what puts the set back: the active scope tests for IS NULL.
  co_return co_await updateByIdAsync(studySetId, {{"trashedAt", nullptr}});
}

QCoro::Task<bool> StudySetRepos::enableProtectionAsync(QString studySetId, QString passwordHash, QString passwordSalt) {
  // Flag, salt and hash go in one update, so no reader finds a new hash beside an old salt. The
  // hash arrives ready made from the caller.
  co_return co_await updateByIdAsync(
      studySetId,
      {{"isProtected", 1}, {"passwordSalt", passwordSalt.toStdString()}, {"passwordHash", passwordHash.toStdString()}});
}

QCoro::Task<bool> StudySetRepos::changeProtectionPasswordAsync(QString studySetId, QString passwordHash,
                                                               QString passwordSalt) {
  // The same write as enabling, so it also turns protection on for a set that had none.
  co_return co_await enableProtectionAsync(studySetId, passwordHash, passwordSalt);
}

QCoro::Task<bool> StudySetRepos::disableProtectionAsync(QString studySetId) {
  // Salt and hash are cleared with the flag, so enabling protection again needs a new pair.
  co_return co_await updateByIdAsync(studySetId,
                                     {{"isProtected", 0}, {"passwordSalt", nullptr}, {"passwordHash", nullptr}});
}

QCoro::Task<bool> StudySetRepos::deleteAsync(QString studySetId) {
  // Removes the row itself, without asking whether the set was in the trash first.
  co_return co_await deleteRowAsync(kStudySetTable, {}, studySetId, QStringLiteral("删除失败: "), nullptr);
}
