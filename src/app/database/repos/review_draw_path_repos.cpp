/*
 * Loads, inserts and deletes stroke rows by handing the table, a condition and its arguments to
 * helpers of the base class. The read passes no executor, while the writes pass the caller's
 * transaction and so commit or roll back with it.
 */
#include "database/repos/review_draw_path_repos.h"

#include "database/repos/review_card_side_filter.h"

namespace {
const QString kReviewDrawPathTable = QStringLiteral("ReviewDrawPaths");
const QString kObjectType = QStringLiteral("ReviewDrawPath");
const QString kDeleteFailed = QStringLiteral("删除复习笔迹失败: ");
}  // namespace

QCoro::Task<std::vector<ReviewDrawPath>> ReviewDrawPathRepos::getByReviewCardIdAsync(QString reviewCardId,
                                                                                     std::optional<ReviewCardSide> side) {
  auto filter = ReviewCardSideFilter::of(reviewCardId, side);
  // Both parts of the filter are moved out together, so it must not be used after this call.
  co_return co_await readRecordsAsync<ReviewDrawPath>(kReviewDrawPathTable, std::move(filter.where), std::move(filter.args),
                                                      QStringLiteral("\"creationTime\" ASC"), nullptr);
}

QCoro::Task<bool> ReviewDrawPathRepos::insertAsync(ReviewDrawPath stroke, tk::SqlExecutor& txn) {
  co_return co_await insertRowAsync(kReviewDrawPathTable, kObjectType, stroke.toMap(), stroke.id, stroke.studySetId,
                                    QStringLiteral("添加复习笔迹失败: "), &txn);
}

QCoro::Task<bool> ReviewDrawPathRepos::deleteByStudySetIdAsync(QString studySetId, tk::SqlExecutor& txn) {
  co_return co_await deleteByStudySetRowsAsync(kReviewDrawPathTable, studySetId, kDeleteFailed, &txn);
}

QCoro::Task<bool> ReviewDrawPathRepos::deleteByReviewCardIdAsync(QString reviewCardId, tk::SqlExecutor& txn) {
  // Passes the type name, which the study set delete does not need: the tombstones are reported
  // under it.
  co_return co_await deleteReportedRowsAsync(kReviewDrawPathTable, kObjectType, QStringLiteral("\"reviewCardId\" = ?"),
                                             {reviewCardId.toStdString()}, kDeleteFailed, &txn);
}
