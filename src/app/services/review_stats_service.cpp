#include "services/review_stats_service.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include "database/db_helper.h"
#include "services/sync/sync_local_store.h"
#include "toolkit/di/container.h"
#include "utils/study_set_owners.h"

namespace {

QString ownerMarks(const QStringList& owners) {
  return QStringList(owners.size(), QStringLiteral("?")).join(QStringLiteral(", "));
}

tk::SqlArgs ownerArgs(const QStringList& owners) {
  tk::SqlArgs args;
  for (const auto& owner : owners) args.push_back(owner.toStdString());
  return args;
}

QString visibleSetCondition(const QStringList& owners) {
  return QStringLiteral("s.\"trashedAt\" IS NULL AND s.\"ownerAccountId\" IN (%1)").arg(ownerMarks(owners));
}

QString groupQuery(const QStringList& owners) {
  return QStringLiteral(
             "SELECT g.\"id\", g.\"isDeleted\" FROM \"ReviewCardGroups\" g JOIN \"StudySets\" s ON s.\"id\" = "
             "g.\"studySetId\" WHERE ") +
         visibleSetCondition(owners);
}

// Only the columns the statistics read: the record query alone may give
// hundreds of thousands of rows.
QString cardQuery(const QStringList& owners) {
  return QStringLiteral(
             "SELECT c.\"id\", c.\"groupId\", c.\"studySetId\", c.\"nextReviewTime\" FROM \"ReviewCards\" c JOIN "
             "\"ReviewCardGroups\" g ON g.\"id\" = c.\"groupId\" JOIN \"StudySets\" s ON s.\"id\" = c.\"studySetId\" "
             "WHERE g.\"isDeleted\" = 0 AND ") +
         visibleSetCondition(owners);
}

QString recordQuery(const QStringList& owners) {
  return QStringLiteral(
             "SELECT r.\"id\", r.\"reviewCardId\", r.\"reviewedAt\", r.\"difficulty\" FROM \"ReviewRecords\" r JOIN "
             "\"ReviewCards\" c ON c.\"id\" = r.\"reviewCardId\" JOIN \"ReviewCardGroups\" g ON g.\"id\" = "
             "c.\"groupId\" JOIN \"StudySets\" s ON s.\"id\" = c.\"studySetId\" WHERE g.\"isDeleted\" = 0 AND ") +
         visibleSetCondition(owners);
}

// Every answer, whoever's: a whole count keeps those of the cards the card
// query gave, which are the ones the record query selects, in a third of
// its time (it looks each answer's card, group and set up in turn).
const QString kEveryRecordQuery =
    QStringLiteral("SELECT \"id\", \"reviewCardId\", \"reviewedAt\", \"difficulty\" FROM \"ReviewRecords\"");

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
  auto database = co_await DBHelper::instance().database();
  ReviewStatsDataSet dataSet;
  dataSet.groupRows = co_await database->query(groupQuery(owners), ownerArgs(owners));
  dataSet.cardRows = co_await database->query(cardQuery(owners), ownerArgs(owners));
  dataSet.recordRows = co_await database->query(recordQuery(owners), ownerArgs(owners));
  dataSet.hasSyncWarning = co_await _hasSyncWarningAsync(owners);
  co_return dataSet;
}

QCoro::Task<ReviewStatsSummary> ReviewStatsService::loadSummaryAsync() {
  const QDateTime now = QDateTime::currentDateTime();
  const QStringList owners = StudySetOwners::visibleOwnerAccountIds();
  // Answers saved before the count's queries are in its rows. A count that
  // fails leaves no ledger that might lack them.
  _answeredCards.clear();
  std::shared_ptr<ReviewStatsLedger> previous = std::move(_ledger);
  auto database = co_await DBHelper::instance().database();
  // Hundreds of thousands of rows: each is read into the ledger on the
  // database's thread as it is stepped, so that none waits in a list, and
  // the ledger is closed on a worker, never on the loop.
  const auto reader = std::make_shared<ReviewStatsLedger::Reader>();
  co_await database->each(groupQuery(owners), ownerArgs(owners), [reader](const tk::SqlRow& row) { reader->addGroup(row); });
  co_await database->each(cardQuery(owners), ownerArgs(owners), [reader](const tk::SqlRow& row) { reader->addCard(row); });
  co_await database->each(kEveryRecordQuery, {}, [reader](const tk::SqlRow& row) { reader->addRecord(row); });
  const bool hasSyncWarning = co_await _hasSyncWarningAsync(owners);
  // The last count's ledger, as large, is let go there too.
  auto ledger = std::make_shared<ReviewStatsLedger>(co_await QtConcurrent::run(
      [reader, previous = std::move(previous)]() mutable {
        previous.reset();
        return std::move(*reader).finish();
      }));
  // An answer saved while the queries ran may be in some of them only.
  co_await _readAnsweredCardsAsync(*ledger, owners);
  _ledger = ledger;
  _ledgerOwners = owners;
  ReviewStatsSummary summary = ledger->summaryAt(now);
  summary.hasSyncWarning = hasSyncWarning;
  co_return summary;
}

QCoro::Task<ReviewStatsSummary> ReviewStatsService::loadSummaryAfterAnswerAsync() {
  const QDateTime now = QDateTime::currentDateTime();
  const QStringList owners = StudySetOwners::visibleOwnerAccountIds();
  if (!_ledger || owners != _ledgerOwners) co_return co_await loadSummaryAsync();
  const auto ledger = _ledger;
  co_await _readAnsweredCardsAsync(*ledger, owners);
  ReviewStatsSummary summary = ledger->summaryAt(now);
  summary.hasSyncWarning = co_await _hasSyncWarningAsync(owners);
  co_return summary;
}

QCoro::Task<void> ReviewStatsService::_readAnsweredCardsAsync(ReviewStatsLedger& ledger, QStringList owners) {
  auto database = co_await DBHelper::instance().database();
  while (!_answeredCards.isEmpty()) {
    const QString cardId = *_answeredCards.cbegin();
    _answeredCards.remove(cardId);
    tk::SqlArgs args = ownerArgs(owners);
    args.push_back(cardId.toStdString());
    const auto cardRows = co_await database->query(cardQuery(owners) + QStringLiteral(" AND c.\"id\" = ?"), args);
    const auto recordRows =
        co_await database->query(recordQuery(owners) + QStringLiteral(" AND r.\"reviewCardId\" = ?"), args);
    ledger.replaceCard(cardId, cardRows.empty() ? std::nullopt : std::optional(cardRows.front()), recordRows);
  }
}
