/*
 * Keeps the review cards of groups and study sets in step with three pieces of in-memory state:
 * the loaded cards, the cached membership per study set and the group list. Changes go through
 * _runLoggedAsync, where a repository that answers false is turned into an exception and so fails
 * the whole action. The in-memory state is touched only once the action has succeeded, usually by
 * reading the rows again. Methods that accept a caller's transaction or work on one leave that
 * step to be done after the caller's commit.
 */
#include <QUuid>

#include "controllers/review_controller.h"
#include "database/repos/sync_change_recorder.h"
#include "base/state_error.h"

namespace {

// Raising is what makes the surrounding action fail; a false that went unchecked would let the
// remaining steps run and be committed.
void requireCards(bool done, const QString& message) {
  if (!done) throw StateError(message);
}

}  // namespace

QCoro::Task<std::vector<ReviewCard>> ReviewController::loadReviewCardsForGroupAsync(QString groupId) {
  const auto self = shared_from_this();
  groupId = groupId.trimmed();
  if (groupId.isEmpty()) {
    // A blank id is the way to unload: both values are cleared without a query.
    loadedGroupId.set(std::nullopt);
    loadedReviewCards.set({});
    co_return {};
  }
  // The cards are fetched before either value is set, so a query that raises leaves the previously
  // loaded group and its cards in place.
  auto cards = co_await getReviewCardsByGroupAsync(groupId);
  loadedGroupId.set(groupId);
  loadedReviewCards.set(cards);
  co_return cards;
}

// Reads the stored cards without touching the loaded group, so it also serves for groups that are
// not on display.
QCoro::Task<std::vector<ReviewCard>> ReviewController::getReviewCardsByGroupAsync(QString groupId) {
  auto database = co_await DBHelper::instance().database();
  co_return co_await _cardRepos.getByGroupIdAsync(groupId, *database);
}

QCoro::Task<void> ReviewController::reloadLoadedReviewCardsIfNeededAsync() {
  const auto loaded = loadedGroupId.value();
  if (loaded && !loaded->isEmpty()) co_await loadReviewCardsForGroupAsync(*loaded);
}

// Removes what refers to the card first and the card row last. The group's stored card count is
// not adjusted here; a caller that keeps the group must run _refreshGroupCardCountAsync afterwards
// in the same transaction.
QCoro::Task<void> ReviewController::_deleteReviewCardWithDependenciesAsync(ReviewCard card, tk::SqlExecutor& txn) {
  requireCards(co_await _recordRepos.deleteByReviewCardIdAsync(card.id, txn),
          QStringLiteral("Failed to delete review records for ") + card.id);
  requireCards(co_await _drawPathRepos.deleteByReviewCardIdAsync(card.id, txn),
          QStringLiteral("Failed to delete review draw paths for ") + card.id);
  requireCards(co_await _objectRepos.deleteByReviewCardIdAsync(card.id, txn),
          QStringLiteral("Failed to delete review objects for ") + card.id);
  requireCards(co_await _cardRepos.deleteAsync(card.id, txn), QStringLiteral("Failed to delete review card ") + card.id);
}

// Counts the rows again instead of adding or subtracting one, so repeated calls do no harm. It has
// to run after the inserts or deletes and on the same transaction to see them: a group of 4 cards
// that has just gained one is stored as 5.
QCoro::Task<void> ReviewController::_refreshGroupCardCountAsync(QString groupId, tk::SqlExecutor& txn) {
  const qint64 count = co_await _cardRepos.countByGroupIdAsync(groupId, txn);
  requireCards(co_await _groupRepos.updateCardCountAsync(groupId, count, txn),
          QStringLiteral("Failed to refresh review group card count for ") + groupId);
}

// Does not reload the loaded cards; the caller has to have adjusted them already.
QCoro::Task<void> ReviewController::_refreshAfterMembershipChangeAsync(QString studySetId) {
  co_await refreshStudySetMembershipStatusIfLoadedAsync(studySetId);
  co_await _refreshReviewGroupItemsSafelyAsync();
}

QCoro::Task<bool> ReviewController::addStudyCardToReviewGroupAsync(QString groupId, QString studyCardId,
                                                                   QString studySetId) {
  const auto self = shared_from_this();
  if (!_trimIds(groupId, studyCardId, studySetId)) co_return false;
  const bool added = co_await _runLoggedAsync(
      QStringLiteral("添加学习卡片到当前复习组失败: "), [&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        // Checked inside the transaction, so the group is confirmed on the same executor that then
        // inserts the card.
        requireCards((co_await _findLiveGroupAsync(groupId, studySetId, txn)).has_value(),
                QStringLiteral("Failed to add review membership. Group not found in study set."));
        for (const auto& existing : co_await _cardRepos.getByStudyCardIdAsync(studySetId, studyCardId, txn)) {
          // Being a member already counts as success: no second card is made, yet the steps after
          // the transaction still run and the group becomes the current one.
          if (existing.groupId == groupId) co_return;
        }
        const ReviewCard card{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                              .groupId = groupId,
                              .studySetId = studySetId,
                              .studyCardId = studyCardId,
                              .reviewSortIndex = co_await _cardRepos.getNextSortIndexByGroupIdAsync(groupId, txn)};
        requireCards(co_await _cardRepos.insertAsync(card, txn),
                QStringLiteral("Failed to create review membership for group ") + groupId);
        co_await _refreshGroupCardCountAsync(groupId, txn);
      });
  if (!added) co_return false;
  co_await setCurrentReviewGroupForStudySetAsync(groupId, studySetId);
  co_await refreshStudySetMembershipStatusIfLoadedAsync(studySetId);
  // Other groups can be loaded while this one gains a card; their list must not be replaced by
  // this group's.
  if (loadedGroupId.value() == groupId) co_await loadReviewCardsForGroupAsync(groupId);
  co_await _refreshReviewGroupItemsSafelyAsync();
  // The revision is raised last, so whoever reacts to it finds the membership, cards and group
  // list already refreshed.
  notifyReviewRuntimeChanged();
  co_return true;
}

QCoro::Task<bool> ReviewController::removeStudyCardFromReviewGroupAsync(QString groupId, QString studyCardId,
                                                                        QString studySetId) {
  const auto self = shared_from_this();
  if (!_trimIds(groupId, studyCardId, studySetId)) co_return false;
  const bool removed = co_await _runLoggedAsync(
      QStringLiteral("从复习组移除复习卡片失败: "), [&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        // The study card may have review cards in several groups, and only the one in this group
        // goes. When there is none the action ends normally and the method answers true.
        for (const auto& card : co_await _cardRepos.getByStudyCardIdAsync(studySetId, studyCardId, txn)) {
          if (card.groupId != groupId) continue;
          co_await _deleteReviewCardWithDependenciesAsync(card, txn);
          co_await _refreshGroupCardCountAsync(groupId, txn);
          co_return;
        }
      });
  if (!removed) co_return false;
  auto loaded = loadedReviewCards.value();
  // Both ids are compared, because the loaded cards may belong to another group that holds the
  // same study card and must keep it.
  std::erase_if(loaded, [&](const auto& card) { return card.groupId == groupId && card.studyCardId == studyCardId; });
  loadedReviewCards.set(loaded);
  co_await _refreshAfterMembershipChangeAsync(studySetId);
  co_return true;
}

QCoro::Task<bool> ReviewController::reorderReviewCardsInGroupAsync(QString groupId, QStringList orderedIds) {
  const auto self = shared_from_this();
  groupId = groupId.trimmed();
  QStringList ids;
  for (const auto& id : orderedIds) {
    // Blank ids are dropped before the counts are compared: " a ", "" and "b" become a and b,
    // which fits a group of two.
    if (!id.trimmed().isEmpty()) ids << id.trimmed();
  }
  if (groupId.isEmpty() || ids.isEmpty()) co_return false;
  const bool reordered =
      co_await _runLoggedAsync(QStringLiteral("重排复习卡片失败: "), [&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        const auto members = co_await _cardRepos.getByGroupIdAsync(groupId, txn);
        const QString prefix = QStringLiteral("Failed to reorder review cards for ") + groupId;
        // The ids must name each member exactly once, since a partial order would leave the other
        // cards without a definite place. This catches a group that has gained or lost cards since
        // the caller read it.
        requireCards(members.size() == static_cast<std::size_t>(ids.size()),
                prefix + QStringLiteral(" because the card count changed."));
        QSet<QString> memberIds;
        for (const auto& card : members) memberIds.insert(card.id);
        const QSet<QString> given(ids.cbegin(), ids.cend());
        // Equal counts are not enough. For members a, b, c the input a, b, b has three ids but a
        // set of two, and a, b, d has three distinct ids but a different set; both are refused.
        requireCards(given.size() == ids.size() && given == memberIds,
                prefix + QStringLiteral(" because the input ids do not match the group members."));
        requireCards(co_await _cardRepos.reorderByGroupIdAsync(groupId, ids, txn),
                QStringLiteral("Failed to persist reordered review cards for ") + groupId);
      });
  if (!reordered) co_return false;
  // Read again after the commit, so the published cards carry the stored sort positions and not
  // the old ones.
  const auto members = co_await getReviewCardsByGroupAsync(groupId);
  if (loadedGroupId.value() == groupId) loadedReviewCards.set(members);
  co_return true;
}

void ReviewController::_replaceStudySetMembershipCache(const QString& studySetId,
                                                       const std::vector<ReviewCard>& cards) {
  // Maps each study card to the groups it is in. Cards for s1 in g1, s1 in g2 and s2 in g1 give s1
  // with g1 and g2, and s2 with g1.
  QHash<QString, QSet<QString>> groupsByCard;
  for (const auto& card : cards) groupsByCard[card.studyCardId].insert(card.groupId);
  // The whole entry of the study set is replaced, so memberships that no longer exist vanish. A
  // set without cards is still marked as loaded, which tells "no members" apart from "not read
  // yet".
  _membershipGroups.insert(studySetId, groupsByCard);
  _membershipLoadedStudySets.insert(studySetId);
  membershipRevision.set(membershipRevision.value() + 1);
}

QCoro::Task<void> ReviewController::loadStudySetMembershipStatusAsync(QString studySetId, bool forceRefresh) {
  const auto self = shared_from_this();
  studySetId = studySetId.trimmed();
  // A loaded set is served from the cache, so after a change to its cards the force flag is needed
  // to get new data.
  if (studySetId.isEmpty() || (_membershipLoadedStudySets.contains(studySetId) && !forceRefresh)) co_return;
  auto database = co_await DBHelper::instance().database();
  _replaceStudySetMembershipCache(studySetId, co_await _cardRepos.getByStudySetIdAsync(studySetId, *database));
}

QCoro::Task<void> ReviewController::refreshStudySetMembershipStatusIfLoadedAsync(QString studySetId) {
  studySetId = studySetId.trimmed();
  // A set that was never loaded is left alone; its first load will read the current rows anyway.
  if (!_membershipLoadedStudySets.contains(studySetId)) co_return;
  co_await loadStudySetMembershipStatusAsync(studySetId, true);
}

void ReviewController::clearStudySetMembershipStatus(const QString& studySetId) {
  const QString id = studySetId.trimmed();
  // Removed in a statement of its own: inside the condition below, the short-circuit could skip it
  // and leave one of the two containers filled. The revision moves only when something was
  // actually dropped.
  const bool removed = _membershipGroups.remove(id) > 0;
  if (_membershipLoadedStudySets.remove(id) || removed) membershipRevision.set(membershipRevision.value() + 1);
}

bool ReviewController::hasStudyCardReviewMembershipInGroup(const QString& groupId, const QString& studyCardId,
                                                           const QString& studySetId) const {
  // Copies, because _trimIds changes its arguments in place.
  QString group = groupId;
  QString card = studyCardId;
  QString set = studySetId;
  // False also covers a study set whose membership has not been loaded, so load it first when the
  // difference matters.
  if (!_trimIds(group, card, set) || !_membershipLoadedStudySets.contains(set)) return false;
  return _membershipGroups.value(set).value(card).contains(group);
}

QCoro::Task<void> ReviewController::_deleteStudyCardRowsAsync(QString studyCardId, QString studySetId,
                                                              tk::SqlExecutor& txn) {
  // Collects the distinct groups so that each is counted once, after the deletes. A study card in
  // g1 and g2 costs two counts.
  QStringList groupIds;
  for (const auto& card : co_await _cardRepos.getByStudyCardIdAsync(studySetId, studyCardId, txn)) {
    if (!groupIds.contains(card.groupId)) groupIds << card.groupId;
    co_await _deleteReviewCardWithDependenciesAsync(card, txn);
  }
  for (const auto& groupId : groupIds) co_await _refreshGroupCardCountAsync(groupId, txn);
}

// A failure is answered with false even on the caller's transaction, so the caller must check the
// result before committing.
QCoro::Task<bool> ReviewController::deleteByStudyCardIdAsync(QString studyCardId, QString studySetId,
                                                             tk::SqlExecutor* txn) {
  const auto self = shared_from_this();
  if (!_trimIds(studyCardId, studySetId)) co_return false;
  co_return co_await _runLoggedAsync(
      QStringLiteral("删除学习卡片关联的复习数据失败: "),
      [&](tk::SqlExecutor& executor) -> QCoro::Task<void> {
        co_await _deleteStudyCardRowsAsync(studyCardId, studySetId, executor);
      },
      txn);
}

// The in-memory counterpart of deleteByStudyCardIdAsync, to be called once that deletion is
// committed. The ids are compared as they are, so pass them trimmed.
void ReviewController::removeLoadedReviewCardsForStudyCard(const QString& studyCardId, const QString& studySetId) {
  auto loaded = loadedReviewCards.value();
  std::erase_if(loaded,
                [&](const auto& card) { return card.studySetId == studySetId && card.studyCardId == studyCardId; });
  loadedReviewCards.set(loaded);
}

QCoro::Task<StudyCardReviewSnapshot> ReviewController::captureStudyCardReviewSnapshotAsync(QString studyCardId,
                                                                                           QString studySetId) {
  if (!_trimIds(studyCardId, studySetId)) co_return StudyCardReviewSnapshot::empty();
  auto database = co_await DBHelper::instance().database();
  StudyCardReviewSnapshot snapshot{.studySetId = studySetId, .studyCardId = studyCardId};
  snapshot.reviewCards = co_await _cardRepos.getByStudyCardIdAsync(studySetId, studyCardId, *database);
  // Dependent rows are looked up per review card, and the groups are noted along the way so that a
  // restore knows which card counts to refresh.
  for (const auto& card : snapshot.reviewCards) {
    for (auto& record : co_await _recordRepos.getByReviewCardIdAsync(card.id, *database)) {
      snapshot.records.push_back(std::move(record));
    }
    for (auto& path : co_await _drawPathRepos.getByReviewCardIdAsync(card.id))
      snapshot.drawPaths.push_back(std::move(path));
    for (auto& object : co_await _objectRepos.getByReviewCardIdAsync(card.id))
      snapshot.objects.push_back(std::move(object));
    snapshot.groupIds.insert(card.groupId);
  }
  co_return snapshot;
}

QCoro::Task<void> ReviewController::_restoreSnapshotRowsAsync(const StudyCardReviewSnapshot& snapshot,
                                                              tk::SqlExecutor& txn) {
  // Cards go in before the rows that refer to them. All keep their captured ids, so records, draw
  // paths and objects still match their card.
  for (const auto& card : snapshot.reviewCards) {
    requireCards(co_await _cardRepos.insertAsync(card, txn), QStringLiteral("Failed to restore review card ") + card.id);
  }
  for (const auto& record : snapshot.records) {
    requireCards(co_await _recordRepos.insertAsync(record, txn),
            QStringLiteral("Failed to restore review record ") + record.id);
  }
  for (const auto& path : snapshot.drawPaths) {
    requireCards(co_await _drawPathRepos.insertAsync(path, txn),
            QStringLiteral("Failed to restore review draw path ") + path.id);
  }
  for (const auto& object : snapshot.objects) {
    requireCards(co_await _objectRepos.insertAsync(object, txn),
            QStringLiteral("Failed to restore review object ") + object.id);
  }
  for (const auto& groupId : snapshot.groupIds) co_await _refreshGroupCardCountAsync(groupId, txn);
}

QCoro::Task<bool> ReviewController::restoreStudyCardReviewSnapshotAsync(StudyCardReviewSnapshot snapshot,
                                                                        tk::SqlExecutor* txn,
                                                                        bool mutateInMemoryState) {
  const auto self = shared_from_this();
  const QString studySetId = snapshot.studySetId.trimmed();
  if (studySetId.isEmpty() || snapshot.studyCardId.trimmed().isEmpty()) co_return false;
  // An empty snapshot is a valid one, from a study card that was in no group: nothing is written
  // and the answer is still true.
  if (!snapshot.isEmpty()) {
    const bool restored = co_await _runLoggedAsync(
        QStringLiteral("恢复学习卡片关联的复习数据失败: "),
        [&](tk::SqlExecutor& executor) -> QCoro::Task<void> { co_await _restoreSnapshotRowsAsync(snapshot, executor); },
        txn);
    if (!restored) co_return false;
  }
  // Pass false while the caller's transaction is still open, and refresh after its commit; reading
  // here could otherwise miss the restored rows.
  if (mutateInMemoryState) {
    co_await refreshStudySetMembershipStatusIfLoadedAsync(studySetId);
    co_await reloadLoadedReviewCardsIfNeededAsync();
    co_await _refreshReviewGroupItemsSafelyAsync();
  }
  co_return true;
}

QCoro::Task<QStringList> ReviewController::_hardDeleteStudySetRowsAsync(QString studySetId, tk::SqlExecutor& txn) {
  const auto self = shared_from_this();
  co_return co_await SyncChangeRecorder::runWithoutRecordingAsync<QStringList>(
      txn, [this, studySetId](tk::SqlExecutor& unrecorded) -> QCoro::Task<QStringList> {
        QStringList deleted;
        for (const auto& card : co_await _cardRepos.getByStudySetIdAsync(studySetId, unrecorded)) {
          co_await _deleteReviewCardWithDependenciesAsync(card, unrecorded);
          deleted << card.id;
        }
        // The loop above reaches only rows that belong to a card it found; these two deletes go by
        // study set id instead. Card counts are not refreshed, as the groups themselves are
        // deleted last.
        requireCards(co_await _drawPathRepos.deleteByStudySetIdAsync(studySetId, unrecorded),
                QStringLiteral("Failed to delete review draw paths for study set ") + studySetId);
        requireCards(co_await _objectRepos.deleteByStudySetIdAsync(studySetId, unrecorded),
                QStringLiteral("Failed to delete review objects for study set ") + studySetId);
        requireCards(co_await _groupRepos.hardDeleteByStudySetAsync(studySetId, unrecorded),
                QStringLiteral("Failed to hard delete review groups for study set ") + studySetId);
        co_return deleted;
      });
}

QCoro::Task<void> ReviewController::_forgetStudySetAsync(QString studySetId, QStringList deletedCardIds) {
  const auto self = shared_from_this();
  if (!deletedCardIds.isEmpty()) {
    auto loaded = loadedReviewCards.value();
    // Matches by the ids that were really deleted, so loaded cards of other study sets stay.
    std::erase_if(loaded, [&](const auto& card) { return deletedCardIds.contains(card.id); });
    loadedReviewCards.set(loaded);
  }
  clearStudySetMembershipStatus(studySetId);
  co_await _refreshReviewGroupItemsSafelyAsync();
}

QCoro::Task<bool> ReviewController::hardDeleteStudySetAsync(QString studySetId) {
  const auto self = shared_from_this();
  studySetId = studySetId.trimmed();
  if (studySetId.isEmpty()) co_return false;
  // Filled by the action through the reference capture and used only when the action has
  // succeeded.
  QStringList deleted;
  const bool done = co_await _runLoggedAsync(QStringLiteral("彻底删除学习集复习数据失败: "),
                                             [&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
                                               deleted = co_await _hardDeleteStudySetRowsAsync(studySetId, txn);
                                             });
  if (!done) co_return false;
  co_await _forgetStudySetAsync(studySetId, deleted);
  co_return true;
}
