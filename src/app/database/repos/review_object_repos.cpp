/*
 * Reads and writes the objects of review cards through the helpers of the base class, which get
 * the table, the condition and the bound arguments. Inserting and deleting take the caller's
 * transaction; reading passes a null executor instead.
 */
#include "database/repos/review_object_repos.h"

#include "database/repos/review_card_side_filter.h"

namespace {
const QString kReviewObjectTable = QStringLiteral("ReviewObjects");
const QString kType = QStringLiteral("ReviewObject");
const QString kReviewObjectDeleteFailed = QStringLiteral("删除复习对象失败: ");
}  // namespace

QCoro::Task<std::vector<ReviewObject>> ReviewObjectRepos::getByReviewCardIdAsync(QString reviewCardId,
                                                                                 std::optional<ReviewCardSide> side) {
  auto filter = ReviewCardSideFilter::of(reviewCardId, side);
  co_return co_await readRecordsAsync<ReviewObject>(kReviewObjectTable, std::move(filter.where), std::move(filter.args),
                                                    QStringLiteral("\"creationTime\" ASC"), nullptr);
}

// The object is taken by value, so its id and study set stay alive in the coroutine frame until
// the awaited insert ends.
QCoro::Task<bool> ReviewObjectRepos::insertAsync(ReviewObject object, tk::SqlExecutor& txn) {
  co_return co_await insertRowAsync(kReviewObjectTable, kType, object.toMap(), object.id, object.studySetId,
                                    QStringLiteral("添加复习对象失败: "), &txn);
}

QCoro::Task<bool> ReviewObjectRepos::deleteByReviewCardIdAsync(QString reviewCardId, tk::SqlExecutor& txn) {
  co_return co_await deleteReportedRowsAsync(kReviewObjectTable, kType, QStringLiteral("\"reviewCardId\" = ?"),
                                             {reviewCardId.toStdString()}, kReviewObjectDeleteFailed, &txn);
}

QCoro::Task<bool> ReviewObjectRepos::deleteByStudySetIdAsync(QString studySetId, tk::SqlExecutor& txn) {
  // No type name is passed here, in contrast to the delete by card, as nothing is reported.
  co_return co_await deleteByStudySetRowsAsync(kReviewObjectTable, studySetId, kReviewObjectDeleteFailed, &txn);
}
