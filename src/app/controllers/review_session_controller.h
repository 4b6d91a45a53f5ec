#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controllers/review_question_reveal.h"
#include "database/models/review_card.h"
#include "database/models/review_card_group.h"
#include "database/models/review_card_side.h"
#include "database/models/review_difficulty.h"
#include "models/review_question_display_mode.h"
#include "models/review_session_summary.h"
#include "services/review_content_loader.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/signal.h"

class ReviewController;
class ReviewDraftController;

enum class ReviewSessionQueueMode { due, all, hard };
enum class ReviewSessionStatus { loading, active, emptyGroup, dueCompleted, allCompleted, hardCompleted };
enum class ReviewAnswerViewMode { card, mindMap, document };

// One review session over one group: the queue of the cards to review (the
// due ones, all, or those last rated hard, always in the group's order), the
// current card and its side, the tape layers the taps have uncovered, the
// ratings, which go through the review controller, and the round's summary.
// Hard cards come back at the end of the queue when the settings ask for it.
// Always held by a shared_ptr: a running operation keeps it alive.
class ReviewSessionController : public std::enable_shared_from_this<ReviewSessionController> {
 public:
  // The review controller must be registered; the scratch board is skipped
  // when none is.
  ReviewSessionController();

  tk::Rx<std::optional<ReviewCardGroup>> currentGroup;
  tk::Rx<std::vector<ReviewCard>> cards;
  tk::Rx<std::optional<ReviewCard>> currentCard;
  tk::Rx<std::shared_ptr<const ReviewResolvedContent>> resolvedContent;
  tk::Rx<std::optional<QString>> studySetDir;
  tk::Rx<ReviewCardSide> currentSide{ReviewCardSide::question};
  tk::Rx<ReviewAnswerViewMode> answerViewMode{ReviewAnswerViewMode::card};
  tk::Rx<ReviewSessionStatus> status{ReviewSessionStatus::loading};
  tk::Rx<bool> isSubmitting{false};
  tk::Rx<ReviewSessionSummary> summary;
  // A rating that could not be saved; the card stays current.
  tk::Signal<ReviewDifficulty> ratingFailed;

  QCoro::Task<void> openGroupAsync(ReviewCardGroup group);
  QCoro::Task<void> startDueReviewAsync();
  QCoro::Task<void> restartAllCardsAsync();
  QCoro::Task<void> reviewHardCardsAsync();
  QCoro::Task<void> submitDifficultyAsync(ReviewDifficulty difficulty);
  QCoro::Task<bool> removeCurrentCardFromGroupAsync();
  QCoro::Task<void> setAnswerViewModeAsync(ReviewAnswerViewMode mode);
  void flipCurrentSide();
  void prepareQuestionRevealState();
  bool revealNextQuestionLayer();
  void finishSession();

  bool hasCurrentCard() const { return currentCard.value().has_value(); }
  bool hasHardCards() const { return !_hardCards().empty(); }
  bool showQuestionCardSummary() const;
  ReviewQuestionReveal::LayersByContentId revealedQuestionTapesByContentId() const {
    return _reveal.revealedByContentId();
  }
  int revealedQuestionLayerCount() const { return _reveal.revealed(); }
  int questionTapeTotal() const { return _reveal.total(); }
  ReviewSessionQueueMode queueMode() const { return _queueMode; }
  const std::vector<QString>& queue() const { return _queue; }

  // The current local time; replaceable for tests.
  std::function<QDateTime()> _now = [] { return QDateTime::currentDateTime(); };

 private:
  QCoro::Task<void> _startQueueAsync(ReviewSessionQueueMode mode);
  std::vector<ReviewCard> _cardsDueAtOrBefore(const QDateTime& time) const;
  std::vector<ReviewCard> _hardCards() const;
  void _resetQueue(const std::vector<ReviewCard>& chosen);
  void _enqueueCard(const QString& id);
  void _dequeueCard(const QString& id);
  void _pickNextQueuedCard();
  void _updateSessionStatus();
  void _resetSideAndViewMode();
  void _clearDraftForNextCard();
  QCoro::Task<void> _reloadCurrentResolvedContentAsync();
  // What the current card's faces show; none when its study card is gone.
  QCoro::Task<std::shared_ptr<const ReviewResolvedContent>> _resolveCurrentContentAsync();
  // The document preview comes with its document's strokes only once it is
  // chosen: the faces draw none of them.
  QCoro::Task<bool> _showDocumentStrokesAsync();
  // Starts reading the strokes of the shown content's document while its
  // faces show, so that choosing the document view mostly finds them read.
  void _startReadingDocumentStrokes();
  QCoro::Task<std::shared_ptr<const ReviewResolvedContent>> _readDocumentStrokesAsync(
      std::shared_ptr<const ReviewResolvedContent> content, QString studySetId);
  QCoro::Task<std::optional<QString>> _loadCurrentStudySetDirAsync(QString studySetId);
  void _replaceCard(const ReviewCard& card);

  std::shared_ptr<ReviewController> _reviewController;
  std::shared_ptr<ReviewDraftController> _draftController;
  ReviewSessionQueueMode _queueMode = ReviewSessionQueueMode::due;
  std::vector<QString> _queue;
  QSet<QString> _queuedIds;
  ReviewQuestionDisplayMode _questionDisplayMode = ReviewQuestionDisplayMode::firstItem;
  ReviewQuestionReveal _reveal;
  ReviewContentLoader _contentLoader;
  // The last content shown whose document preview holds its strokes.
  std::shared_ptr<const ReviewResolvedContent> _contentWithDocumentStrokes;
  // The read of the document strokes of _documentStrokesReadFor.
  std::shared_ptr<const ReviewResolvedContent> _documentStrokesReadFor;
  std::optional<tk::SharedTask<std::shared_ptr<const ReviewResolvedContent>>> _documentStrokesRead;
};
