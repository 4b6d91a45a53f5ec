/*
 * Queries and updates the rows that place study cards in review groups. Most methods run on the
 * caller's executor and so see its uncommitted writes; the due count and the next review time
 * fetch the database themselves. Times are bound and read back as milliseconds since the epoch.
 * Reordering is a series of single-card updates through updateMapByIdAsync, so each changed card
 * is reported on its own.
 */
#include "database/repos/review_card_repos.h"

#include "database/models/record_values.h"

namespace {

const QString kReviewCardUpdateFailed = QStringLiteral("更新复习卡片失败: ");

}  // namespace

QCoro::Task<std::vector<ReviewCard>> ReviewCardRepos::getByStudySetIdAsync(QString studySetId, tk::SqlExecutor& txn) {
  co_return co_await readRecordsAsync<ReviewCard>(table(), QStringLiteral("\"studySetId\" = ?"),
                                                  {studySetId.toStdString()}, {}, &txn);
}

QCoro::Task<std::vector<ReviewCard>> ReviewCardRepos::getByGroupIdAsync(QString groupId, tk::SqlExecutor& txn) {
  co_return co_await readRecordsAsync<ReviewCard>(table(), QStringLiteral("\"groupId\" = ?"), {groupId.toStdString()},
                                                  QStringLiteral("\"reviewSortIndex\" ASC, \"creationTime\" ASC"), &txn);
}

QCoro::Task<std::vector<ReviewCard>> ReviewCardRepos::getByStudyCardIdAsync(QString studySetId, QString studyCardId,
                                                                            tk::SqlExecutor& txn) {
  co_return co_await readRecordsAsync<ReviewCard>(table(), QStringLiteral("\"studySetId\" = ? AND \"studyCardId\" = ?"),
                                                  {studySetId.toStdString(), studyCardId.toStdString()}, {}, &txn);
}

QCoro::Task<qint64> ReviewCardRepos::countByGroupIdAsync(QString groupId, tk::SqlExecutor& txn) {
  const auto rows = co_await txn.query(
      QStringLiteral("SELECT COUNT(*) AS \"count\" FROM \"ReviewCards\" WHERE \"groupId\" = ?"), {groupId.toStdString()});
  // COUNT gives one row even for an unknown group, so the zeros here are only fallbacks.
  co_return rows.empty() ? 0 : RecordValues::lenientInteger(rows.front()["count"]).value_or(0);
}

// The bound is inclusive: a card whose review time equals the given time counts as due.
QCoro::Task<qint64> ReviewCardRepos::countDueByGroupIdAsync(QString groupId, QDateTime time) {
  auto database = co_await getDatabase();
  const auto rows = co_await database->query(
      QStringLiteral("SELECT COUNT(*) AS \"count\" FROM \"ReviewCards\" WHERE \"groupId\" = ? AND "
                     "(\"nextReviewTime\" IS NULL OR \"nextReviewTime\" <= ?)"),
      {groupId.toStdString(), time.toMSecsSinceEpoch()});
  co_return rows.empty() ? 0 : RecordValues::lenientInteger(rows.front()["count"]).value_or(0);
}

QCoro::Task<qint64> ReviewCardRepos::getNextSortIndexByGroupIdAsync(QString groupId, tk::SqlExecutor& txn) {
  const auto rows = co_await txn.query(
      QStringLiteral("SELECT MAX(\"reviewSortIndex\") AS \"maxIndex\" FROM \"ReviewCards\" WHERE \"groupId\" = ?"),
      {groupId.toStdString()});
  // MAX over no rows gives one row holding null, so the value is tested as well as the row count.
  // Gaps are not filled: indexes 0, 1 and 5 give 6.
  if (rows.empty() || !rows.front()["maxIndex"].is_number()) co_return 0;
  co_return *RecordValues::lenientInteger(rows.front()["maxIndex"]) + 1;
}

QCoro::Task<std::optional<QDateTime>> ReviewCardRepos::getNextFutureReviewTimeAsync(
    QDateTime now, std::optional<QSet<QString>> studySetIds) {
  // The comparison is strict, so a card due exactly now is left out here, though
  // countDueByGroupIdAsync counts it for the same time.
  QString sql = QStringLiteral(
      "SELECT MIN(\"nextReviewTime\") AS \"nextTime\" FROM \"ReviewCards\" "
      "WHERE \"nextReviewTime\" IS NOT NULL AND \"nextReviewTime\" > ?");
  tk::SqlArgs args{now.toMSecsSinceEpoch()};
  // No set means no filter, while an empty set matches nothing. Marks and arguments grow together,
  // after the time bound first: the ids "a", " " and "b" give IN (?, ?) and three arguments.
  if (studySetIds) {
    QStringList marks;
    for (const auto& id : *studySetIds) {
      const QString trimmed = id.trimmed();
      if (trimmed.isEmpty()) continue;
      marks << QStringLiteral("?");
      args.push_back(trimmed.toStdString());
    }
    if (marks.isEmpty()) co_return std::nullopt;
    sql += QStringLiteral(" AND \"studySetId\" IN (%1)").arg(marks.join(QStringLiteral(", ")));
  }
  auto database = co_await getDatabase();
  const auto rows = co_await database->query(sql, args);
  if (rows.empty()) co_return std::nullopt;
  // MIN also gives a row when no card matches; its null then becomes an empty result.
  const auto ms = RecordValues::lenientInteger(rows.front()["nextTime"]);
  if (!ms) co_return std::nullopt;
  co_return QDateTime::fromMSecsSinceEpoch(*ms);
}

QCoro::Task<bool> ReviewCardRepos::updateMapByIdAsync(QString id, tk::Json columns, tk::SqlExecutor& txn) {
  co_return co_await updateColumnsByIdAsync(table(), type(), id, std::move(columns), kReviewCardUpdateFailed, &txn);
}

QCoro::Task<bool> ReviewCardRepos::reorderByGroupIdAsync(QString groupId, QStringList cardIds, tk::SqlExecutor& txn) {
  if (groupId.trimmed().isEmpty()) co_return false;
  // The index counts skipped entries too: "a", "" and "b" give a 0 and b 2. An id listed twice
  // ends with its last position.
  for (qsizetype position = 0; position < cardIds.size(); ++position) {
    const QString id = cardIds[position].trimmed();
    if (id.isEmpty()) continue;
    if (!co_await updateMapByIdAsync(id, tk::Json{{"reviewSortIndex", position}}, txn)) co_return false;
  }
  co_return true;
}

