/*
 * Checks the review summary that ReviewStatsCalculator works out from plain group, card and record
 * rows and a given time. The small builders make rows with only the columns the tests need, and
 * calculate gets them together with a fixed now, so results do not hang on the real clock. Rows
 * are filtered first: cards of deleted groups, and records of cards that are not kept, add
 * nothing. Day counts go by the local calendar, so times are built from dates and not by
 * subtracting hours.
 */
#include "services/review_stats_calculator.h"

#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace {

// Noon of a fixed local day; days are counted back from it by the calendar.
const QDateTime now(QDate(2025, 5, 10), QTime(12, 0));

// Nine in the morning lies before now even for day 0, so no answer is in the future unless a test
// passes a later time.
qint64 millisOn(int daysBack, QTime time = QTime(9, 0)) {
  return QDateTime(now.date().addDays(-daysBack), time).toMSecsSinceEpoch();
}

tk::SqlRow group(const char* id, int isDeleted = 0) { return {{"id", id}, {"isDeleted", isDeleted}}; }

// A null next review time stands for a card that has never been scheduled.
tk::SqlRow card(const char* id, const char* groupId, tk::Json next = nullptr, const char* set = "s1") {
  return {{"id", id}, {"groupId", groupId}, {"studySetId", set}, {"nextReviewTime", next}};
}

tk::SqlRow record(const std::string& id, const char* cardId, qint64 reviewedAt, int difficulty = 1) {
  return {{"id", id}, {"reviewCardId", cardId}, {"reviewedAt", reviewedAt}, {"difficulty", difficulty}};
}

ReviewStatsSummary answeredOn(const std::vector<int>& daysBack) {
  ReviewStatsDataSet data{.groupRows = {group("g")}, .cardRows = {card("c", "g")}};
  for (int day : daysBack) data.recordRows.push_back(record("r" + std::to_string(day), "c", millisOn(day)));
  return ReviewStatsCalculator::calculate(data, now);
}

TEST(ReviewStatsCalculatorTest, NoReviewDataGivesZeros) {
  const auto summary = ReviewStatsCalculator::calculate({}, now);
  EXPECT_EQ(summary, ReviewStatsSummary::empty(now));
}

TEST(ReviewStatsCalculatorTest, StreaksCountCalendarDays) {
  // A streak may end yesterday: without an answer today, days 1, 2 and 3 still give 3. With both
  // today and yesterday missing the current streak is 0, however long the run before them was.
  EXPECT_EQ(answeredOn({1, 2, 3}).currentStreakDays, 3);
  EXPECT_EQ(answeredOn({0, 1, 2, 3}).currentStreakDays, 4);
  EXPECT_EQ(answeredOn({2, 3}).currentStreakDays, 0);
  // Days 1, 2, 3 and 5, 6 of the month.
  EXPECT_EQ(answeredOn({9, 8, 7, 5, 4}).longestStreakDays, 3);
  EXPECT_EQ(answeredOn({4}).longestStreakDays, 1);
}

TEST(ReviewStatsCalculatorTest, AStreakRunsAcrossADaylightSavingChange) {
  const tk::test::ScopedTimeZone berlin("Europe/Berlin");
  // The days around the last Sunday of March, which lasts 23 hours where
  // Europe changes its clocks; 24-hour steps from midnight would skip a day
  // there.
  const QDateTime april(QDate(2025, 4, 1), QTime(0, 30));
  ReviewStatsDataSet data{.groupRows = {group("g")}, .cardRows = {card("c", "g")}};
  // The answers fall on March 31 back to March 26, with none on April 1, so the streak has to
  // start from yesterday. Ten minutes past midnight leaves little room: a day start that is an
  // hour off puts an answer in the wrong day.
  for (int back = 1; back <= 6; ++back) {
    data.recordRows.push_back(record("r" + std::to_string(back), "c",
                                     QDateTime(april.date().addDays(-back), QTime(0, 10)).toMSecsSinceEpoch()));
  }
  const auto summary = ReviewStatsCalculator::calculate(data, april);
  EXPECT_EQ(summary.currentStreakDays, 6);
  EXPECT_EQ(summary.longestStreakDays, 6);
}

TEST(ReviewStatsCalculatorTest, DueBoundsFollowNowTodayAndTheComingWeek) {
  const qint64 today = now.date().startOfDay().toMSecsSinceEpoch();
  const qint64 tomorrow = now.date().addDays(1).startOfDay().toMSecsSinceEpoch();
  // The cards stand exactly on the bounds. The never scheduled card and those at midnight and at
  // now make the three due ones, so a time equal to now is already due. May 11 and May 18, both at
  // midnight, are seven days apart, and the count of 1 shows that the two ends cannot both lie in
  // the window. Set s2 is known only through a card of a deleted group, so it is not counted
  // either.
  const ReviewStatsDataSet data{
      .groupRows = {group("g"), group("gone", 1)},
      .cardRows = {card("never", "g"), card("now", "g", now.toMSecsSinceEpoch()), card("midnight", "g", today),
                   card("tomorrow", "g", tomorrow),
                   card("week-end", "g", now.date().addDays(8).startOfDay().toMSecsSinceEpoch()),
                   card("deleted-group", "gone", 0, "s2"), card("", "g")}};
  const auto summary = ReviewStatsCalculator::calculate(data, now);
  EXPECT_EQ(summary.dueCount, 3);
  EXPECT_EQ(summary.overdueCount, 1);
  EXPECT_EQ(summary.upcomingWeekCount, 1);
  EXPECT_EQ(summary.totalCardCount, 5);
  EXPECT_EQ(summary.totalGroupCount, 1);
  EXPECT_EQ(summary.totalStudySetCount, 1);
}

TEST(ReviewStatsCalculatorTest, TodayMasteryAndConqueredComeFromTheKeptAnswers) {
  // Five answers are kept: a, b, c, d and the second row of e. The records f and g drop out with
  // their cards. Of today's b, d and e, two are easy and one is hard, in groups g1 and g2. The
  // mastery is b and e out of the five. Only the first card went from hard to easy, so one is
  // conquered.
  const ReviewStatsDataSet data{
      .groupRows = {group("g1"), group("g2"), group("gone", 1)},
      .cardRows = {card("conquered", "g1"), card("still-hard", "g2"), card("once", "g1"), card("dropped", "gone")},
      .recordRows = {record("a", "conquered", millisOn(1), 0), record("b", "conquered", millisOn(0), 2),
                     record("c", "still-hard", millisOn(1), 0), record("d", "still-hard", millisOn(0), 0),
                     record("e", "once", millisOn(0, QTime(0, 0)), 1), record("e", "once", millisOn(0), 2),
                     record("f", "dropped", millisOn(0), 2), record("g", "unknown", millisOn(0), 2)}};
  const auto summary = ReviewStatsCalculator::calculate(data, now);
  EXPECT_EQ(summary.todayReviewCount, 3);
  EXPECT_EQ(summary.todayReviewedGroupCount, 2);
  EXPECT_EQ(summary.todayDifficultyCounts.value(ReviewDifficulty::hard), 1);
  EXPECT_EQ(summary.todayDifficultyCounts.value(ReviewDifficulty::easy), 2);
  EXPECT_EQ(summary.conqueredHardCount, 1);
  EXPECT_DOUBLE_EQ(summary.masteryRatio, 2.0 / 5.0);
}

// Answer a is read under c1 and then under c2, b under c2 and then c1:
// each counts once, as its last row has it.
TEST(ReviewStatsCalculatorTest, OfRowsOfOneAnswerTheLastCountsEvenUnderAnotherCard) {
  const ReviewStatsDataSet data{
      .groupRows = {group("g")},
      .cardRows = {card("c1", "g"), card("c2", "g")},
      .recordRows = {record("a", "c1", millisOn(1), 0), record("b", "c2", millisOn(0), 1),
                     record("a", "c2", millisOn(0), 2), record("b", "c1", millisOn(2), 0)}};
  // What is left is a on day 0 under c2 and b on day 2 under c1. If the earlier row of a counted
  // too, days 0, 1 and 2 would make a streak of 3 instead of 1.
  const auto summary = ReviewStatsCalculator::calculate(data, now);
  EXPECT_EQ(summary.todayReviewCount, 1);
  EXPECT_EQ(summary.todayDifficultyCounts.value(ReviewDifficulty::easy), 1);
  EXPECT_DOUBLE_EQ(summary.masteryRatio, 1.0 / 2.0);
  EXPECT_EQ(summary.currentStreakDays, 1);
  EXPECT_EQ(summary.conqueredHardCount, 0);
}

TEST(ReviewStatsCalculatorTest, MalformedValuesReadLeniently) {
  // Numbers may arrive as text or with a fraction, which is cut off and not rounded. Text that is
  // no number gives the fallback, and the nullable readers answer nullopt for a wrong type or an
  // index out of range.
  EXPECT_EQ(ReviewStatsCalculator::_intFromValue("12"), 12);
  EXPECT_EQ(ReviewStatsCalculator::_intFromValue(2.9), 2);
  EXPECT_EQ(ReviewStatsCalculator::_intFromValue("x", 7), 7);
  EXPECT_EQ(ReviewStatsCalculator::_nullableDateFromMillis("1000"), QDateTime::fromMSecsSinceEpoch(1000));
  EXPECT_EQ(ReviewStatsCalculator::_nullableDateFromMillis(tk::Json::array()), std::nullopt);
  EXPECT_EQ(ReviewStatsCalculator::_nullableDifficultyFromIndex(5), std::nullopt);
  EXPECT_EQ(ReviewStatsCalculator::_nullableDifficultyFromIndex("2"), ReviewDifficulty::easy);
}

}  // namespace
