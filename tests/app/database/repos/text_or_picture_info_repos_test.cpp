/*
 * Checks that text objects come back from storage unchanged, that lists filter by study set and
 * file, and that successful single-row writes are reported in order. Tests build objects that
 * differ only in id, file and study set, write them through the repository, then compare the rows
 * and the recorded changes.
 */
#include "database/repos/text_or_picture_info_repos.h"

#include "../test_database.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::database;
using tk::test::run;

TextOrPictureInfo object(const QString& id, const QString& file = "a.pdf", const QString& studySet = "s") {
  return TextOrPictureInfo::fromChars({{"hi", TextStyle{.fontSize = 12.0}}},
                                      {.id = id, .studySetId = studySet, .filePathName = file, .layerId = "l"});
}

class TextOrPictureInfoReposTest : public ::testing::Test {
 protected:
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  TextOrPictureInfoRepos repos;
};

TEST_F(TextOrPictureInfoReposTest, WritesReadBackAndReportUnderTheStudySet) {
  const auto a = object("a");
  ASSERT_TRUE(run(repos.insertAsync(a, *database())));
  ASSERT_TRUE(run(repos.insertAsync(object("b", "b.pdf"), *database())));
  ASSERT_TRUE(run(repos.insertAsync(object("c", "a.pdf", "other"), *database())));
  // The id a is taken, so the insert is refused and adds no report.
  EXPECT_FALSE(run(repos.insertAsync(object("a"), *database())));

  auto listed = run(repos.getListAsync("s", "a.pdf"));
  // b lies in another file and c in another study set, so only a matches both; the list by study
  // set below also finds b.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].toMap(), a.toMap());
  EXPECT_EQ(run(repos.getListByStudysetAsync("s")).size(), 2u);

  auto changed = listed[0].copyWith({.isLocked = true});
  ASSERT_TRUE(run(repos.updateAsync(changed, *database())));
  EXPECT_TRUE(run(repos.getAsync("a", *database()))->isLocked);
  ASSERT_TRUE(run(repos.deleteAsync("a", *database())));
  EXPECT_EQ(run(repos.getAsync("a", *database())), std::nullopt);

  // Three inserts, one update at index 3 and one delete at index 4.
  ASSERT_EQ(journal.changes().size(), 5u);
  EXPECT_EQ(journal.changes()[3].rowMap["isLocked"], 1);
  EXPECT_EQ(journal.changes()[4].operation, "delete");
  EXPECT_EQ(journal.changes()[4].objectType, "TextOrPictureInfo");
  EXPECT_EQ(journal.changes()[4].studySetId, "s");
}

TEST_F(TextOrPictureInfoReposTest, MissingRowsAndStudySetDeletionReportNothing) {
  EXPECT_FALSE(run(repos.updateAsync(object("missing"), *database())));
  EXPECT_FALSE(run(repos.deleteAsync("missing", *database())));
  ASSERT_TRUE(run(repos.insertAsync(object("a"), *database())));
  // Removes the report of the insert, so an empty list at the end speaks for the study set
  // deletion.
  journal.changes().clear();
  run(repos.deleteByStudySetAsync("s"));
  EXPECT_TRUE(run(repos.getListByStudysetAsync("s")).empty());
  EXPECT_TRUE(journal.changes().empty());
}

}  // namespace
