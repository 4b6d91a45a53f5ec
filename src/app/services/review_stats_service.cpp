#include "services/review_stats_service.h"

#include "database/db_helper.h"
#include "services/review_stats_calculator.h"
#include "services/sync/sync_local_store.h"
#include "toolkit/di/container.h"
#include "utils/study_set_owners.h"

namespace {

QString ownerMarks(const QStringList& owners) {
  QStringList marks;
  for (qsizetype i = 0; i < owners.size(); ++i) marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

tk::SqlArgs ownerArgs(const QStringList& owners) {
  tk::SqlArgs args;
  for (const auto& owner : owners) args.push_back(owner.toStdString());
  return args;
}

bool warnsOf(const SyncStudySetSetting& setting) {
  if (!setting.syncEnabled || setting.syncPaused) return false;
  switch (setting.lastSyncStatus) {
    case StudySetSyncStatus::pending:
    case StudySetSyncStatus::syncing:
    case StudySetSyncStatus::cloudUpdate:
    case StudySetSyncStatus::failed:
    case StudySetSyncStatus::deletePending:
      return true;
    default:
      return false;
  }
}

}  // namespace

QCoro::Task<bool> ReviewStatsService::_hasSyncWarningAsync(QStringList owners) {
  auto& container = tk::Container::instance();
  if (!container.isRegistered<SyncLocalStore>()) co_return false;
  const auto settings = co_await container.find<SyncLocalStore>()->getSettingsForOwnerAccountIdsAsync(owners);
  co_return std::any_of(settings.cbegin(), settings.cend(), warnsOf);
}

QCoro::Task<ReviewStatsDataSet> ReviewStatsService::_loadDataSetFromDatabaseAsync() {
  const QStringList owners = StudySetOwners::visibleOwnerAccountIds();
  const QString visibleSet =
      QStringLiteral("s.\"trashedAt\" IS NULL AND s.\"ownerAccountId\" IN (%1)").arg(ownerMarks(owners));
  auto database = co_await DBHelper::instance().database();
  ReviewStatsDataSet dataSet;
  dataSet.groupRows = co_await database->query(
      QStringLiteral(
          "SELECT g.* FROM \"ReviewCardGroups\" g JOIN \"StudySets\" s ON s.\"id\" = g.\"studySetId\" WHERE ") +
          visibleSet,
      ownerArgs(owners));
  dataSet.cardRows = co_await database->query(
      QStringLiteral("SELECT c.* FROM \"ReviewCards\" c JOIN \"ReviewCardGroups\" g ON g.\"id\" = c.\"groupId\" JOIN "
                     "\"StudySets\" s ON s.\"id\" = c.\"studySetId\" WHERE g.\"isDeleted\" = 0 AND ") +
          visibleSet,
      ownerArgs(owners));
  dataSet.recordRows = co_await database->query(
      QStringLiteral("SELECT r.* FROM \"ReviewRecords\" r JOIN \"ReviewCards\" c ON c.\"id\" = r.\"reviewCardId\" JOIN "
                     "\"ReviewCardGroups\" g ON g.\"id\" = c.\"groupId\" JOIN \"StudySets\" s ON s.\"id\" = "
                     "c.\"studySetId\" WHERE g.\"isDeleted\" = 0 AND ") +
          visibleSet,
      ownerArgs(owners));
  dataSet.hasSyncWarning = co_await _hasSyncWarningAsync(owners);
  co_return dataSet;
}

QCoro::Task<ReviewStatsSummary> ReviewStatsService::loadSummaryAsync() {
  const QDateTime now = QDateTime::currentDateTime();
  const ReviewStatsDataSet dataSet = co_await _loadDataSetFromDatabaseAsync();
  co_return ReviewStatsCalculator::calculate(dataSet, now);
}
