/*
 * Runs the card and card content repositories against a database in a temporary data directory,
 * with a sink recording the changes they report. The tests insert rows, read them back through the
 * repositories or plain SQL, and compare both the rows and the recorded changes. They cover the
 * order of a card's contents, the form in which a new content is stored and reported, and the
 * deletion of a whole study set.
 */
#include "database/repos/doc_card_content_repos.h"

#include "database/repos/doc_card_repos.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

DocCardContent content(const QString& id, qint64 sortIndex, const QString& cardId = "card") {
  return DocCardContent{
      .id = id, .cardId = cardId, .studysetId = "s", .type = EPickType::textInput, .sortIndex = sortIndex};
}

class CardReposTest : public ::testing::Test {
 protected:
  void insertContents(const std::vector<DocCardContent>& contents) {
    run(database()->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
      for (const auto& item : contents) {
        // Throws to abandon the transaction, since the ASSERT macros contain a plain return, which
        // a coroutine may not use.
        if (!co_await contentRepos.insertAsync(item, txn)) throw std::runtime_error("insert failed");
      }
    }));
  }
  std::shared_ptr<tk::SqliteWorker> database() { return run(DBHelper::instance().database()); }
  QStringList sortedIds(const QString& cardId = "card") {
    QStringList ids;
    for (const auto& item : run(contentRepos.getSortListAsync(cardId))) ids << item.id;
    return ids;
  }

  // Members are built in this order and destroyed in reverse, so the directory exists before the
  // sink and the repositories and outlives them.
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  DocCardRepos cardRepos;
  DocCardContentRepos contentRepos;
};

TEST_F(CardReposTest, ContentsFollowTheCardsListThenSortIndexThenId) {
  insertContents({content("d", 0), content("b", 5), content("a", 5), content("c", 1), content("z", 0, "other")});
  // "z" belongs to another card and is left out; "a" and "b" share sortIndex 5, so their ids
  // decide.
  EXPECT_EQ(sortedIds(), QStringList({"d", "c", "a", "b"}));  // no card row: sortIndex, then id

  ASSERT_TRUE(run(cardRepos.insertAsync(DocCard{.id = "card", .studysetId = "s", .contentIds = {"b", "c", "b"}}, *database())));
  // "b" listed twice keeps its later place; unlisted contents come after.
  EXPECT_EQ(sortedIds(), QStringList({"c", "b", "d", "a"}));
}

TEST_F(CardReposTest, NewContentsAreMillimetreRowsAndReportTheirMapForm) {
  insertContents({content("a", 0)});
  const auto rows = run(database()->query("SELECT coordinateUnitVersion FROM DocCardContents WHERE id = 'a'"));
  // content() sets no unit version, so the 1 is supplied on the way into the table; the reported
  // map below leaves the column out.
  EXPECT_EQ(rows.at(0)["coordinateUnitVersion"], 1);
  ASSERT_EQ(journal.changes().size(), 1u);
  EXPECT_FALSE(journal.changes()[0].rowMap.contains("coordinateUnitVersion"));
  EXPECT_EQ(journal.changes()[0].objectType, "DocCardContent");
}

TEST_F(CardReposTest, CardsRoundTripAndStudySetDeletionIsSilent) {
  const DocCard card{.id = "card", .studysetId = "s", .title = {"t"}, .color = 0x80FFFFFFu, .contentIds = {"a"}};
  ASSERT_TRUE(run(cardRepos.insertAsync(card, *database())));
  ASSERT_TRUE(run(cardRepos.insertAsync(DocCard{.id = "other", .studysetId = "s2"}, *database())));
  // Comparing map forms means that each field toMap writes has to survive the trip through the
  // row.
  EXPECT_EQ(run(cardRepos.getAsync("card", *database()))->toMap(), card.toMap());
  insertContents({content("a", 0)});
  // Drops the reports of the inserts above, so that the check for silence covers just the two bulk
  // deletions.
  journal.changes().clear();
  run(cardRepos.deleteStudySetAsync("s"));
  run(contentRepos.deleteStudySetAsync("s"));
  EXPECT_TRUE(run(cardRepos.getAllByStudySet("s")).empty());
  EXPECT_EQ(run(cardRepos.getAllByStudySet("s2")).size(), 1u);
  EXPECT_TRUE(run(contentRepos.getListByStudySetAsync("s")).empty());
  EXPECT_TRUE(journal.changes().empty());
  // The rows are gone by now: an update must not bring one back, and deleting a missing row gives
  // false.
  EXPECT_FALSE(run(cardRepos.updateAsync(card, *database())));
  EXPECT_FALSE(run(contentRepos.deleteAsync("a", *database())));
}

}  // namespace
