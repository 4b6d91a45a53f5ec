/*
 * Checks the scheduler against fixed reference results and against rules that must hold over long
 * histories, then checks the JSON form of the cards it produces. Answers are fed in as a card, a
 * rating and a time; the returned card is compared field by field, or becomes the input of the
 * next answer. Times are written as ISO text and converted by UtcTimeText, so these tests also
 * depend on that parser and formatter.
 */
#include "toolkit/fsrs/scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "toolkit/fsrs/utc_time_text.h"

namespace {

using tk::fsrs::Card;
using tk::fsrs::Rating;
using tk::fsrs::Scheduler;
using tk::fsrs::State;
using tk::fsrs::UtcTimeText;

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// The text must be one that UtcTimeText::parse accepts, because the optional is dereferenced
// without a check.
qint64 at(const char* text) { return *UtcTimeText::parse(QString::fromLatin1(text)); }

const qint64 t0 = at("2025-05-03T01:41:00.000Z");

void expectClose(double actual, double expected, const std::string& what) {
  // The margin is relative: for 3.2602 it is about 3.3e-12. An expected value of 0 would leave no
  // margin at all.
  EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-12) << what;
}

struct Expected {
  State state;
  std::optional<int> step;
  double stability;
  double difficulty;
  const char* due;
};

// The card must have been answered at least once, or carry both values already, since stability
// and difficulty are dereferenced. Those two may differ by rounding, but the due time must match
// to the millisecond; it is compared as text so that a failure shows readable dates.
void expectCard(const Card& card, const Expected& expected, const std::string& what) {
  EXPECT_EQ(card.state, expected.state) << what;
  EXPECT_EQ(card.step, expected.step) << what;
  expectClose(*card.stability, expected.stability, what + " stability");
  expectClose(*card.difficulty, expected.difficulty, what + " difficulty");
  EXPECT_EQ(UtcTimeText::format(card.due), QString::fromLatin1(expected.due)) << what;
}

// The due time is fixed at t0, the moment at which the tests answer or query these cards, so the
// cases vary the elapsed time through lastReview alone. A learning or relearning state needs its
// step passed too.
Card reviewState(double stability, double difficulty, qint64 lastReview, State state = State::review,
                 std::optional<int> step = std::nullopt) {
  return {.cardId = 7,
          .state = state,
          .step = step,
          .stability = stability,
          .difficulty = difficulty,
          .due = t0,
          .lastReview = lastReview};
}

struct Answer {
  Rating rating;
  const char* time;
  Expected expected;
};

// Chains of answers on one card, each from the state the previous left.
TEST(FsrsSchedulerTest, ReproducesTheReferenceVectorsOfAnswerChains) {
  const Scheduler scheduler;
  struct Chain {
    const char* name;
    std::vector<Answer> answers;
  };
  // In each chain an answer comes exactly when the previous one made the card due. For review
  // states the interval is the stability rounded to whole days: in N2 3.536 gives 4 days, 13.73
  // gives 14 and 20.63 gives 21. Learning steps are minutes long instead, such as the 5.5 minutes
  // after each hard answer in N1.
  const Chain chains[] = {
      {"N1",
       {{Rating::hard,
         "2025-05-03T01:41:00.000Z",
         {State::learning, 0, 1.1771, 6.243132948566265, "2025-05-03T01:46:30.000Z"}},
        {Rating::hard,
         "2025-05-03T01:46:30.000Z",
         {State::learning, 0, 0.6956716322824089, 7.086328445087965, "2025-05-03T01:52:00.000Z"}}}},
      {"N2",
       {{Rating::good,
         "2025-05-03T01:41:00.000Z",
         {State::learning, 1, 3.2602, 4.884631634813845, "2025-05-03T01:51:00.000Z"}},
        {Rating::good,
         "2025-05-03T01:51:00.000Z",
         {State::review, std::nullopt, 3.536243655619573, 4.868056502338024, "2025-05-07T01:51:00.000Z"}},
        {Rating::good,
         "2025-05-07T01:51:00.000Z",
         {State::review, std::nullopt, 13.732137380726128, 4.851595738276286, "2025-05-21T01:51:00.000Z"}},
        {Rating::hard,
         "2025-05-21T01:51:00.000Z",
         {State::review, std::nullopt, 20.63352683083565, 6.026322417813412, "2025-06-11T01:51:00.000Z"}}}},
      {"N3",
       {{Rating::easy,
         "2025-05-03T01:41:00.000Z",
         {State::review, std::nullopt, 16.1507, 2.482438522375997, "2025-05-19T01:41:00.000Z"}},
        {Rating::easy,
         "2025-05-19T01:41:00.000Z",
         {State::review, std::nullopt, 164.04010699598567, 1.0, "2025-10-30T01:41:00.000Z"}}}},
  };
  for (const auto& chain : chains) {
    // Each chain starts from its own fresh card, so chains can be reordered or removed without
    // changing one another.
    Card card = Card::fresh(96354, t0);
    for (std::size_t i = 0; i < chain.answers.size(); ++i) {
      const Answer& answer = chain.answers[i];
      const auto outcome = scheduler.reviewCard(card, answer.rating, at(answer.time));
      expectCard(outcome.card, answer.expected, std::string(chain.name) + " answer " + std::to_string(i + 1));
      EXPECT_EQ(outcome.log.reviewedAt, at(answer.time));
      // The computed card is carried on, not the expected one, so an error in one answer also
      // shifts the later ones. When several answers of a chain fail, look at the first.
      card = outcome.card;
    }
  }
}

// Single answers at t0 on states that were given, not made by answering.
TEST(FsrsSchedulerTest, ReproducesTheReferenceVectorsOfGivenStates) {
  const Scheduler scheduler;
  struct Case {
    const char* name;
    Card card;
    Rating rating;
    Expected expected;
  };
  // The cases vary one influence at a time. L3 waits 3.5 days and must equal "L1 good" at 3 days,
  // because only whole days count. L4, one minute short of a day, reaches a stability of only
  // 3.29, while L5 at exactly one day reaches 6.10. Difficulty is 4.9826 in all of these, so it
  // does not depend on the wait. LC shows a learning card answered days late: it moves to review
  // with stability 11.33, against 3.54 after ten minutes in chain N2.
  const Case cases[] = {
      {"L1 good",
       reviewState(3.0, 5.0, t0 - 3 * kDay),
       Rating::good,
       {State::review, std::nullopt, 10.844456613873632, 4.982628825804394, "2025-05-14T01:41:00.000Z"}},
      {"L1 hard",
       reviewState(3.0, 5.0, t0 - 3 * kDay),
       Rating::hard,
       {State::review, std::nullopt, 4.718720444099713, 6.1393696369155055, "2025-05-08T01:41:00.000Z"}},
      {"L1 easy",
       reviewState(3.0, 5.0, t0 - 3 * kDay),
       Rating::easy,
       {State::review, std::nullopt, 26.53650762426644, 3.8258880146932825, "2025-05-30T01:41:00.000Z"}},
      {"L3 whole days",
       reviewState(3.0, 5.0, t0 - 3 * kDay - 12 * kHour),
       Rating::good,
       {State::review, std::nullopt, 10.844456613873632, 4.982628825804394, "2025-05-14T01:41:00.000Z"}},
      {"L4 same day",
       reviewState(3.0, 5.0, t0 - 23 * kHour - 59 * kMinute),
       Rating::good,
       {State::review, std::nullopt, 3.293139031393652, 4.982628825804394, "2025-05-06T01:41:00.000Z"}},
      {"L5 one day",
       reviewState(3.0, 5.0, t0 - kDay),
       Rating::good,
       {State::review, std::nullopt, 6.099761198162173, 4.982628825804394, "2025-05-09T01:41:00.000Z"}},
      {"L2",
       reviewState(3.0, 8.0, t0 - 2 * kHour),
       Rating::hard,
       {State::review, std::nullopt, 1.54997875252142, 8.42462515024884, "2025-05-05T01:41:00.000Z"}},
      {"RL hard",
       reviewState(2.0, 6.0, t0 - 10 * kMinute, State::relearning, 0),
       Rating::hard,
       {State::relearning, 0, 1.0953144058811248, 6.901121474693283, "2025-05-03T01:56:00.000Z"}},
      {"RL good",
       reviewState(2.0, 6.0, t0 - 10 * kMinute, State::relearning, 0),
       Rating::good,
       {State::review, std::nullopt, 2.3271432694075163, 5.975728825804394, "2025-05-05T01:41:00.000Z"}},
      {"LC",
       reviewState(3.2602, 4.884631634813845, t0 - 3 * kDay, State::learning, 1),
       Rating::good,
       {State::review, std::nullopt, 11.326706579101865, 4.868056502338024, "2025-05-14T01:41:00.000Z"}},
  };
  for (const auto& c : cases) expectCard(scheduler.reviewCard(c.card, c.rating, t0).card, c.expected, c.name);
}

TEST(FsrsSchedulerTest, ALegacyCardAnsweredAtItsEstimatedDueHasRetentionPointNine) {
  const Scheduler scheduler;
  // Stability is the number of days after which recall has dropped to 90 percent, so a card of
  // stability 3.0 last seen three days ago must give 0.9.
  EXPECT_DOUBLE_EQ(scheduler.retrievability(reviewState(3.0, 5.0, t0 - 3 * kDay), t0), 0.9);
  // A fresh card has no review to measure from, and its result is exactly zero.
  EXPECT_EQ(scheduler.retrievability(Card::fresh(1, t0), t0), 0.0);
}

// Long random answer histories: deterministic, bounded and never stuck.
TEST(FsrsSchedulerTest, LongRandomHistoriesStayWithinBoundsAndRepeatExactly) {
  const Scheduler scheduler;
  // The generator and both distributions are created inside the lambda, so a second call with the
  // same seed draws the same grades and times. The checks inside are EXPECT and not ASSERT because
  // ASSERT returns without a value, which a lambda returning a vector does not allow.
  const auto replay = [&](unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grade(1, 4);
    std::uniform_int_distribution<qint64> early(0, 3 * kDay);
    Card card = Card::fresh(1, t0);
    qint64 now = t0;
    std::vector<Card> history;
    for (int i = 0; i < 2000; ++i) {
      card = scheduler.reviewCard(card, static_cast<Rating>(grade(random)), now).card;
      EXPECT_GE(*card.difficulty, 1.0);
      EXPECT_LE(*card.difficulty, 10.0);
      EXPECT_GE(*card.stability, 0.001);
      // The next due time must lie strictly ahead, or a card could come up again at once without
      // end; 36500 days is the longest interval allowed.
      EXPECT_GT(card.due, now);
      EXPECT_LE(card.due - now, 36500 * kDay);
      // A step is present exactly while the card is learning or relearning.
      EXPECT_EQ(card.step.has_value(), card.state != State::review);
      history.push_back(card);
      // The next answer comes up to three days early, but at least one minute after this one. A
      // card due in ten minutes with a draw of one day is answered after one minute, so time moves
      // forward.
      now = std::max(now + kMinute, card.due - early(random));
    }
    return history;
  };
  // Equal histories mean equal doubles in all 2000 cards, with no tolerance.
  for (unsigned seed : {1u, 42u, 2025u}) EXPECT_EQ(replay(seed), replay(seed)) << seed;
}

TEST(FsrsCardTest, WritesTheSevenKeysInOrderAndReadsThemBack) {
  Card card = Scheduler().reviewCard(Card::fresh(96354, t0), Rating::good, t0).card;
  // The comparison is on text, so it fixes the key order and the spelling of numbers as well as
  // the values.
  EXPECT_EQ(tk::json::dump(card.toJson()),
            QStringLiteral(R"({"cardId":96354,"state":1,"step":1,"stability":3.2602,"difficulty":4.884631634813845,)"
                           R"("due":"2025-05-03T01:51:00.000Z","lastReview":"2025-05-03T01:41:00.000Z"})"));
  EXPECT_EQ(Card::fromJson(card.toJson()), card);
  // The id is left out on purpose of the check: the text below shows its default, 1. Whole reals
  // must keep their fraction, 3.0 and not 3.
  const Card clamped =
      Card{.state = State::review, .step = std::nullopt, .stability = 3.0, .difficulty = 1.0, .due = t0};
  EXPECT_EQ(tk::json::dump(clamped.toJson()),
            QStringLiteral(R"({"cardId":1,"state":2,"step":null,"stability":3.0,"difficulty":1.0,)"
                           R"("due":"2025-05-03T01:41:00.000Z","lastReview":null})"));
}

TEST(FsrsCardTest, ReadsStatesOfOtherWritersAndRefusesBrokenOnes) {
  // Three liberties of other writers are accepted: an integer where a real is stored,
  // microseconds, which are cut to 123 ms, and an offset, where 03:41 at +02:00 is 01:41 UTC.
  const Card read = Card::fromJson(tk::json::parse(std::string_view(
      R"({"cardId":5,"state":2,"step":null,"stability":3,"difficulty":5,"due":"2025-05-03T01:41:00.123456Z",)"
      R"("lastReview":"2025-05-03T03:41:00+02:00"})")));
  EXPECT_EQ(read.stability, 3.0);
  EXPECT_EQ(read.due, t0 + 123);
  EXPECT_EQ(read.lastReview, t0);
  // All of these are valid JSON, so the parser lets them through and the error must come from
  // Card::fromJson, with its own type.
  const char* broken[] = {
      R"([1])",
      R"({"cardId":5,"state":4,"step":null,"stability":3,"difficulty":5,"due":"2025-05-03T01:41:00Z","lastReview":null})",
      R"({"cardId":5,"state":2,"step":"1","stability":3,"difficulty":5,"due":"2025-05-03T01:41:00Z","lastReview":null})",
      R"({"cardId":5,"state":2,"step":null,"stability":"3","difficulty":5,"due":"2025-05-03T01:41:00Z","lastReview":null})",
      R"({"cardId":5,"state":2,"step":null,"stability":3,"difficulty":5,"due":"yesterday","lastReview":null})",
      R"({"cardId":5,"state":2,"step":null,"stability":3,"difficulty":5,"lastReview":null})",
  };
  for (const char* text : broken) {
    EXPECT_THROW(Card::fromJson(tk::json::parse(std::string_view(text))), tk::fsrs::CardFormatError) << text;
  }
}

}  // namespace
