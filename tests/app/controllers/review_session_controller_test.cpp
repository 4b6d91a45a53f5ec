/*
 * Runs review sessions against a test database, from opening a group to the last rating. Cards are
 * added through the ReviewController, and their due times are written straight into the table.
 * Opening the group then builds the queue, and each rating saves the card, moves the queue on and
 * adds to the summary. The clock is replaced by a fixed time, so which cards are due doesn't
 * depend on when the tests run. The last two tests need no database and check the tape counter and
 * the summary on their own.
 */
#include "controllers/review_session_controller.h"

#include <QTimeZone>
#include <QUuid>

#include "app/database/repos_test_fixture.h"
#include "controllers/review_controller.h"
#include "controllers/review_draft_controller.h"
#include "controllers/review_question_reveal.h"
#include "database/repos/doc_card_content_repos.h"
#include "database/repos/doc_card_repos.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/study_set_repos.h"
#include "services/review_scheduler.h"
#include "support/test_strokes.h"
#include "toolkit/di/container.h"

namespace {

using tk::test::run;

// Every offset in the tests counts from this moment, and the sessions take it as the current time.
const QDateTime kNow = QDateTime(QDate(2026, 5, 3), QTime(9, 0));

// Holds a study set, a group and a session for each test. Cards have to be in place before
// openGroupAsync, because the session works on the cards it read when the group was opened.
class ReviewSessionControllerTest : public ReposTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run(StudySetRepos().insertAsync(
        {.id = setId, .name = "set", .dir = "/ignored", .ownerAccountId = "guest_local"}, *database())));
    // Registered before the session is built, so that it is there when the session looks for it.
    // The set is inserted first because the group is created in it.
    tk::Container::instance().put(reviews);
    group = *run(reviews->createReviewGroupAsync("group", 0, setId));
    session = std::make_shared<ReviewSessionController>();
    session->_now = [] { return kNow; };
  }
  void TearDown() override {
    // Only one test registers a board, but the removal runs after each of them, so it also has to
    // cope with no board being there.
    tk::Container::instance().remove<ReviewDraftController>(true);
    tk::Container::instance().remove<ReviewController>(true);
  }

  // A member whose next review lies offsetSeconds from now (none: never
  // scheduled), added in group order.
  QString addCard(const QString& studyCardId, std::optional<qint64> offsetSeconds, bool hard = false) {
    // Adding reports only whether it worked, so the new row's id is found by reading the group
    // again and matching the study card's id. Each study card id is therefore used once per group.
    EXPECT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(group.id, studyCardId, setId)));
    QString id;
    for (const auto& card : run(reviews->getReviewCardsByGroupAsync(group.id))) {
      if (card.studyCardId == studyCardId) id = card.id;
    }
    if (offsetSeconds) {
      // Written with SQL because a rating would set whatever time the scheduler picks. The column
      // holds milliseconds since the epoch, and a negative offset makes the card overdue.
      execute("UPDATE ReviewCards SET nextReviewTime = ? WHERE id = ?",
              {kNow.addSecs(*offsetSeconds).toMSecsSinceEpoch(), id.toStdString()});
    }
    if (hard) execute("UPDATE ReviewCards SET lastDifficulty = 'hard' WHERE id = ?", {id.toStdString()});
    return id;
  }
  // Translates the queue's review card ids into the readable names the tests gave. The order is
  // that of the queue, and a card queued twice appears twice. An id without a matching card is
  // left out, so a list that is too short can also mean that.
  std::vector<QString> studyCardsOfQueue() const {
    std::vector<QString> ids;
    for (const QString& id : session->queue()) {
      for (const auto& card : session->cards.value()) {
        if (card.id == id) ids.push_back(card.studyCardId);
      }
    }
    return ids;
  }
  QString currentStudyCard() const {
    return session->currentCard.value() ? session->currentCard.value()->studyCardId : QString();
  }
  // Returns once the rating has been carried through, so the next line of a test already sees the
  // new queue and summary.
  void rate(ReviewDifficulty difficulty) { run(session->submitDifficultyAsync(difficulty)); }

  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::shared_ptr<ReviewController> reviews = std::make_shared<ReviewController>();
  // A shared pointer that a test may replace, as the board test does to get a session built after
  // its board was registered.
  std::shared_ptr<ReviewSessionController> session;
  ReviewCardGroup group;
};

// Having no cards and having none due are different states: a card due in an hour turns emptyGroup
// into dueCompleted, still without a current card.
TEST_F(ReviewSessionControllerTest, AGroupOpensInItsStateByWhatItHolds) {
  run(session->openGroupAsync(group));
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::emptyGroup);
  EXPECT_FALSE(session->hasCurrentCard());

  addCard("later", 3600);
  run(session->openGroupAsync(group));
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::dueCompleted);
  EXPECT_FALSE(session->hasCurrentCard());
  EXPECT_EQ(session->resolvedContent.value(), nullptr);
}

// The queue isn't sorted by urgency: the card 30 days overdue stays last because it was added
// last. A time equal to now counts as due, one 60 seconds ahead doesn't.
TEST_F(ReviewSessionControllerTest, TheDueQueueKeepsTheGroupOrderAndTakesUnscheduledAndExactlyDueCards) {
  addCard("a-later", 60);
  addCard("b-never", std::nullopt);
  addCard("c-now", 0);
  addCard("d-long-overdue", -86400 * 30);
  run(session->openGroupAsync(group));
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::active);
  EXPECT_EQ(studyCardsOfQueue(), (std::vector<QString>{"b-never", "c-now", "d-long-overdue"}));
  EXPECT_EQ(currentStudyCard(), "b-never");
  EXPECT_EQ(session->currentSide.value(), ReviewCardSide::question);
  EXPECT_EQ(session->studySetDir.value().has_value(), true);
}

TEST_F(ReviewSessionControllerTest, HardCardsComeBackAtTheEndOnlyWhileTheSettingAsks) {
  addCard("a", std::nullopt);
  addCard("b", std::nullopt);
  run(session->openGroupAsync(group));
  // With the queue a, b, a hard answer moves a behind b. After b is rated easy, a comes up a
  // second time, and its normal answer ends the round.
  rate(ReviewDifficulty::hard);
  EXPECT_EQ(studyCardsOfQueue(), (std::vector<QString>{"b", "a"}));
  rate(ReviewDifficulty::easy);
  EXPECT_EQ(currentStudyCard(), "a");
  rate(ReviewDifficulty::normal);
  const ReviewSessionSummary& summary = session->summary.value();
  // Counts answers and not cards: a twice and b once make 3, while the next review times hold one
  // entry for each of the two cards.
  EXPECT_EQ(summary.totalCount, 3);
  EXPECT_EQ(summary.hardCount, 1);
  EXPECT_EQ(summary.easyCount, 1);
  EXPECT_EQ(summary.normalCount, 1);
  EXPECT_EQ(summary.nextReviewTimeByCardId().size(), 2u) << "a rated again keeps one entry";
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::dueCompleted);
  // The latest answer decides: a was hard first but normal last.
  EXPECT_FALSE(session->hasHardCards());

  run(reviews->setRepeatHardQuestionsAsync(false));
  // Takes every card of the group, though both were just scheduled. With repeating off, the hard
  // answer to a below doesn't queue it again, so the round ends after two answers with a left over
  // as a hard card.
  run(session->restartAllCardsAsync());
  EXPECT_EQ(session->summary.value(), ReviewSessionSummary()) << "a new round starts empty";
  EXPECT_EQ(studyCardsOfQueue(), (std::vector<QString>{"a", "b"}));
  rate(ReviewDifficulty::hard);
  EXPECT_EQ(studyCardsOfQueue(), (std::vector<QString>{"b"}));
  rate(ReviewDifficulty::easy);
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::allCompleted);
  EXPECT_TRUE(session->hasHardCards());
  run(session->reviewHardCardsAsync());
  EXPECT_EQ(studyCardsOfQueue(), (std::vector<QString>{"a"}));
  rate(ReviewDifficulty::easy);
  // The final status names the kind of round that ended: due cards, all cards or only the hard
  // ones.
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::hardCompleted);
}

// Replays the same answers on a copy of the card with a scheduler of its own and compares the
// outcome with the stored row. Each result is fed back into the copy, since the next one is
// calculated from it; one skipped field would make the two drift apart.
TEST_F(ReviewSessionControllerTest, TheStoredRowsAreWhatTheSchedulerGivesForTheSameAnswers) {
  const QString id = addCard("a", std::nullopt);
  run(session->openGroupAsync(group));
  // Read before the first rating, so that both sides start from the unrated card.
  ReviewCard expected = run(reviews->getReviewCardsByGroupAsync(group.id)).front();
  const ReviewScheduler scheduler;
  // The first two answers are hard, which keeps the only card in the queue for the next one. The
  // times grow, so each review falls later than the one before.
  const std::vector<std::pair<ReviewDifficulty, QDateTime>> answers = {
      {ReviewDifficulty::hard, kNow}, {ReviewDifficulty::hard, kNow.addSecs(90)},
      {ReviewDifficulty::easy, kNow.addSecs(200)}};
  for (const auto& [difficulty, at] : answers) {
    // The function stays in the session after this pass of the loop, so it holds its own copy of
    // the time.
    session->_now = [when = at] { return when; };
    rate(difficulty);
    const ReviewScheduleResult result = scheduler.scheduleReview(difficulty, at, expected, reviews->settings.value());
    expected.fsrsCardData = result.fsrsCardData;
    expected.nextReviewTime = result.nextReviewTime;
    expected.lastReviewTime = result.lastReviewTime;
    expected.lastDifficulty = difficulty;
    expected.reviewCount += 1;
  }
  const auto row = query("SELECT * FROM ReviewCards WHERE id = ?", {id.toStdString()}).front();
  EXPECT_EQ(QString::fromStdString(row["fsrsCardData"].get<std::string>()), *expected.fsrsCardData);
  EXPECT_EQ(row["nextReviewTime"].get<qint64>(), expected.nextReviewTime->toMSecsSinceEpoch());
  EXPECT_EQ(row["reviewCount"].get<qint64>(), 3);
  // Sorted by time, so that record i belongs to answer i.
  const auto records = query("SELECT difficulty, reviewedAt FROM ReviewRecords WHERE reviewCardId = ? ORDER BY reviewedAt",
                             {id.toStdString()});
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]["reviewedAt"].get<qint64>(), answers[i].second.toMSecsSinceEpoch());
  }
  // Compares the stored difficulties only with each other: the two hard ones are equal and the
  // easy one differs, whatever form the column uses.
  EXPECT_EQ(records[0]["difficulty"], records[1]["difficulty"]);
  EXPECT_NE(records[2]["difficulty"], records[0]["difficulty"]);
  EXPECT_EQ(session->summary.value().earliestNextReviewTime, expected.nextReviewTime);
}

TEST_F(ReviewSessionControllerTest, AFailedSaveTellsTheListenersAndKeepsTheCardOnItsAnswer) {
  addCard("a", std::nullopt);
  run(session->openGroupAsync(group));
  // Turned to the answer first, so that staying there can be told from falling back to the
  // question side.
  session->flipCurrentSide();
  std::vector<ReviewDifficulty> failures;
  auto subscription = session->ratingFailed.connect([&](ReviewDifficulty d) { failures.push_back(d); });
  // Removing the group's row under the open session makes the next save fail. The rating must then
  // count nowhere, and isSubmitting must be false again so that the user can answer once more.
  execute("DELETE FROM ReviewCardGroups WHERE id = ?", {group.id.toStdString()});
  rate(ReviewDifficulty::easy);
  EXPECT_EQ(failures, std::vector<ReviewDifficulty>{ReviewDifficulty::easy});
  EXPECT_EQ(currentStudyCard(), "a");
  EXPECT_EQ(session->currentSide.value(), ReviewCardSide::answer);
  EXPECT_FALSE(session->isSubmitting.value());
  EXPECT_EQ(session->summary.value().totalCount, 0);
}

TEST_F(ReviewSessionControllerTest, RemovingTheLastCardEndsInAnEmptyGroupAndFinishingClosesTheBoard) {
  auto board = tk::Container::instance().put(std::make_shared<ReviewDraftController>());
  // The session from SetUp was made when no board was registered, so a new one is built now. It
  // needs the fixed clock again, because the clock belongs to the session.
  session = std::make_shared<ReviewSessionController>();
  session->_now = [] { return kNow; };
  addCard("a", std::nullopt);
  run(session->openGroupAsync(group));
  board->setEnabled(true);
  EXPECT_TRUE(run(session->removeCurrentCardFromGroupAsync()));
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::emptyGroup);
  EXPECT_FALSE(session->hasCurrentCard());
  EXPECT_TRUE(board->enabled.value()) << "a removal leaves the board as it is";
  // Without a current card there is nothing to remove, and the call reports false.
  EXPECT_FALSE(run(session->removeCurrentCardFromGroupAsync()));
  session->finishSession();
  EXPECT_FALSE(board->enabled.value());
}

// While a round is active, opening the same group keeps the place and the count: b is still
// current and one answer is recorded. Once the round has ended, opening reads the group again, and
// the empty summary shows that it did.
TEST_F(ReviewSessionControllerTest, OpeningTheActiveGroupAgainDoesNothingButAfterTheRoundItStartsAfresh) {
  addCard("a", std::nullopt);
  addCard("b", std::nullopt);
  run(session->openGroupAsync(group));
  rate(ReviewDifficulty::easy);
  run(session->openGroupAsync(group));
  EXPECT_EQ(currentStudyCard(), "b");
  EXPECT_EQ(session->summary.value().totalCount, 1);
  rate(ReviewDifficulty::easy);
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::dueCompleted);
  run(session->openGroupAsync(group));
  EXPECT_EQ(session->summary.value().totalCount, 0);
  EXPECT_EQ(session->status.value(), ReviewSessionStatus::dueCompleted) << "both are scheduled later now";
}

// True means that nothing is left to uncover and the tap may turn the card; the session doesn't
// turn it by itself. Without a card, or on the answer side, the result is false. The answer's view
// mode can be changed only while the answer shows.
TEST_F(ReviewSessionControllerTest, WithoutTapesOneTapTurnsTheCardAndOnlyTheQuestionCounts) {
  addCard("a", std::nullopt);
  EXPECT_FALSE(session->revealNextQuestionLayer()) << "no card yet";
  run(session->openGroupAsync(group));
  EXPECT_TRUE(session->revealNextQuestionLayer());
  session->flipCurrentSide();
  EXPECT_FALSE(session->revealNextQuestionLayer());
  run(session->setAnswerViewModeAsync(ReviewAnswerViewMode::document));
  EXPECT_EQ(session->answerViewMode.value(), ReviewAnswerViewMode::document);
  session->flipCurrentSide();
  run(session->setAnswerViewModeAsync(ReviewAnswerViewMode::mindMap));
  EXPECT_EQ(session->answerViewMode.value(), ReviewAnswerViewMode::document) << "ignored on the question";
}

TEST_F(ReviewSessionControllerTest, TheDocumentViewReadsTheStrokesOfItsDocumentWhenChosen) {
  DocCardContent cut{.id = "cut-text", .cardId = "cut", .studysetId = setId, .filePathName = "doc.pdf"};
  cut.pickText = "ab";
  cut.textExtractData = {TextExtractData{.text = "ab", .bounds = {QRectF(10, 10, 20, 8)}, .pageNumber = 1}};
  ASSERT_TRUE(run(DocCardRepos().insertAsync({.id = "cut", .studysetId = setId, .contentIds = {cut.id}}, *database())));
  ASSERT_TRUE(run(DocCardContentRepos().insertAsync(cut, *database())));
  // The strokes lie on different pages of one document. Both are expected later, although the
  // card's text is on page 1 only.
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync(
      {}, {tk::test::sharedStroke({.id = "one", .filePathName = "doc.pdf"}),
           tk::test::sharedStroke({.id = "two", .filePathName = "doc.pdf", .pageNumber = 2})})));
  // Puts the strokes into this test's study set, where the card's document belongs. It has to
  // happen before the document view reads them.
  execute("UPDATE DrawPaths SET studySetId = ?", {setId.toStdString()});
  addCard("cut", std::nullopt);
  // Adds up the strokes over all layers of the preview's scene. It follows resolvedContent and
  // documentPreview without checking them, hence the assertion after opening the group.
  const auto strokesShown = [this] {
    std::size_t count = 0;
    for (const auto& layer : session->resolvedContent.value()->documentPreview->scene.layers)
      count += layer.drawPaths.size();
    return count;
  };

  run(session->openGroupAsync(group));
  ASSERT_TRUE(session->resolvedContent.value() && session->resolvedContent.value()->documentPreview);
  EXPECT_EQ(strokesShown(), 0u) << "the question needs none";
  run(session->setAnswerViewModeAsync(ReviewAnswerViewMode::document));
  EXPECT_EQ(strokesShown(), 0u) << "no document view on the question";

  session->flipCurrentSide();
  // Kept to show that loading the strokes leaves the question's card as it was.
  const auto question = session->resolvedContent.value();
  run(session->setAnswerViewModeAsync(ReviewAnswerViewMode::document));
  EXPECT_EQ(session->answerViewMode.value(), ReviewAnswerViewMode::document);
  EXPECT_EQ(strokesShown(), 2u);
  EXPECT_EQ(session->resolvedContent.value()->questionPreview.card, question->questionPreview.card);

  // Leaving the document view and coming back must give this very object again, so the strokes
  // aren't read a second time.
  const auto withStrokes = session->resolvedContent.value();
  run(session->setAnswerViewModeAsync(ReviewAnswerViewMode::card));
  run(session->setAnswerViewModeAsync(ReviewAnswerViewMode::document));
  EXPECT_EQ(session->resolvedContent.value(), withStrokes) << "read once for the card";
}

// Three layers need three taps: two for "first", none for "empty", one for "last". revealNext
// returns true as soon as no layer is covered, so the tap that uncovers the last one already
// reports it. A block without layers takes no tap but is still listed with 0.
TEST(ReviewQuestionRevealTest, TapsUncoverTheLayersBlockByBlock) {
  ReviewQuestionReveal reveal;
  EXPECT_TRUE(reveal.revealNext()) << "no tapes";
  reveal.addBlock("first", 2);
  reveal.addBlock("empty", 0);
  reveal.addBlock("last", 1);
  using Shown = ReviewQuestionReveal::LayersByContentId;
  EXPECT_EQ(reveal.revealedByContentId(), (Shown{{"first", 0}, {"empty", 0}, {"last", 0}}));
  EXPECT_FALSE(reveal.revealNext());
  EXPECT_FALSE(reveal.revealNext());
  EXPECT_EQ(reveal.revealedByContentId(), (Shown{{"first", 2}, {"empty", 0}, {"last", 0}}));
  EXPECT_TRUE(reveal.revealNext());
  EXPECT_TRUE(reveal.revealNext()) << "all uncovered stays so";
  EXPECT_EQ(reveal.revealed(), 3);
  EXPECT_EQ(reveal.revealedByContentId(), (Shown{{"first", 2}, {"empty", 0}, {"last", 1}}));
}

// addResult returns a new summary, which is why each result is assigned back. Rating a again
// replaces its time, 600 by 60 seconds, at its old place in front. That makes four answers but
// three entries, as c is listed even without a time.
TEST(ReviewSessionSummaryTest, ARatedAgainCardKeepsItsPlaceAndTheEarliestTimeIsAnInstant) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'746'236'460'000);
  ReviewSessionSummary summary;
  summary = summary.addResult(ReviewDifficulty::hard, t.addSecs(600), "a");
  summary = summary.addResult(ReviewDifficulty::easy, t.addSecs(300), "b");
  summary = summary.addResult(ReviewDifficulty::normal, std::nullopt, "c");
  EXPECT_EQ(summary.earliestNextReviewTime, t.addSecs(300));
  // The same instant written in a zone one hour ahead. Its clock time reads later than b's, so
  // only comparing instants makes it the earliest.
  summary = summary.addResult(ReviewDifficulty::easy, t.addSecs(60).toTimeZone(QTimeZone(3600)), "a");
  EXPECT_EQ(summary.earliestNextReviewTime->toMSecsSinceEpoch(), t.addSecs(60).toMSecsSinceEpoch());
  ASSERT_EQ(summary.nextReviewTimeByCardId().size(), 3u);
  EXPECT_EQ(summary.nextReviewTimeByCardId()[0].first, "a");
  EXPECT_EQ(summary.totalCount, 4);
  EXPECT_EQ(summary.easyCount, 2);
  EXPECT_EQ(ReviewSessionSummary().addResult(ReviewDifficulty::hard, std::nullopt, "x").earliestNextReviewTime,
            std::nullopt);
}

}  // namespace
