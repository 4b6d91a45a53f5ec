/*
 * Covers the four review repositories, for groups, cards, records and objects, on a database in a
 * temporary directory. The cards come first in most flows: due counts and next review times are
 * read from them, and a record finds its study set through its card. The tests pair a write with a
 * look at the recorded changes, clearing the journal beforehand where earlier writes would blur
 * the result. This shows which deletions are reported row by row, which appear as an update and
 * which stay silent.
 */
#include "database/repos/review_card_group_repos.h"
#include "database/repos/review_card_repos.h"
#include "database/repos/review_object_repos.h"
#include "database/repos/review_record_repos.h"

#include "../test_database.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::database;
using tk::test::run;

QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// Makes a card that belongs by default to study set "s" and group "g"; without next it has no
// review time, which the due count treats as due.
ReviewCard card(const QString& id, const QString& studyCard, std::optional<qint64> next = std::nullopt,
                const QString& studySet = "s", const QString& group = "g") {
  return ReviewCard{.id = id,
                    .groupId = group,
                    .studySetId = studySet,
                    .studyCardId = studyCard,
                    .nextReviewTime = next ? std::optional(at(*next)) : std::nullopt,
                    .creationTime = at(1)};
}

class ReviewReposTest : public ::testing::Test {
 protected:
  // Picks the deletions out of the journal in reported order, so updates among them do not disturb
  // the comparison.
  QStringList deletedIds() {
    QStringList ids;
    for (const auto& change : journal.changes()) {
      if (change.operation == "delete") ids << change.objectId;
    }
    return ids;
  }

  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  ReviewCardGroupRepos groups;
  ReviewCardRepos cards;
  ReviewRecordRepos records;
  ReviewObjectRepos objects;
};

TEST_F(ReviewReposTest, DueAndFutureReviews) {
  // With no cards stored, the count and the next index are 0 and the next review time is nullopt,
  // not an error.
  EXPECT_EQ(run(cards.countDueByGroupIdAsync("g", at(1000))), 0);
  EXPECT_EQ(run(cards.getNextSortIndexByGroupIdAsync("g", *database())), 0);
  EXPECT_EQ(run(cards.getNextFutureReviewTimeAsync(at(1000))), std::nullopt);

  ASSERT_TRUE(run(cards.insertAsync(card("never", "a"), *database())));
  ASSERT_TRUE(run(cards.insertAsync(card("equal", "b", 1000), *database())));
  ASSERT_TRUE(run(cards.insertAsync(card("later", "c", 5000), *database())));
  // This card lies in another group and study set: it stays out of the counts for "g" but can win
  // the search for the next review.
  ASSERT_TRUE(run(cards.insertAsync(card("soon", "d", 2000, "t", "h"), *database())));
  EXPECT_EQ(run(cards.countDueByGroupIdAsync("g", at(1000))), 2);  // never scheduled and equal time
  EXPECT_EQ(run(cards.countByGroupIdAsync("g", *database())), 3);

  // A missing filter searches all study sets, so 2000 from "t" wins, while an empty or blank one
  // matches nothing. Names are trimmed: " s " finds 5000.
  struct Case {
    std::optional<QSet<QString>> studySets;
    std::optional<qint64> expected;
  } cases[] = {
      {std::nullopt, 2000},
      {QSet<QString>{" s "}, 5000},
      {QSet<QString>{"s", "t"}, 2000},
      {QSet<QString>{}, std::nullopt},
      {QSet<QString>{"", "  "}, std::nullopt},
      {QSet<QString>{"none"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto next = run(cards.getNextFutureReviewTimeAsync(at(1000), c.studySets));
    EXPECT_EQ(next ? std::optional(next->toMSecsSinceEpoch()) : std::nullopt, c.expected);
  }
  // The limit is exclusive: the card at exactly 5000 is not in the future of 5000.
  EXPECT_EQ(run(cards.getNextFutureReviewTimeAsync(at(5000))), std::nullopt);
}

TEST_F(ReviewReposTest, MembershipsAreUniqueAndReorderSkipsBlankIds) {
  ASSERT_TRUE(run(cards.insertAsync(card("1", "a"), *database())));
  ASSERT_TRUE(run(cards.insertAsync(card("2", "b"), *database())));
  ASSERT_TRUE(run(cards.insertAsync(card("3", "c"), *database())));
  journal.changes().clear();
  // The id is new, but study card "a" already has a card in this group, so the insert is refused.
  EXPECT_FALSE(run(cards.insertAsync(card("4", "a"), *database())));
  EXPECT_TRUE(journal.changes().empty());

  // The blank id is skipped but still uses up its position: "3" gets 0 and "1" gets 2, so the next
  // free index is 3.
  ASSERT_TRUE(run(cards.reorderByGroupIdAsync("g", {"3", " ", "1"}, *database())));
  EXPECT_EQ(run(cards.getAsync("3", *database()))->reviewSortIndex, 0);
  EXPECT_EQ(run(cards.getAsync("1", *database()))->reviewSortIndex, 2);
  EXPECT_EQ(run(cards.getNextSortIndexByGroupIdAsync("g", *database())), 3);
  // Two changes for three listed ids, as the blank one has no row to report.
  ASSERT_EQ(journal.changes().size(), 2u);
  EXPECT_EQ(journal.changes()[1].rowMap["reviewSortIndex"], 2);  // the stored row, read back
  EXPECT_EQ(journal.changes()[1].rowMap["studyCardId"], "a");

  EXPECT_FALSE(run(cards.reorderByGroupIdAsync(" ", {"1"}, *database())));
  // An unknown id makes the whole call give false, whereas a blank one above was passed over.
  EXPECT_FALSE(run(cards.reorderByGroupIdAsync("g", {"2", "unknown", "1"}, *database())));
  QStringList order;
  for (const auto& item : run(cards.getByGroupIdAsync("g", *database()))) order << item.id;
  EXPECT_EQ(order, QStringList({"2", "3", "1"}));
}

TEST_F(ReviewReposTest, TrimmingKeepsTheNewestTwentyAndReportsEachDeletion) {
  ASSERT_TRUE(run(cards.insertAsync(card("c", "a"), *database())));
  // Makes 25 records with times 0 to 24, except that the fifth gets time 5 instead of 4. Times 6
  // to 24 fill 19 of the 20 places, so "r99" and "r05", both at 5, compete for the last one.
  for (int i = 0; i < 25; ++i) {
    // "r99" shares its time with r05 at the border of the newest twenty.
    const QString id = i == 4 ? QStringLiteral("r99") : QStringLiteral("r%1").arg(i, 2, 10, QChar('0'));
    ASSERT_TRUE(run(records.insertAsync({.id = id, .reviewCardId = "c", .reviewedAt = at(i == 4 ? 5 : i)}, *database())));
  }
  // The record itself was given no study set; "s" is found through its card "c".
  EXPECT_EQ(journal.changes().back().studySetId, "s");
  journal.changes().clear();
  ASSERT_TRUE(run(records.trimToLatestAsync("c", *database())));
  EXPECT_EQ(run(records.getByReviewCardIdAsync("c", *database())).size(), 20u);
  QStringList deleted = deletedIds();
  deleted.sort();
  // Of the two records at time 5 the one with the higher id stays, so "r05" goes along with the
  // four oldest.
  EXPECT_EQ(deleted, QStringList({"r00", "r01", "r02", "r03", "r05"}));
  for (const auto& change : journal.changes()) EXPECT_EQ(change.studySetId, "s");

  journal.changes().clear();
  // Exactly twenty records are left, so a second trim succeeds without deleting or reporting
  // anything.
  ASSERT_TRUE(run(records.trimToLatestAsync("c", *database())));
  EXPECT_TRUE(journal.changes().empty());
}

TEST_F(ReviewReposTest, RecordsOfAMissingCardReportWithoutStudySet) {
  // A record can be stored although no card "gone" exists; there is then no study set to report.
  ASSERT_TRUE(run(records.insertAsync({.id = "r", .reviewCardId = "gone", .reviewedAt = at(1)}, *database())));
  EXPECT_EQ(journal.changes().back().studySetId, "");
  ASSERT_TRUE(run(records.deleteByReviewCardIdAsync("gone", *database())));
  EXPECT_TRUE(deletedIds().isEmpty());  // the journal drops deletes without a study set
  // The row is really gone, even though its deletion left no entry in the journal.
  EXPECT_TRUE(run(records.getByReviewCardIdAsync("gone", *database())).empty());
}

TEST_F(ReviewReposTest, GroupsAreSoftDeletedAndRemovedWithTheirStudySet) {
  ASSERT_TRUE(run(groups.insertAsync({.id = "b", .studySetId = "s", .name = "B", .sortIndex = 1}, *database())));
  ASSERT_TRUE(run(groups.insertAsync({.id = "a", .studySetId = "s", .name = "A", .sortIndex = 0}, *database())));
  ASSERT_TRUE(run(groups.updateCardCountAsync("a", 4, *database())));
  // The report carries the new count, so it was made from the row after the update.
  EXPECT_EQ(journal.changes().back().rowMap["cardCount"], 4);
  ASSERT_TRUE(run(groups.deleteAsync("b", *database())));
  // Deleting a group just marks its row, so it is reported as an upsert with isDeleted set. The
  // row can still be read by id but no longer appears in the list of its study set.
  EXPECT_EQ(journal.changes().back().operation, "upsert");
  EXPECT_EQ(journal.changes().back().rowMap["isDeleted"], 1);
  EXPECT_TRUE(run(groups.getAsync("b", *database()))->isDeleted);
  ASSERT_EQ(run(groups.getByStudySetIdAsync("s", *database())).size(), 1u);
  journal.changes().clear();
  EXPECT_FALSE(run(groups.deleteAsync("missing", *database())));
  EXPECT_FALSE(run(groups.updateMapByIdAsync("missing", tk::Json{{"name", "x"}}, *database())));
  // The row "a" exists, so this update fails because of the column name, not for want of a row as
  // the line above does.
  EXPECT_FALSE(run(groups.updateMapByIdAsync("a", tk::Json{{"name; DROP TABLE x", "x"}}, *database())));
  ASSERT_TRUE(run(groups.hardDeleteByStudySetAsync("s", *database())));
  // Removing the study set also takes the row that was merely marked as deleted, and reports
  // nothing.
  EXPECT_EQ(run(groups.getAsync("b", *database())), std::nullopt);
  EXPECT_TRUE(journal.changes().empty());
}

TEST_F(ReviewReposTest, ObjectsBySideAndTheirDeletionIsReported) {
  const auto object = [](const QString& id, ReviewCardSide side, qint64 created) {
    return ReviewObject{.id = id, .studySetId = "s", .reviewCardId = "c", .side = side, .creationTime = at(created)};
  };
  ASSERT_TRUE(run(objects.insertAsync(object("late", ReviewCardSide::question, 30), *database())));
  ASSERT_TRUE(run(objects.insertAsync(object("answer", ReviewCardSide::answer, 20), *database())));
  ASSERT_TRUE(run(objects.insertAsync(object("early", ReviewCardSide::question, 10), *database())));
  QStringList ids;
  for (const auto& item : run(objects.getByReviewCardIdAsync("c"))) ids << item.id;
  // The order follows the creation time, 10, 20, 30, across both sides of the card; the side
  // matters just when it is given as a filter.
  EXPECT_EQ(ids, QStringList({"early", "answer", "late"}));
  EXPECT_EQ(run(objects.getByReviewCardIdAsync("c", ReviewCardSide::answer)).size(), 1u);

  journal.changes().clear();
  ASSERT_TRUE(run(objects.deleteByReviewCardIdAsync("c", *database())));
  // One deletion is reported for each of the three objects, with the study set taken from their
  // rows.
  EXPECT_EQ(deletedIds().size(), 3);
  EXPECT_EQ(journal.changes()[0].studySetId, "s");
  journal.changes().clear();
  // Deleting where no objects are left still gives true, unlike the deletion of a single missing
  // group, and adds no report.
  EXPECT_TRUE(run(objects.deleteByReviewCardIdAsync("c", *database())));
  EXPECT_TRUE(run(objects.deleteByStudySetIdAsync("s", *database())));
  EXPECT_TRUE(journal.changes().empty());
}

}  // namespace
