/*
 * Folds one card into another and can take that back, keeping the cards in memory, their database
 * rows and the review data in step. Both directions edit memory first, then write in one
 * transaction, and put memory back from snapshots if it fails. A successful merge leaves the
 * review snapshot on the source object, and cancelling reads it from there, so that object has to
 * outlive the merge. Cancelling also relies on the source's entries still being the tail of the
 * target's lists.
 */
#include "controllers/card_snapshot.h"
#include "controllers/pdf_card_controller_impl.h"
#include "controllers/review_controller.h"
#include "toolkit/async/error_router.h"

#include <QDebug>

namespace {

const QString kMergeTag = QStringLiteral("[MindNodeMerge]");

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

template <typename List>
bool endsWith(const List& list, const List& tail) {
  // Without this check the subtraction below would step in front of the list's beginning. An empty
  // tail passes and matches any list.
  if (list.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), list.end() - qsizetype(tail.size()));
}

// Whether the target still ends with everything the merge appended of the
// source: title lines, links, content ids and the contents themselves.
bool _containAtEnd(const DocCardWithDetail& target, const DocCardWithDetail& source) {
  // The contents are compared as shared pointers, so only the very objects the merge appended
  // count, not equal copies of them.
  return endsWith(target.card.title, source.card.title) && endsWith(target.card.linkBy, source.card.linkBy) &&
         endsWith(target.card.contentIds, source.card.contentIds) && endsWith(target.contents, source.contents);
}

// Numbers the contents by position from 0. With two target and three source contents, a merge
// gives the source's contents 2, 3 and 4, and cancelling gives them 0, 1 and 2 again.
void renumber(const std::vector<std::shared_ptr<DocCardContentEx>>& contents) {
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i]->content.sortIndex = qint64(i);
}

}  // namespace

QCoro::Task<bool> PdfCardControllerImpl::mergeCard(std::shared_ptr<DocCardWithDetail> target,
                                                   std::shared_ptr<DocCardWithDetail> source) {
  // Keeps the controller alive across the suspensions below, since the transaction lambda captures
  // only a bare this.
  const auto self = shared_from_this();
  const bool targetCached = _holds(target);
  const bool sourceCached = _holds(source);
  if (!targetCached || !sourceCached) {
    qWarning().noquote() << kMergeTag + QStringLiteral(" mergeCard failed: card cache mismatch target=%1 source=%2 "
                                                       "targetCached=%3 sourceCached=%4")
                                            .arg(target->card.id, source->card.id, boolText(targetCached),
                                                 boolText(sourceCached));
    co_return false;
  }
  if (target->card.studysetId != source->card.studysetId) {
    qWarning().noquote() << kMergeTag + QStringLiteral(" mergeCard failed: studySet mismatch target=%1 source=%2 "
                                                       "targetStudySet=%3 sourceStudySet=%4")
                                            .arg(target->card.id, source->card.id, target->card.studysetId,
                                                 source->card.studysetId);
    co_return false;
  }
  const auto reviews = _reviewController();
  const QString studySetId = target->card.studysetId;
  // Captured before the transaction deletes the source's review data, as afterwards there would be
  // nothing left to capture.
  StudyCardReviewSnapshot snapshot = co_await reviews->captureStudyCardReviewSnapshotAsync(source->card.id, studySetId);
  // Nothing suspends between these snapshots and the edits below, so they hold exactly the state
  // that the edits start from.
  const CardSnapshot targetBefore = CardSnapshot::of(*target);
  const CardSnapshot sourceBefore = CardSnapshot::of(*source);

  DocCard& row = target->card;
  row.lastUpdateTime = QDateTime::currentDateTime();
  row.title += source->card.title;
  row.linkBy += source->card.linkBy;
  row.contentIds += source->card.contentIds;
  // Only pointers are appended: both cards now share the source's content objects, so the new
  // index and card id set below show through either list.
  target->contents.insert(target->contents.end(), source->contents.begin(), source->contents.end());
  renumber(target->contents);
  for (const auto& content : source->contents) content->content.cardId = row.id;
  _pageIndex.invalidate();

  const auto failure =
      co_await _transactAsync([this, target, source, reviews, studySetId](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        _require(co_await _cardRepos.updateAsync(target->card, txn), "失败");
        // Every content is written, not just the moved ones, because renumbering may have changed
        // any index.
        for (const auto& content : target->contents)
          _require(co_await _contentRepos.updateAsync(content->content, txn), "失败");
        _require(co_await reviews->deleteByStudyCardIdAsync(source->card.id, studySetId, &txn), "删除关联复习数据失败");
        _require(co_await _cardRepos.deleteAsync(source->card.id, txn), "失败");
      });
  if (failure) {
    qWarning().noquote() << kMergeTag + QStringLiteral(" mergeCard transaction failed: target=%1 source=%2 error=%3")
                                            .arg(target->card.id, source->card.id, *failure);
    qWarning().noquote() << kMergeTag + QStringLiteral(" mergeCard failed: transaction rolled back target=%1 source=%2")
                                            .arg(target->card.id, source->card.id);
    targetBefore.restore(*target);
    sourceBefore.restore(*source);
    _pageIndex.invalidate();
    co_return false;
  }
  // From here on the transaction has succeeded. The source leaves the map and list only now, so a
  // failed merge has nothing to put back there.
  source->reviewSnapshot = std::move(snapshot);
  _cardMap.erase(source->card.id);
  _cardList.remove(source);
  _pageIndex.invalidate();
  reviews->removeLoadedReviewCardsForStudyCard(source->card.id, studySetId);
  co_await reviews->refreshStudySetMembershipStatusIfLoadedAsync(studySetId);
  co_await reviews->refreshReviewGroupItemsIfLoadedAsync();
  co_return true;
}

QCoro::Task<bool> PdfCardControllerImpl::cancelMergeCard(std::shared_ptr<DocCardWithDetail> target,
                                                         QDateTime targetLastUpdateTimeBeforeMerge,
                                                         std::shared_ptr<DocCardWithDetail> source) {
  const auto self = shared_from_this();
  // Besides refusing a target whose tail has changed, this guarantees that the sizes subtracted
  // below never go negative. Title lines a, b, c pass for a source with b, c; a, b, c, d do not.
  if (!_holds(target) || !_containAtEnd(*target, *source)) co_return false;
  const std::optional<StudyCardReviewSnapshot> snapshot = source->reviewSnapshot;
  const CardSnapshot targetBefore = CardSnapshot::of(*target);
  const CardSnapshot sourceBefore = CardSnapshot::of(*source);

  DocCard& row = target->card;
  row.lastUpdateTime = targetLastUpdateTimeBeforeMerge;
  row.title.resize(row.title.size() - source->card.title.size());
  row.linkBy.resize(row.linkBy.size() - source->card.linkBy.size());
  row.contentIds.resize(row.contentIds.size() - source->card.contentIds.size());
  // Cuts off as many entries as the source has: five contents less three leaves the target's first
  // two.
  target->contents.resize(target->contents.size() - source->contents.size());
  for (const auto& content : source->contents) content->content.cardId = source->card.id;
  renumber(source->contents);
  // The source is listed again before the write, which is why the failure branch has to take it
  // out once more.
  _cardMap[source->card.id] = source;
  _cardList.append(source);
  _pageIndex.invalidate();

  const auto reviews = _reviewController();
  const QString studySetId = target->card.studysetId;
  const auto failure =
      co_await _transactAsync([this, target, source, reviews, snapshot](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        _require(co_await _cardRepos.updateAsync(target->card, txn), "失败");
        // The merge already stored indexes for the contents that stay with the target, so only
        // those moving back are written.
        for (const auto& content : source->contents)
          _require(co_await _contentRepos.updateAsync(content->content, txn), "失败");
        _require(co_await _cardRepos.insertAsync(source->card, txn), "失败");
        if (snapshot)
          _require(co_await reviews->restoreStudyCardReviewSnapshotAsync(*snapshot, &txn, false), "恢复关联复习数据失败");
      });
  if (failure) {
    qWarning().noquote() << QStringLiteral("数据库操作异常") + *failure;
    targetBefore.restore(*target);
    sourceBefore.restore(*source);
    _cardMap.erase(source->card.id);
    _cardList.remove(source);
    _pageIndex.invalidate();
    co_return false;
  }
  // Cleared only after the transaction succeeded, since until then another attempt to cancel would
  // need it.
  source->reviewSnapshot.reset();
  co_await reviews->refreshStudySetMembershipStatusIfLoadedAsync(studySetId);
  co_await reviews->reloadLoadedReviewCardsIfNeededAsync();
  co_await reviews->refreshReviewGroupItemsIfLoadedAsync();
  co_return true;
}
