/*
 * Stores the review records of cards and can trim a card's history to a fixed length. The writes
 * run their SQL on the caller's executor, look up the study set of the card there and then report
 * the change. They catch exceptions, log them and answer false, so a caller that wants its
 * transaction undone has to act on that answer.
 */
#include "database/repos/review_record_repos.h"

#include "database/repos/review_card_repos.h"

namespace {
const QString kReviewRecordTable = QStringLiteral("ReviewRecords");
const QString kReviewRecordType = QStringLiteral("ReviewRecord");
}  // namespace

QCoro::Task<std::vector<ReviewRecord>> ReviewRecordRepos::getByReviewCardIdAsync(QString reviewCardId,
                                                                                 tk::SqlExecutor& txn) {
  co_return co_await readRecordsAsync<ReviewRecord>(kReviewRecordTable, QStringLiteral("\"reviewCardId\" = ?"),
                                                    {reviewCardId.toStdString()}, QStringLiteral("\"reviewedAt\" DESC"),
                                                    &txn);
}

QCoro::Task<bool> ReviewRecordRepos::insertAsync(ReviewRecord record, tk::SqlExecutor& txn) {
  try {
    const tk::Json map = record.toMap();
    const auto statement = insertStatement(kReviewRecordTable, map);
    co_await txn.execute(statement.sql, statement.args);
    const QString studySetId = co_await _studySetIdOfReviewCardAsync(record.reviewCardId, txn);
    reportUpsert(txn, kReviewRecordType, record.id, map, studySetId);
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("添加复习记录失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> ReviewRecordRepos::deleteByReviewCardIdAsync(QString reviewCardId, tk::SqlExecutor& txn) {
  try {
    // Read before the delete, because afterwards the ids to report are gone from the table.
    const auto records = co_await getByReviewCardIdAsync(reviewCardId, txn);
    co_await txn.execute(QStringLiteral("DELETE FROM \"ReviewRecords\" WHERE \"reviewCardId\" = ?"),
                         {reviewCardId.toStdString()});
    const QString studySetId = co_await _studySetIdOfReviewCardAsync(reviewCardId, txn);
    for (const auto& record : records) reportDelete(txn, kReviewRecordType, record.id, studySetId);
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("删除复习记录失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> ReviewRecordRepos::trimToLatestAsync(QString reviewCardId, tk::SqlExecutor& txn) {
  try {
    // SQLite takes OFFSET only after a LIMIT, and -1 means no limit. With 23 records the first 20
    // are skipped and the 3 oldest come back; equal times are settled by id, so the choice is the
    // same each time.
    const auto surplus =
        co_await txn.query(QStringLiteral("SELECT \"id\" FROM \"ReviewRecords\" WHERE \"reviewCardId\" = ? "
                                          "ORDER BY \"reviewedAt\" DESC, \"id\" DESC LIMIT -1 OFFSET ?"),
                           {reviewCardId.toStdString(), kKeptRecords});
    // At 20 records or fewer there is nothing to trim, and the card is not looked up.
    if (surplus.empty()) co_return true;
    const QString studySetId = co_await _studySetIdOfReviewCardAsync(reviewCardId, txn);
    for (const auto& row : surplus) {
      // A row whose id is not text is passed over, neither deleted nor reported.
      if (!row["id"].is_string()) continue;
      const QString id = tk::json::toText(row["id"]);
      const auto statement = deleteByIdStatement(kReviewRecordTable, id);
      co_await txn.execute(statement.sql, statement.args);
      reportDelete(txn, kReviewRecordType, id, studySetId);
    }
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("裁剪复习记录失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<QString> ReviewRecordRepos::_studySetIdOfReviewCardAsync(QString reviewCardId, tk::SqlExecutor& txn) {
  const auto card = co_await ReviewCardRepos().getAsync(reviewCardId, txn);
  // A missing card gives empty text rather than an error, so the change is still reported.
  co_return card ? card->studySetId : QString();
}
