/*
 * Checks that bookmarks are listed in a fixed order and that only writes which change a row are
 * reported for sync. Each test writes through the repository, reads back by study set and file
 * name, and compares the sink's list with the writes that took effect. Googletest builds a new
 * fixture for each test, so every one starts with its own directory and sink.
 */
#include "database/repos/study_document_bookmark_repos.h"

#include "../test_database.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::database;
using tk::test::run;

StudyDocumentBookmark bookmark(const QString& id, qint64 page, qint64 created) {
  return StudyDocumentBookmark{.id = id,
                               .studySetId = "s",
                               .filePathName = "a.pdf",
                               .pageNumber = page,
                               .description = id,
                               .creationTime = QDateTime::fromMSecsSinceEpoch(created)};
}

class BookmarkReposTest : public ::testing::Test {
 protected:
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  StudyDocumentBookmarkRepos repos;
};

TEST_F(BookmarkReposTest, ListedByPageThenTimeThenId) {
  // Page 1 comes first although its time of 99 is the latest; on page 2 time 10 precedes 20, and
  // the tie at 10 goes to the lower id.
  for (const auto& item :
       {bookmark("late", 2, 20), bookmark("b", 2, 10), bookmark("a", 2, 10), bookmark("first", 1, 99)}) {
    ASSERT_TRUE(run(repos.insertAsync(item, *database())));
  }
  QStringList ids;
  for (const auto& item : run(repos.getListAsync("s", "a.pdf"))) ids << item.id;
  EXPECT_EQ(ids, QStringList({"first", "a", "b", "late"}));
}

TEST_F(BookmarkReposTest, WritesOfMissingRowsReportNothing) {
  const auto item = bookmark("a", 1, 1);
  EXPECT_FALSE(run(repos.updateAsync(item, *database())));
  EXPECT_FALSE(run(repos.deleteAsync(item, *database())));
  EXPECT_TRUE(journal.changes().empty());
  EXPECT_TRUE(run(repos.deleteByStudySetAsync("none")));

  ASSERT_TRUE(run(repos.insertAsync(item, *database())));
  ASSERT_TRUE(run(repos.updateAsync(item.copyWith("new", QDateTime::fromMSecsSinceEpoch(5)), *database())));
  EXPECT_EQ(run(repos.getListAsync("s", "a.pdf")).at(0).description, "new");
  ASSERT_TRUE(run(repos.deleteAsync(item, *database())));
  // Insert, update and delete make three changes; the refused writes above added none, so index 2
  // is the delete.
  ASSERT_EQ(journal.changes().size(), 3u);
  EXPECT_EQ(journal.changes()[2].operation, "delete");
  EXPECT_EQ(journal.changes()[2].studySetId, "s");
}

}  // namespace
