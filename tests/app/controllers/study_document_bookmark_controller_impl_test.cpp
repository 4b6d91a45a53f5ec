/*
 * Exercises the bookmark controller, which holds the sorted bookmarks of one loaded document and
 * writes changes through to the database. SetUp loads a.pdf, so bookmarks for that file join the
 * held list while others are only stored. Several tests therefore compare the list in memory with
 * the repository or with a fresh load.
 */
#include "controllers/study_document_bookmark_controller_impl.h"

#include "app/database/test_database.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Study set and file default to those of the document loaded in SetUp, so a bookmark belongs to
// the held list unless a test names another file. Creation and update time are the same.
StudyDocumentBookmark bookmark(QString id, qint64 page, qint64 createdAt, QString description = {},
                               QString file = "a.pdf") {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(createdAt);
  return {.id = std::move(id), .studySetId = "set", .filePathName = std::move(file), .pageNumber = page,
          .description = std::move(description), .creationTime = time, .lastUpdateTime = time};
}

StudyDocument document(QString name, DocumentType type = DocumentType::pdf) {
  // The braces value-initialise the document, so fields not set below do not hold indeterminate
  // values.
  StudyDocument document{};
  document.studysetId = "set";
  document.filePathName = std::move(name);
  document.type = type;
  return document;
}

QStringList bookmarkIdsOf(const std::vector<StudyDocumentBookmark>& bookmarks) {
  QStringList ids;
  for (const auto& known : bookmarks) ids << known.id;
  return ids;
}

class BookmarkControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { run(bookmarks.loadForDocumentAsync(document("a.pdf"))); }

  // Declared first so that the data directory exists before the repository and the controller are
  // built and is removed after them.
  tk::test::TemporaryDataDirectory data;
  StudyDocumentBookmarkRepos repos;
  StudyDocumentBookmarkControllerImpl bookmarks;
};

TEST_F(BookmarkControllerTest, BookmarksListByPageThenCreation) {
  // Added out of order on purpose. Both bookmarks on page 3 tie, and the earlier creation time,
  // 100 against 900, puts early3 first. The reload then checks that the stored order agrees with
  // the one kept while inserting.
  for (const auto& added : {bookmark("late3", 3, 900), bookmark("p2", 2, 500), bookmark("early3", 3, 100),
                            bookmark("p1", 1, 800)}) {
    ASSERT_TRUE(run(bookmarks.insertBookmarkAsync(added)));
  }
  EXPECT_EQ(bookmarkIdsOf(bookmarks.bookmarks()), (QStringList{"p1", "p2", "early3", "late3"}));
  run(bookmarks.loadForDocumentAsync(document("a.pdf")));
  EXPECT_EQ(bookmarkIdsOf(bookmarks.bookmarks()), (QStringList{"p1", "p2", "early3", "late3"}));
}

TEST_F(BookmarkControllerTest, TheFilterMatchesPageDigitsAndDescriptionsWithoutCase) {
  for (const auto& added : {bookmark("p2", 2, 1), bookmark("p12", 12, 2), bookmark("p20", 20, 3),
                            bookmark("p5", 5, 4, "Chapter 2 Summary"), bookmark("p7", 7, 5, "other")}) {
    ASSERT_TRUE(run(bookmarks.insertBookmarkAsync(added)));
  }
  // The trimmed "2" is searched within the page digits, so 2, 12 and 20 match, and page 5 matches
  // through "Chapter 2 Summary". Results keep the page order.
  EXPECT_EQ(bookmarkIdsOf(bookmarks.visibleBookmarks(" 2 ")), (QStringList{"p2", "p5", "p12", "p20"}));
  EXPECT_EQ(bookmarkIdsOf(bookmarks.visibleBookmarks("SUMMARY")), QStringList{"p5"});
  EXPECT_EQ(bookmarks.visibleBookmarks("").size(), 5u);
}

TEST_F(BookmarkControllerTest, DescriptionsAreTrimmedAndOnlyHeldBookmarksChange) {
  ASSERT_TRUE(run(bookmarks.insertBookmarkAsync(bookmark("b", 1, 1, "old"))));
  // A blank description is a valid edit that clears the text, both in the list and in the row. An
  // id that is not held is refused.
  ASSERT_TRUE(run(bookmarks.updateDescriptionAsync("b", "   ")));
  EXPECT_EQ(bookmarks.bookmarks().front().description, "");
  EXPECT_EQ(run(repos.getAsync("b", *tk::test::database()))->description, "");
  EXPECT_FALSE(run(bookmarks.updateDescriptionAsync("missing", "x")));
  EXPECT_FALSE(run(bookmarks.deleteAsync("missing")));
  ASSERT_TRUE(run(bookmarks.deleteAsync("b")));
  EXPECT_TRUE(bookmarks.bookmarks().empty());
  EXPECT_FALSE(run(repos.getAsync("b", *tk::test::database())));
}

TEST_F(BookmarkControllerTest, ABookmarkOfAnotherDocumentIsStoredWithoutJoiningTheHeldList) {
  ASSERT_TRUE(run(bookmarks.insertBookmarkAsync(bookmark("mine", 1, 1))));
  // The insert succeeds, yet neither the held list nor the current file changes; the bookmark
  // appears once its own document is loaded.
  ASSERT_TRUE(run(bookmarks.insertBookmarkAsync(bookmark("theirs", 1, 2, {}, "b.pdf"))));
  EXPECT_EQ(bookmarkIdsOf(bookmarks.bookmarks()), QStringList{"mine"});
  EXPECT_EQ(bookmarks.currentFilePathName.value(), "a.pdf");
  run(bookmarks.loadForDocumentAsync(document("b.pdf")));
  EXPECT_EQ(bookmarkIdsOf(bookmarks.bookmarks()), QStringList{"theirs"});
}

TEST_F(BookmarkControllerTest, ACanvasDocumentEmptiesTheListAndTheLatestLoadWins) {
  ASSERT_TRUE(run(bookmarks.insertBookmarkAsync(bookmark("a1", 1, 1))));
  // Goes straight to the repository, so the controller learns of b1 only by loading b.pdf.
  ASSERT_TRUE(run(repos.insertAsync(bookmark("b1", 1, 1, {}, "b.pdf"), *tk::test::database())));
  run(bookmarks.loadForDocumentAsync(document("board.canvas", DocumentType::infiniteCanvas)));
  EXPECT_TRUE(bookmarks.bookmarks().empty());
  // The loads are called in the order a, b but awaited as b, a. The document asked for last must
  // win, so the result of the earlier call is dropped even though it is awaited last, and
  // isLoading must still end up false.
  auto first = bookmarks.loadForDocumentAsync(document("a.pdf"));
  auto second = bookmarks.loadForDocumentAsync(document("b.pdf"));
  run(std::move(second));
  run(std::move(first));
  EXPECT_EQ(bookmarkIdsOf(bookmarks.bookmarks()), QStringList{"b1"});
  EXPECT_FALSE(bookmarks.isLoading.value());
}

}  // namespace
