/*
 * Runs a review session from opening a group to leaving it. Opening loads the cards, a mode
 * selects which ids are queued, and the card at the queue's head becomes current and has its
 * content resolved for the faces. Rating or removing that card updates the list and queue, then
 * repeats the same steps: pick, status, side reset, content reload. The pick must come before the
 * status and the reload, since both read the current card. Coroutines hold a shared pointer to the
 * controller across their suspensions, so it must be owned by one.
 */
#include "controllers/review_session_controller.h"

#include <QDebug>

#include "controllers/review_controller.h"
#include "controllers/review_draft_controller.h"
#include "database/repos/study_set_repos.h"
#include "base/registered_controller.h"
#include "base/app_navigator.h"
#include "services/diagnostics/performance_trace_span.h"
#include "services/review_resolved_content.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"

ReviewSessionController::ReviewSessionController()
    : _reviewController(tk::Container::instance().find<ReviewController>()),
      _draftController(registeredController<ReviewDraftController>()) {}

bool ReviewSessionController::showQuestionCardSummary() const {
  return currentSide.value() == ReviewCardSide::question &&
         _questionDisplayMode == ReviewQuestionDisplayMode::firstItem;
}

// Opening and queues.

QCoro::Task<void> ReviewSessionController::openGroupAsync(ReviewCardGroup group) {
  const auto self = shared_from_this();
  // Opening the group that is already active keeps its queue and progress; after a completed round
  // the same group is loaded again.
  if (currentGroup.value() && currentGroup.value()->id == group.id && status.value() == ReviewSessionStatus::active) {
    co_return;
  }
  status.set(ReviewSessionStatus::loading);
  // Read once per opening, so a setting changed during the session does not alter the faces
  // already in use.
  _questionDisplayMode = _reviewController->settings.value().questionDisplayMode;
  _clearDraftForNextCard();
  summary.set(ReviewSessionSummary());
  auto loaded = co_await _reviewController->loadReviewCardsForGroupAsync(group.id);
  // Copied before the group is moved from on the next line.
  const QString studySetId = group.studySetId;
  currentGroup.set(std::move(group));
  cards.set(std::move(loaded));
  _resetSideAndViewMode();
  studySetDir.set(co_await _loadCurrentStudySetDirAsync(studySetId));
  co_await _startQueueAsync(ReviewSessionQueueMode::due);
}

QCoro::Task<void> ReviewSessionController::startDueReviewAsync() { return _startQueueAsync(ReviewSessionQueueMode::due); }
QCoro::Task<void> ReviewSessionController::restartAllCardsAsync() { return _startQueueAsync(ReviewSessionQueueMode::all); }
QCoro::Task<void> ReviewSessionController::reviewHardCardsAsync() {
  return _startQueueAsync(ReviewSessionQueueMode::hard);
}

// Builds the round from the cards already in memory, without reading them again. Ratings saved in
// this session count, because each one replaces its card in that list.
QCoro::Task<void> ReviewSessionController::_startQueueAsync(ReviewSessionQueueMode mode) {
  const auto self = shared_from_this();
  _clearDraftForNextCard();
  summary.set(ReviewSessionSummary());
  _queueMode = mode;
  switch (mode) {
    case ReviewSessionQueueMode::due: _resetQueue(_cardsDueAtOrBefore(_now())); break;
    case ReviewSessionQueueMode::all: _resetQueue(cards.value()); break;
    case ReviewSessionQueueMode::hard: _resetQueue(_hardCards()); break;
  }
  _pickNextQueuedCard();
  _updateSessionStatus();
  _resetSideAndViewMode();
  co_await _reloadCurrentResolvedContentAsync();
}

std::vector<ReviewCard> ReviewSessionController::_cardsDueAtOrBefore(const QDateTime& time) const {
  std::vector<ReviewCard> due;
  for (const ReviewCard& card : cards.value()) {
    // Never scheduled counts as due since the epoch.
    const qint64 next = card.nextReviewTime ? card.nextReviewTime->toMSecsSinceEpoch() : 0;
    // The bound is inclusive: a card scheduled for exactly this millisecond is due, one a
    // millisecond later is not.
    if (next <= time.toMSecsSinceEpoch()) due.push_back(card);
  }
  return due;
}

std::vector<ReviewCard> ReviewSessionController::_hardCards() const {
  std::vector<ReviewCard> hard;
  for (const ReviewCard& card : cards.value()) {
    if (card.lastDifficulty == ReviewDifficulty::hard) hard.push_back(card);
  }
  return hard;
}

void ReviewSessionController::_resetQueue(const std::vector<ReviewCard>& chosen) {
  _queue.clear();
  _queuedIds.clear();
  // Only ids are queued. The card itself is looked up when its turn comes, so it carries its
  // latest rating.
  for (const ReviewCard& card : chosen) _enqueueCard(card.id);
}

void ReviewSessionController::_enqueueCard(const QString& id) {
  // The set mirrors the vector's ids for a quick duplicate check; both must change together.
  if (_queuedIds.contains(id)) return;
  _queuedIds.insert(id);
  _queue.push_back(id);
}

void ReviewSessionController::_dequeueCard(const QString& id) {
  // The vector is searched only when the set really held the id.
  if (_queuedIds.remove(id)) std::erase(_queue, id);
}

void ReviewSessionController::_pickNextQueuedCard() {
  if (_queue.empty()) {
    currentCard.set(std::nullopt);
    return;
  }
  // The head stays queued while it is current; rating or removing the card is what takes it out.
  const QString head = _queue.front();
  for (const ReviewCard& card : cards.value()) {
    if (card.id == head) {
      currentCard.set(card);
      return;
    }
  }
  _dequeueCard(head);
  currentCard.set(std::nullopt);
}

void ReviewSessionController::_updateSessionStatus() {
  if (hasCurrentCard()) {
    status.set(ReviewSessionStatus::active);
  } else if (cards.value().empty()) {
    // Only a group without cards is empty. Five cards with none due end as dueCompleted instead.
    status.set(ReviewSessionStatus::emptyGroup);
  } else {
    switch (_queueMode) {
      case ReviewSessionQueueMode::due: status.set(ReviewSessionStatus::dueCompleted); break;
      case ReviewSessionQueueMode::all: status.set(ReviewSessionStatus::allCompleted); break;
      case ReviewSessionQueueMode::hard: status.set(ReviewSessionStatus::hardCompleted); break;
    }
  }
}

void ReviewSessionController::_resetSideAndViewMode() {
  currentSide.set(ReviewCardSide::question);
  answerViewMode.set(ReviewAnswerViewMode::card);
  // The layers are counted again once the next card's content has loaded.
  _reveal.clear();
}

void ReviewSessionController::_clearDraftForNextCard() {
  if (_draftController) _draftController->clearForNextCard();
}

// Content and the reveal state.

QCoro::Task<void> ReviewSessionController::_reloadCurrentResolvedContentAsync() {
  const auto self = shared_from_this();
  if (!hasCurrentCard()) {
    resolvedContent.set(nullptr);
    _reveal.clear();
    co_return;
  }
  try {
    resolvedContent.set(co_await _resolveCurrentContentAsync());
    // Both calls read resolvedContent, so they must follow its assignment above.
    prepareQuestionRevealState();
    _startReadingDocumentStrokes();
  } catch (...) {
    qWarning().noquote() << QStringLiteral("加载复习卡片展示内容失败: ") +
                                tk::ErrorRouter::describe(std::current_exception());
    // The card stays current without content and can still be rated. With no layers counted, the
    // next tap reports that the face may turn.
    resolvedContent.set(nullptr);
    _reveal.clear();
  }
}

QCoro::Task<std::shared_ptr<const ReviewResolvedContent>> ReviewSessionController::_resolveCurrentContentAsync() {
  const auto self = shared_from_this();
  if (!hasCurrentCard()) co_return std::shared_ptr<const ReviewResolvedContent>();
  co_return co_await _contentLoader.loadAsync(*currentCard.value());
}

// The layers are counted on the blocks the question face shows; without
// content the question has none, and one tap turns the card.
void ReviewSessionController::prepareQuestionRevealState() {
  // Clearing first lets this run again for the same content without adding its layers twice; the
  // taps start from zero.
  _reveal.clear();
  const auto content = resolvedContent.value();
  if (!content) return;
  const auto& blocks = content->questionPreview.blocks;
  // The minimum keeps the loop within an empty list: no blocks give 0, three blocks give 1 in
  // firstItem mode.
  const std::size_t shown =
      _questionDisplayMode == ReviewQuestionDisplayMode::firstItem ? std::min<std::size_t>(1, blocks.size()) : blocks.size();
  for (std::size_t i = 0; i < shown; ++i) _reveal.addBlock(blocks[i].contentId, _contentLoader.tapeLayersOf(blocks[i]));
}

bool ReviewSessionController::revealNextQuestionLayer() {
  // False means the face must not turn, which also covers a missing card and the answer side.
  if (!hasCurrentCard() || currentSide.value() != ReviewCardSide::question) return false;
  return _reveal.revealNext();
}

void ReviewSessionController::flipCurrentSide() {
  if (!hasCurrentCard()) return;
  currentSide.set(currentSide.value() == ReviewCardSide::question ? ReviewCardSide::answer
                                                                   : ReviewCardSide::question);
}

QCoro::Task<void> ReviewSessionController::setAnswerViewModeAsync(ReviewAnswerViewMode mode) {
  const auto self = shared_from_this();
  if (!hasCurrentCard() || currentSide.value() != ReviewCardSide::answer) co_return;
  // The view switches only after the strokes have been read or have failed to read; a card or side
  // changed in the meantime leaves the mode as it was.
  if (mode == ReviewAnswerViewMode::document && !co_await _showDocumentStrokesAsync()) co_return;
  answerViewMode.set(mode);
}

// False when the card or its side changed meanwhile. Strokes that cannot be
// read leave the preview without them.
QCoro::Task<bool> ReviewSessionController::_showDocumentStrokesAsync() {
  const auto self = shared_from_this();
  const auto shown = resolvedContent.value();
  // Nothing to read: there is no document, or the content shown is the one that already went
  // through this step.
  if (!shown || !shown->documentPreview || shown == _contentWithDocumentStrokes) co_return true;
  // A read begun when the card loaded is reused; another starts only if that one belonged to
  // different content.
  if (_documentStrokesReadFor != shown) _startReadingDocumentStrokes();
  // The local copy keeps waiting for this read even if a newer card replaces the member meanwhile.
  // A read exists here because the caller checked for a current card and the lines above for a
  // document.
  const auto read = *_documentStrokesRead;
  // The fallback when the read throws: the document then shows without strokes.
  auto withStrokes = shown;
  try {
    withStrokes = co_await read;
  } catch (...) {
    qWarning().noquote() << QStringLiteral("加载复习卡片文档笔迹失败: ") +
                                tk::ErrorRouter::describe(std::current_exception());
  }
  // Compares pointers, so content loaded anew counts as different even for the same card.
  if (resolvedContent.value() != shown || currentSide.value() != ReviewCardSide::answer) co_return false;
  // After a failed read this holds the unchanged content, so choosing the document again does not
  // repeat the read.
  _contentWithDocumentStrokes = withStrokes;
  if (withStrokes != shown) resolvedContent.set(std::move(withStrokes));
  co_return true;
}

void ReviewSessionController::_startReadingDocumentStrokes() {
  const auto shown = resolvedContent.value();
  if (!shown || !shown->documentPreview || !hasCurrentCard()) return;
  // Records which content the read belongs to, so that a later request can tell whether it still
  // applies.
  _documentStrokesReadFor = shown;
  _documentStrokesRead.emplace(_readDocumentStrokesAsync(shown, currentCard.value()->studySetId));
}

// Keeps the loader alive while it reads.
QCoro::Task<std::shared_ptr<const ReviewResolvedContent>> ReviewSessionController::_readDocumentStrokesAsync(
    std::shared_ptr<const ReviewResolvedContent> content, QString studySetId) {
  const auto self = shared_from_this();
  co_return co_await _contentLoader.withDocumentStrokesAsync(std::move(content), std::move(studySetId));
}

QCoro::Task<std::optional<QString>> ReviewSessionController::_loadCurrentStudySetDirAsync(QString studySetId) {
  if (studySetId.trimmed().isEmpty()) co_return std::nullopt;
  const auto studySet = co_await StudySetRepos().getAsync(studySetId);
  if (!studySet) co_return std::nullopt;
  co_return co_await studySet->directoryAsync();
}

// Ratings and removal.

QCoro::Task<void> ReviewSessionController::submitDifficultyAsync(ReviewDifficulty difficulty) {
  const auto self = shared_from_this();
  // A second rating is ignored while the first is being saved or the next card is loading.
  if (isSubmitting.value() || !hasCurrentCard()) co_return;
  PerformanceTraceSpan toNextCard;
  toNextCard.start();
  const QDateTime reviewTime = _now();
  const QString cardId = currentCard.value()->id;
  isSubmitting.set(true);
  // Resets the flag on every way out, including a failed save or an exception. It is declared
  // after self, so it is destroyed first, while the controller is still alive.
  struct ClearSubmitting {
    ReviewSessionController& controller;
    ~ClearSubmitting() { controller.isSubmitting.set(false); }
  } clearSubmitting{*this};
  const auto updated = co_await _reviewController->saveReviewResultAsync(difficulty, cardId, reviewTime);
  // Leaves before the summary, the list and the queue are touched, so the same card can be rated
  // again.
  if (!updated) {
    ratingFailed.notify(difficulty);
    co_return;
  }
  summary.set(summary.value().addResult(difficulty, updated->nextReviewTime, updated->id));
  // Must precede the pick below, which copies the card out of this list; a repeated hard card
  // would otherwise show its old schedule.
  _replaceCard(*updated);
  if (auto group = currentGroup.value()) {
    group->lastReviewTime = updated->lastReviewTime;
    currentGroup.set(std::move(*group));
  }
  // Removed before it is added again, because an id still queued is not added twice. With A, B, C
  // queued, rating A hard gives B, C, A when repeating is on; with A alone, A comes straight back.
  _dequeueCard(updated->id);
  if (difficulty == ReviewDifficulty::hard && _reviewController->settings.value().repeatHardQuestions) {
    _enqueueCard(updated->id);
  }
  _pickNextQueuedCard();
  _updateSessionStatus();
  _clearDraftForNextCard();
  _resetSideAndViewMode();
  co_await _reloadCurrentResolvedContentAsync();
  toNextCard.finish(QStringLiteral("review.rating_to_next_card"));
}

void ReviewSessionController::_replaceCard(const ReviewCard& card) {
  auto list = cards.value();
  for (ReviewCard& entry : list) {
    if (entry.id == card.id) entry = card;
  }
  cards.set(std::move(list));
}

QCoro::Task<bool> ReviewSessionController::removeCurrentCardFromGroupAsync() {
  const auto self = shared_from_this();
  if (!hasCurrentCard() || !currentGroup.value()) co_return false;
  // Copies, since the current card and group may change while the removal is awaited.
  const ReviewCard card = *currentCard.value();
  const ReviewCardGroup group = *currentGroup.value();
  // On refusal the list and queue stay as they were.
  if (!co_await _reviewController->removeStudyCardFromReviewGroupAsync(group.id, card.studyCardId,
                                                                        group.studySetId)) {
    co_return false;
  }
  auto list = cards.value();
  std::erase_if(list, [&card](const ReviewCard& entry) { return entry.id == card.id; });
  cards.set(std::move(list));
  _dequeueCard(card.id);
  _pickNextQueuedCard();
  _resetSideAndViewMode();
  // Removing the group's last card gives emptyGroup; if cards remain but none is queued, the
  // mode's completed status follows.
  _updateSessionStatus();
  co_await _reloadCurrentResolvedContentAsync();
  co_return true;
}

void ReviewSessionController::finishSession() {
  if (_draftController) _draftController->clearAll();
  _reveal.clear();
  _queue.clear();
  _queuedIds.clear();
  // Goes back only when there is a navigator with a page to pop.
  if (auto* navigator = AppNavigator::_navigatorFor(); navigator && navigator->canPop()) AppNavigator::back();
}
