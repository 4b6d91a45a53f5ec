/*
 * Exercises the stored outline tree: its depth-first walk, subtree deletion, all-or-nothing list
 * updates, the once-per-document import and the collapsed states kept beside the entries. Entries
 * are linked only by parentId, so the tests insert them in any order and compare the ids that come
 * back. The recording sink shows which writes are reported; tests that count reports clear it
 * after their setup, since inserts are recorded too.
 */
#include "database/repos/study_document_outline_repos.h"

#include "../test_database.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::database;
using tk::test::run;

StudyDocumentOutline entry(const QString& id, std::optional<QString> parent, qint64 sortIndex = 0, qint64 created = 1,
                           const QString& file = "a.pdf") {
  return StudyDocumentOutline{.id = id,
                              .studySetId = "s",
                              .filePathName = file,
                              .parentId = std::move(parent),
                              .sortIndex = sortIndex,
                              .title = id,
                              .creationTime = QDateTime::fromMSecsSinceEpoch(created)};
}

QStringList idsOf(const std::vector<StudyDocumentOutline>& entries) {
  QStringList ids;
  for (const auto& item : entries) ids << item.id;
  return ids;
}

class OutlineReposTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this helper, not the test that called it, so later
  // expectations may fail as a consequence.
  void insert(const std::vector<StudyDocumentOutline>& entries) {
    for (const auto& item : entries) ASSERT_TRUE(run(repos.insertAsync(item)));
  }

  // The directory is declared first, so it exists before the sink and the repository and outlives
  // both.
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  StudyDocumentOutlineRepos repos;
};

TEST_F(OutlineReposTest, WalksDepthFirstInSiblingOrder) {
  // Children are stored before their parents to show that insertion order does not matter. Under
  // root, sortIndex puts first (1) before second (2). Under first all indexes are 0, so creation
  // time decides: older (2) leads, and a and b, both at 5, fall back to their ids.
  insert({entry("second", "root", 2), entry("root", std::nullopt), entry("b", "first", 0, 5), entry("a", "first", 0, 5),
          entry("first", "root", 1), entry("older", "first", 0, 2)});
  EXPECT_EQ(idsOf(run(repos.getAllByRootAsync("root"))), QStringList({"root", "first", "older", "a", "b", "second"}));
  EXPECT_EQ(idsOf(run(repos.getListAsync("s", "a.pdf"))).first(), "root");
  EXPECT_TRUE(run(repos.getAllByRootAsync("missing")).empty());
}

TEST_F(OutlineReposTest, CyclicParentLinksEndTheWalk) {
  // x and y are each other's parent and self is its own. A walk that did not remember visited
  // entries would never end here.
  insert({entry("x", "y"), entry("y", "x"), entry("self", "self")});
  EXPECT_EQ(idsOf(run(repos.getAllByRootAsync("x"))), QStringList({"x", "y"}));
  EXPECT_EQ(idsOf(run(repos.getAllByRootAsync("self"))), QStringList({"self"}));
  // Deletion covers the same entries as the walk, so both members of the cycle go and the
  // unrelated entry stays.
  ASSERT_TRUE(run(repos.deleteSubtreeAsync("x")));
  EXPECT_EQ(idsOf(run(repos.getListAsync("s", "a.pdf"))), QStringList({"self"}));
}

TEST_F(OutlineReposTest, SubtreeDeletionReportsInWalkOrder) {
  insert({entry("root", std::nullopt), entry("child", "root"), entry("grandchild", "child"),
          entry("other", std::nullopt)});
  run(repos.setCollapsedAsync("s", "a.pdf", "child", true));
  // Drops the reports of the setup writes, so the ids collected below come from the deletions
  // alone.
  journal.changes().clear();
  EXPECT_FALSE(run(repos.deleteSubtreeAsync("missing")));
  ASSERT_TRUE(run(repos.deleteSubtreeAsync("root")));
  QStringList deleted;
  for (const auto& change : journal.changes()) deleted << change.objectId;
  EXPECT_EQ(deleted, QStringList({"root", "child", "grandchild"}));
  EXPECT_EQ(idsOf(run(repos.getListAsync("s", "a.pdf"))), QStringList({"other"}));
  // Deleting an entry leaves its collapsed state stored; child is gone from the list but still
  // named here.
  EXPECT_EQ(run(repos.getCollapsedIdsAsync("s", "a.pdf")), QSet<QString>({"child"}));
}

TEST_F(OutlineReposTest, ListUpdatesReportEveryEntryAndFailWholeForAMissingRow) {
  // An empty list has nothing that could be missing, so it counts as success.
  EXPECT_TRUE(run(repos.updateListAsync({})));
  insert({entry("a", std::nullopt)});
  journal.changes().clear();
  // A missing row is not reported as success: the whole list is rolled back.
  EXPECT_FALSE(run(repos.updateListAsync({entry("a", std::nullopt, 5), entry("gone", std::nullopt)})));
  // Entry a stands before the missing one in the list, yet its new index 5 must not remain, and no
  // report of it may reach the sink.
  EXPECT_NE(run(repos.getAsync("a"))->sortIndex, 5);
  EXPECT_TRUE(journal.changes().empty());
  ASSERT_TRUE(run(repos.updateListAsync({entry("a", std::nullopt, 5)})));
  EXPECT_EQ(run(repos.getAsync("a"))->sortIndex, 5);
  EXPECT_EQ(journal.changes().size(), 1u);
}

TEST_F(OutlineReposTest, AnEntryStoredBeforeTheImportWritesIsKeptAndNothingIsImported) {
  insert({entry("user", std::nullopt)});
  // Skipping the import is still a success. The count stays unset rather than becoming 1, so
  // callers can tell that no import was noted.
  ASSERT_TRUE(run(repos.insertImportedListAsync({entry("p1", std::nullopt)}, "s", "a.pdf")));
  EXPECT_EQ(idsOf(run(repos.getListAsync("s", "a.pdf"))), QStringList({"user"}));
  EXPECT_EQ(run(repos.getImportedCountAsync("s", "a.pdf")), std::nullopt);
}

TEST_F(OutlineReposTest, AnOutlineIsImportedOncePerDocument) {
  // No value means that no import was ever noted; 0 means that one ran and found no entries.
  EXPECT_EQ(run(repos.getImportedCountAsync("s", "a.pdf", *database())), std::nullopt);
  // An empty outline leaves the count 0, so the next load imports again.
  ASSERT_TRUE(run(repos.insertImportedListAsync({}, "s", "a.pdf")));
  EXPECT_EQ(run(repos.getImportedCountAsync("s", "a.pdf", *database())), 0);
  EXPECT_TRUE(run(repos.getListAsync("s", "a.pdf")).empty());

  // Two overlapping loads: the second finds the import and writes nothing.
  auto first = repos.insertImportedListAsync({entry("p1", std::nullopt), entry("p2", std::nullopt)}, "s", "a.pdf");
  // Both calls are made before run waits for either, so their work can overlap.
  auto second = repos.insertImportedListAsync({entry("q1", std::nullopt)}, "s", "a.pdf");
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_TRUE(run(std::move(second)));
  EXPECT_EQ(idsOf(run(repos.getListAsync("s", "a.pdf"))), QStringList({"p1", "p2"}));
  // The count is that of the import that won, p1 and p2; q1 is neither stored nor added to it.
  EXPECT_EQ(run(repos.getImportedCountAsync("s", "a.pdf", *database())), 2);
}

TEST_F(OutlineReposTest, CollapsedStatesAndStudySetDeletion) {
  // Expanding an entry that was never collapsed succeeds, and so does collapsing the same one
  // twice below.
  EXPECT_TRUE(run(repos.setCollapsedAsync("s", "a.pdf", "never", false)));
  EXPECT_TRUE(run(repos.setCollapsedAsync("s", "a.pdf", "e", true)));
  EXPECT_TRUE(run(repos.setCollapsedAsync("s", "a.pdf", "e", true)));
  EXPECT_EQ(run(repos.getCollapsedIdsAsync("s", "a.pdf")), QSet<QString>({"e"}));
  EXPECT_TRUE(run(repos.setCollapsedAsync("s", "a.pdf", "e", false)));
  EXPECT_TRUE(run(repos.getCollapsedIdsAsync("s", "a.pdf")).isEmpty());

  insert({entry("a", std::nullopt)});
  run(repos.setCollapsedAsync("s", "a.pdf", "a", true));
  // The empty import leaves a count of 0 for b.pdf, which gives the study set deletion a second
  // file to clear; the count must return to unset.
  ASSERT_TRUE(run(repos.insertImportedListAsync({}, "s", "b.pdf")));
  journal.changes().clear();
  ASSERT_TRUE(run(repos.deleteByStudySetAsync("s")));
  EXPECT_TRUE(run(repos.getListAsync("s", "a.pdf")).empty());
  EXPECT_TRUE(run(repos.getCollapsedIdsAsync("s", "a.pdf")).isEmpty());
  EXPECT_EQ(run(repos.getImportedCountAsync("s", "b.pdf", *database())), std::nullopt);
  EXPECT_TRUE(journal.changes().empty());
}

TEST(StudyDocumentOutline, CopyAndMapForm) {
  const auto child = entry("c", QString("p"));
  // The clear flag wins over a value given in the same call. Without the flag, a parent that is
  // not mentioned is kept, as the next line shows.
  EXPECT_EQ(child.copyWith({.parentId = QString("q"), .clearParentId = true}).parentId, std::nullopt);
  EXPECT_EQ(child.copyWith({.title = QString("t")}).parentId, QString("p"));
  EXPECT_EQ(StudyDocumentOutline::fromMap(child.toMap()).toMap(), child.toMap());
  auto bad = child.toMap();
  // A sourceType of 2 must be refused with an exception, not read as some default.
  bad["sourceType"] = 2;
  EXPECT_ANY_THROW(StudyDocumentOutline::fromMap(bad));
}

}  // namespace
