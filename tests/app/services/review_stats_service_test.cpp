/*
 * Checks that ReviewStatsService picks the right rows from the database before they are summed up.
 * Each study set is inserted with one group, card and answer, so every total equals the number of
 * sets that pass the filter.
 */
#include "services/review_stats_service.h"

#include "app/database/repos_test_fixture.h"
#include "app/database/schema_row.h"

namespace {

using tk::test::insertRow;
using tk::test::run;

class ReviewStatsServiceTest : public ReposTest {
 protected:
  // A study set with one live group of one card answered once.
  void insertReviewedSet(const std::string& id, const std::string& owner, tk::Json trashedAt = nullptr,
                         int groupDeleted = 0) {
    insertRow("StudySets", {{"id", id}, {"name", id}, {"dir", ""}, {"ownerAccountId", owner}, {"trashedAt", trashedAt}});
    insertRow("ReviewCardGroups", {{"id", id + "-g"}, {"studySetId", id}, {"name", "g"}, {"isDeleted", groupDeleted}});
    insertRow("ReviewCards", {{"id", id + "-c"}, {"groupId", id + "-g"}, {"studySetId", id}, {"studyCardId", "s"}});
    // The service is given no time, so the answer carries the real current time in order to count
    // as today's.
    insertRow("ReviewRecords", {{"id", id + "-r"},
                                {"reviewCardId", id + "-c"},
                                {"reviewedAt", QDateTime::currentMSecsSinceEpoch()},
                                {"difficulty", 2}});
  }
};

TEST_F(ReviewStatsServiceTest, OnlyLiveGroupsOfVisibleActiveSetsCount) {
  insertReviewedSet("guest", "guest_local");
  insertReviewedSet("shared", "");
  insertReviewedSet("trashed", "guest_local", 1000);
  insertReviewedSet("other", "someone");
  insertReviewedSet("deleted-group", "guest_local", nullptr, 1);
  const auto summary = run(ReviewStatsService().loadSummaryAsync());
  // Only guest and shared pass; the others fail by trash time, owner or deleted group, one reason
  // each. Their cards have no next review time and so are due.
  EXPECT_EQ(summary.totalStudySetCount, 2);
  EXPECT_EQ(summary.totalCardCount, 2);
  EXPECT_EQ(summary.totalGroupCount, 2);
  EXPECT_EQ(summary.todayReviewCount, 2);
  EXPECT_EQ(summary.dueCount, 2);
  EXPECT_DOUBLE_EQ(summary.masteryRatio, 1.0);
  EXPECT_FALSE(summary.hasSyncWarning);
}

}  // namespace
