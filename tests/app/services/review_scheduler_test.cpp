/*
 * Checks how an answer to a review card becomes its next review time and its stored FSRS state.
 * The tests call scheduleReview with the fixed answer time t0, a card from newCard or withState,
 * and settings that differ only in intensity, then compare exact instants. FSRS first proposes a
 * due; the intensity then shortens it or, for custom, replaces it, while the stored state keeps
 * the proposal. The static helpers for card ids, scaling and legacy stability are also checked
 * directly.
 */
#include "services/review_scheduler.h"

#include <gtest/gtest.h>

#include "toolkit/fsrs/utc_time_text.h"

namespace {

using tk::fsrs::UtcTimeText;

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// The text has to be one that parse accepts, as its result is dereferenced directly. The QDateTime
// is in local time, but comparing two of them goes by the instant, so the zone of the machine does
// not matter.
QDateTime at(const char* text) {
  return QDateTime::fromMSecsSinceEpoch(*UtcTimeText::parse(QString::fromLatin1(text)));
}

const QDateTime t0 = at("2025-05-03T01:41:00.000Z");

ReviewSettings withIntensity(ReviewIntensity intensity) {
  return ReviewSettings{}.copyWith({.reviewIntensity = intensity});
}

ReviewCard newCard(const QString& id = QStringLiteral("abc")) { return {.id = id, .groupId = "g", .studySetId = "s"}; }

// The card has one review but no review times of its own, so what the scheduler can know of its
// past is in the stored JSON.
ReviewCard withState(const char* state) {
  ReviewCard card = newCard();
  card.fsrsCardData = QString::fromLatin1(state);
  card.reviewCount = 1;
  return card;
}

QString utc(const QDateTime& time) { return UtcTimeText::format(time.toMSecsSinceEpoch()); }

TEST(ReviewSchedulerTest, StableCardIdsFollowTheHashOfTheId) {
  // The hash multiplies by 31 and adds the next character: 97 * 961 + 98 * 31 + 99 = 96354. Stored
  // states carry the result as cardId, so another hash would no longer agree with them.
  EXPECT_EQ(ReviewScheduler::_stableCardId("abc"), 96354);
  EXPECT_EQ(ReviewScheduler::_stableCardId(""), 1);
  EXPECT_EQ(ReviewScheduler::_stableCardId("3f2504e0-4f89-41d3-9a0c-0305e82c3301"), 47690608);
  EXPECT_EQ(ReviewScheduler::_stableCardId("00000000-0000-4000-8000-000000000000"), 1955736260);
}

// The intensity columns of the reference vectors: the FSRS due is shortened
// by the factor, measured from the answer.
TEST(ReviewSchedulerTest, IntensitiesShortenTheReferenceIntervals) {
  const ReviewScheduler scheduler;
  // Last reviewed three days before t0 and due exactly at t0, so the answer comes neither early
  // nor late.
  const char* legacy = R"({"cardId":96354,"state":2,"step":null,"stability":3.0,"difficulty":5.0,)"
                       R"("due":"2025-05-03T01:41:00.000Z","lastReview":"2025-04-30T01:41:00.000Z"})";
  const char* relearning = R"({"cardId":96354,"state":3,"step":0,"stability":2.0,"difficulty":6.0,)"
                           R"("due":"2025-05-03T01:41:00.000Z","lastReview":"2025-05-03T01:31:00.000Z"})";
  struct Case {
    const char* name;
    ReviewCard card;
    ReviewDifficulty difficulty;
    const char* standard;
    const char* enhanced;
    const char* highFrequency;
  };
  // The factors are 1, 0.7 and 0.45. N1 gets 330 s from FSRS, which become 231 s and 148.5 s, so
  // milliseconds have to survive the scaling. N3 gets 16 days, which become 11.2 and 7.2 days.
  const Case cases[] = {
      {"N1", newCard(), ReviewDifficulty::hard, "2025-05-03T01:46:30.000Z", "2025-05-03T01:44:51.000Z",
       "2025-05-03T01:43:28.500Z"},
      {"N2", newCard(), ReviewDifficulty::normal, "2025-05-03T01:51:00.000Z", "2025-05-03T01:48:00.000Z",
       "2025-05-03T01:45:30.000Z"},
      {"N3", newCard(), ReviewDifficulty::easy, "2025-05-19T01:41:00.000Z", "2025-05-14T06:29:00.000Z",
       "2025-05-10T06:29:00.000Z"},
      {"L1 good", withState(legacy), ReviewDifficulty::normal, "2025-05-14T01:41:00.000Z", "2025-05-10T18:29:00.000Z",
       "2025-05-08T00:29:00.000Z"},
      {"L1 hard", withState(legacy), ReviewDifficulty::hard, "2025-05-08T01:41:00.000Z", "2025-05-06T13:41:00.000Z",
       "2025-05-05T07:41:00.000Z"},
      {"L1 easy", withState(legacy), ReviewDifficulty::easy, "2025-05-30T01:41:00.000Z", "2025-05-21T23:17:00.000Z",
       "2025-05-15T05:17:00.000Z"},
      {"RL hard", withState(relearning), ReviewDifficulty::hard, "2025-05-03T01:56:00.000Z", "2025-05-03T01:51:30.000Z",
       "2025-05-03T01:47:45.000Z"},
      {"RL good", withState(relearning), ReviewDifficulty::normal, "2025-05-05T01:41:00.000Z",
       "2025-05-04T11:17:00.000Z", "2025-05-03T23:17:00.000Z"},
  };
  for (const auto& c : cases) {
    const auto schedule = [&](ReviewIntensity intensity) {
      return utc(scheduler.scheduleReview(c.difficulty, t0, c.card, withIntensity(intensity)).nextReviewTime);
    };
    EXPECT_EQ(schedule(ReviewIntensity::standard), c.standard) << c.name;
    EXPECT_EQ(schedule(ReviewIntensity::enhanced), c.enhanced) << c.name;
    EXPECT_EQ(schedule(ReviewIntensity::highFrequency), c.highFrequency) << c.name;
  }
}

TEST(ReviewSchedulerTest, TheStoredStateKeepsTheUnshortenedDue) {
  const ReviewScheduler scheduler;
  // Custom makes the two dues easy to tell apart: the stored one is ten minutes after the answer,
  // the card's own two days. Were the replaced time written into the state, FSRS would go on from
  // a due it never proposed.
  const auto result =
      scheduler.scheduleReview(ReviewDifficulty::normal, t0, newCard(), withIntensity(ReviewIntensity::custom));
  EXPECT_EQ(result.fsrsCardData,
            QStringLiteral(R"({"cardId":96354,"state":1,"step":1,"stability":3.2602,"difficulty":4.884631634813845,)"
                           R"("due":"2025-05-03T01:51:00.000Z","lastReview":"2025-05-03T01:41:00.000Z"})"));
  EXPECT_EQ(result.lastReviewTime, t0);
  EXPECT_EQ(result.nextReviewTime, t0.addMSecs(2 * kDay));
}

TEST(ReviewSchedulerTest, CustomIntervalsReplaceWhateverFsrsProposes) {
  const ReviewScheduler scheduler;
  const ReviewSettings custom = withIntensity(ReviewIntensity::custom);
  // These are the default intervals of ReviewSettings, since withIntensity sets nothing else. For
  // hard, FSRS alone would give this new card 5.5 minutes, as N1 above shows.
  const std::pair<ReviewDifficulty, qint64> cases[] = {
      {ReviewDifficulty::hard, 10 * kMinute}, {ReviewDifficulty::normal, 2 * kDay}, {ReviewDifficulty::easy, 5 * kDay}};
  for (const auto& [difficulty, interval] : cases) {
    EXPECT_EQ(scheduler.scheduleReview(difficulty, t0, newCard(), custom).nextReviewTime, t0.addMSecs(interval));
  }
}

TEST(ReviewSchedulerTest, IntensitySpansAreScaledWithAMinuteAtLeast) {
  struct Case {
    ReviewIntensity intensity;
    qint64 span;
    qint64 scaled;
  };
  // The floor of a minute can even lengthen a span: 50 s * 0.7 is 35 s, which becomes 60 s. 1001
  // ms * 0.45 is raised in the same way. A due before the answer is returned as it is, neither
  // scaled nor raised.
  const Case cases[] = {
      {ReviewIntensity::enhanced, 10 * kDay, 7 * kDay},
      {ReviewIntensity::enhanced, 100 * kSecond, 70 * kSecond},
      {ReviewIntensity::enhanced, 50 * kSecond, 60 * kSecond},
      {ReviewIntensity::highFrequency, 10 * kMinute, 270 * kSecond},
      {ReviewIntensity::highFrequency, 1001, 60 * kSecond},
      {ReviewIntensity::enhanced, 16 * kDay, 967'680'000},
      {ReviewIntensity::standard, 10 * kDay, 10 * kDay},
      {ReviewIntensity::enhanced, -kMinute, -kMinute},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReviewScheduler::_applyReviewIntensity(t0.addMSecs(c.span), c.intensity, t0), t0.addMSecs(c.scaled))
        << c.span;
  }
}

TEST(ReviewSchedulerTest, CardsWithoutAStoredStateAreNewOrRebuiltFromTheirTimes) {
  const ReviewScheduler scheduler;
  const auto stateAfter = [&](ReviewCard card) {
    return tk::json::parse(scheduler.scheduleReview(ReviewDifficulty::normal, t0, card, ReviewSettings{}).fsrsCardData);
  };
  EXPECT_EQ(stateAfter(newCard())["state"], 1);

  // With no stored JSON, the review count and the two times have to stand in for it, and the card
  // enters FSRS in state 2 instead of as a new one.
  ReviewCard legacy = newCard();
  legacy.reviewCount = 3;
  legacy.lastReviewTime = at("2025-01-01T00:00:00.000Z");
  legacy.nextReviewTime = at("2025-01-04T00:00:00.000Z");
  // The stability is the span between the two times in days, here January 1 to January 4.
  EXPECT_DOUBLE_EQ(ReviewScheduler::_estimateLegacyStability(legacy, t0), 3.0);
  EXPECT_EQ(stateAfter(legacy)["state"], 2);
  // A next review before the last one gives no usable span, so the estimate is one day.
  legacy.nextReviewTime = at("2024-12-31T00:00:00.000Z");
  EXPECT_DOUBLE_EQ(ReviewScheduler::_estimateLegacyStability(legacy, t0), 1.0);
  // Two minutes are about 0.0014 days, which the lower limit of 0.1 replaces.
  legacy.nextReviewTime = legacy.lastReviewTime->addMSecs(2 * kMinute);
  EXPECT_DOUBLE_EQ(ReviewScheduler::_estimateLegacyStability(legacy, t0), 0.1);
}

TEST(ReviewSchedulerTest, AnUnreadableStoredStateFailsTheSchedule) {
  const ReviewScheduler scheduler;
  // Text that is not JSON, JSON of the wrong shape and a state number out of range each have to
  // throw. Taking such a card for a new one instead would silently drop its learning history.
  for (const char* state : {"not json", "[]", R"({"state":9})"}) {
    EXPECT_ANY_THROW(scheduler.scheduleReview(ReviewDifficulty::normal, t0, withState(state), ReviewSettings{}))
        << state;
  }
}

}  // namespace
