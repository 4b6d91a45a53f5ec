/*
 * Deletes study sets for good, either one by id or those of an owner account, guests included.
 * Each route ends in _deleteStudySetInternalAsync, which removes the database rows in one
 * transaction and then clears what lives outside it: the review controller's knowledge of the set,
 * its folder, its sync state and its place in the lists. If the transaction fails, none of that
 * later cleanup runs. A failure while removing the folder or the sync state is logged and does not
 * stop the deletion.
 */
#include <QDebug>

#include "controllers/review_controller.h"
#include "controllers/study_controller.h"
#include "services/sync/sync_local_store.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"
#include "base/state_error.h"
#include "utils/tree_remover.h"

namespace {

// Every table that holds rows of a study set's content, review data aside.
const QStringList kContentTables = {
    QStringLiteral("StudyDocuments"),
    QStringLiteral("StudyDocumentOutlines"),
    QStringLiteral("StudyDocumentOutlineImportStates"),
    QStringLiteral("StudyDocumentOutlineViewStates"),
    QStringLiteral("StudyDocumentBookmarks"),
    QStringLiteral("StudyDocumentVisualInfos"),
    QStringLiteral("DocCardContents"),
    QStringLiteral("DocCards"),
    QStringLiteral("StudyVisualInfos"),
    QStringLiteral("DrawPaths"),
    QStringLiteral("TextOrPictureInfos"),
    QStringLiteral("ExPages"),
    QStringLiteral("HyperLinks"),
    QStringLiteral("Tapes"),
    QStringLiteral("MindMapNodes"),
    QStringLiteral("MindMapBackgroundBoards"),
    QStringLiteral("MindMapFreeTexts"),
    QStringLiteral("MindMaps"),
    QStringLiteral("DocumentLayers"),
    QStringLiteral("InfiniteCanvasConfigs"),
    QStringLiteral("BeautifiedHandwritingGlyphs"),
};

void logFailure(const QString& prefix, const std::exception_ptr& error) {
  qWarning().noquote() << prefix + tk::ErrorRouter::describe(error);
}

}  // namespace

// Prefers the registered controller, so that the later _forgetStudySetAsync call reaches the
// instance the rest of the program uses. Otherwise a new one does the work and lives as long as
// the caller's pointer.
std::shared_ptr<ReviewController> StudyController::_reviewControllerForDeletion() {
  auto& container = tk::Container::instance();
  if (container.isRegistered<ReviewController>()) return container.find<ReviewController>();
  return std::make_shared<ReviewController>();
}

QCoro::Task<void> StudyController::_deleteStudySetDirectoryAsync(QString studySetId) {
  std::exception_ptr failure;
  try {
    TreeRemover::removeIfExists(co_await AppPaths::studySetDirectoryPathAsync(studySetId));
  } catch (...) {
    // The rows are already gone when this runs, so the error ends here as a log entry and the
    // remaining cleanup still takes place.
    failure = std::current_exception();
  }
  if (failure) logFailure(QStringLiteral("删除学习集目录失败: "), failure);
}

QCoro::Task<void> StudyController::_purgeSyncStateAsync(QString studySetId) {
  auto& container = tk::Container::instance();
  // Without a registered store this step is skipped and does not count as a failure.
  if (!container.isRegistered<SyncLocalStore>()) co_return;
  std::exception_ptr failure;
  try {
    co_await container.find<SyncLocalStore>()->purgeStudySetSyncStateAsync(studySetId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure(QStringLiteral("清理学习集同步状态失败: "), failure);
}

QCoro::Task<bool> StudyController::_deleteStudySetInternalAsync(StudySet studySet) {
  const auto self = shared_from_this();
  const auto review = _reviewControllerForDeletion();
  const QString id = studySet.id;
  QStringList deletedReviewCards;
  std::exception_ptr failure;
  try {
    auto database = co_await DBHelper::instance().database();
    // The lambda uses this coroutine's locals by reference, which holds because the transaction is
    // awaited while they are still in scope.
    co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
      deletedReviewCards = co_await review->_hardDeleteStudySetRowsAsync(id, txn);
      const auto removed =
          co_await txn.execute(QStringLiteral("DELETE FROM \"StudySets\" WHERE \"id\" = ?"), {id.toStdString()});
      // No deleted row means the set no longer existed. The throw skips the content deletions
      // below and makes the method return false.
      if (removed.changes == 0) throw StateError(QStringLiteral("Failed to delete study set ") + id);
      std::vector<tk::SqlStatement> statements;
      for (const auto& table : kContentTables) {
        // Table and column names cannot be bound as SQL parameters, so they are written into the
        // text from the fixed list above, while the id is bound. The column comes from
        // studySetColumn because it may differ from table to table.
        statements.push_back(
            {QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(table, ReposBase::studySetColumn(table)),
             {id.toStdString()}});
      }
      co_await txn.batch(std::move(statements));
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(QStringLiteral("彻底删除学习集失败: "), failure);
    co_return false;
  }
  co_await review->_forgetStudySetAsync(id, deletedReviewCards);
  co_await _deleteStudySetDirectoryAsync(id);
  co_await _purgeSyncStateAsync(id);
  _removeFromLists(id);
  co_return true;
}

QCoro::Task<bool> StudyController::permanentlyDeleteStudySetAsync(QString id) {
  const auto self = shared_from_this();
  const auto stored = co_await _studySetRepos.getAsync(id);
  if (!stored) co_return false;
  co_return co_await _deleteStudySetInternalAsync(*stored);
}

QCoro::Task<void> StudyController::deleteOwnedStudySetsAsync(QString ownerAccountId) {
  const auto self = shared_from_this();
  for (const auto& set : co_await _studySetRepos.getByOwnerAccountIdAsync(ownerAccountId)) {
    // The result is not checked: a set that cannot be deleted is logged by the call, and the loop
    // goes on to the next one.
    co_await _deleteStudySetInternalAsync(set);
  }
}

QCoro::Task<void> StudyController::deleteGuestStudySetsAsync() {
  co_await deleteOwnedStudySetsAsync(StudySet::guestOwnerId);
}
