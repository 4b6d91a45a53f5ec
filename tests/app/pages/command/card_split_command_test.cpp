/*
 * Checks the command that splits a card with several title and content pairs into one card per
 * pair and, when the mind map holds the given node, adds child nodes for the new cards. The first
 * part keeps the old card's id, and the others get new ones. Most tests use fake controllers and
 * look at which card owns each content after execute, undo and a failed step. The last test uses
 * the real review controller, because review rows live in the database.
 */
#include "app/database/repos_test_fixture.h"
#include "controllers/review_controller.h"
#include "database/repos/study_set_repos.h"
#include "fake_card_controller.h"
#include "fake_mind_map_controller.h"
#include "pages/command/command_split_card.h"
#include "registered_fake.h"
#include "support/run_task.h"

#include <QDateTime>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class CardSplitCommandTest : public ::testing::Test {
 protected:
  CardSplitCommandTest() {
    // Three contents make three pairs. The fixed old timestamps let a test tell the kept card,
    // still at 2000 ms, from new cards stamped with the current time.
    merged = cards->addCard("card", {"a", "b", "c"});
    merged->card.linkBy = {"link"};
    merged->card.creationTime = QDateTime::fromMSecsSinceEpoch(1000);
    merged->card.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(2000);
    node = mindMaps->addNode("node", "card");
    node->record.width = 120;
    node->record.titleTextFontSize = 15;
    node->record.contentTextFontSize = 11;
  }

  // Reads the owner from the contents themselves, which shows whether a split or an undo really
  // moved them and did not just change the cards' id lists.
  QStringList cardIdsOf(const QStringList& contentIds) {
    QStringList ids;
    for (const QString& id : contentIds) ids << cards->contents.at(id)->content.cardId;
    return ids;
  }

  RegisteredFake<PdfCardController, FakeCardController> cards;
  RegisteredFake<MindMapController, FakeMindMapController> mindMaps;
  std::shared_ptr<DocCardWithDetail> merged;
  std::shared_ptr<MindNode> node;
};

TEST_F(CardSplitCommandTest, ThreePairsGiveThreeCardsAndTwoChildNodes) {
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  CommandSplitCard command("card", node);
  ASSERT_TRUE(run(command.excuteAsync()));
  ASSERT_EQ(command.newCards.size(), 3u);
  const auto& first = cards->cards.at("card")->card;
  EXPECT_EQ(first.contentIds, QStringList({"a"}));
  EXPECT_EQ(first.linkBy, QStringList({"link"}));
  EXPECT_EQ(first.lastUpdateTime, QDateTime::fromMSecsSinceEpoch(2000));
  // Starts at 1 because index 0 is the part that keeps the id "card" and its incoming link. The
  // later parts begin without links and with a single title.
  for (std::size_t index = 1; index < 3; ++index) {
    const DocCard& split = command.newCards[index]->card;
    EXPECT_NE(split.id, "card");
    EXPECT_TRUE(split.linkBy.isEmpty());
    EXPECT_EQ(split.title.size(), 1);
    EXPECT_GE(split.creationTime.toMSecsSinceEpoch(), before);
  }
  EXPECT_EQ(cardIdsOf({"a", "b", "c"}),
            QStringList({"card", command.newCards[1]->card.id, command.newCards[2]->card.id}));
  ASSERT_EQ(node->children.size(), 2u);
  const auto& childA = node->children[0]->record;
  const auto& childB = node->children[1]->record;
  // The children take consecutive sort indexes based on the clock in milliseconds, so they keep
  // the order of the contents they came from.
  EXPECT_EQ(childB.sortIndex, childA.sortIndex + 1);
  EXPECT_GE(childA.sortIndex, before);
  EXPECT_EQ(std::tuple(childA.width, childA.titleTextFontSize, childA.contentTextFontSize),
            std::tuple(120.0, 15.0, 11.0));
  EXPECT_TRUE(mindMaps->calls.contains("measure:node"));
}

TEST_F(CardSplitCommandTest, UndoBringsTheCardBackAndRedoKeepsTheIds) {
  CommandSplitCard command("card", node);
  ASSERT_TRUE(run(command.excuteAsync()));
  // Noted before the undo, since the redo must create the card and the node under the same ids and
  // not draw fresh ones.
  const QString secondId = command.newCards[1]->card.id;
  const QString nodeId = command.newNodes[0]->id();
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(cards->cards.size(), 1u);
  EXPECT_EQ(cards->cards.at("card"), merged);
  EXPECT_EQ(merged->card.contentIds, QStringList({"a", "b", "c"}));
  EXPECT_EQ(cardIdsOf({"a", "b", "c"}), QStringList({"card", "card", "card"}));
  EXPECT_TRUE(node->children.empty());
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_TRUE(cards->cards.contains(secondId));
  EXPECT_TRUE(mindMaps->nodeMap.contains(nodeId));
}

TEST_F(CardSplitCommandTest, InvalidSplitDataLeavesTheCardAlone) {
  // Three contents face one title and then four, so titles and contents do not pair up either way.
  // The missing "deleteCard:card" call shows that this is found before the old card is touched.
  for (const QStringList& titles : {QStringList({"one"}), QStringList({"1", "2", "3", "4"})}) {
    merged->card.title = titles;
    EXPECT_FALSE(run(CommandSplitCard("card", node).excuteAsync()));
    EXPECT_EQ(cards->cards.at("card"), merged);
    EXPECT_FALSE(cards->calls.contains("deleteCard:card"));
  }
  EXPECT_FALSE(run(CommandSplitCard("missing", node).excuteAsync()));
}

TEST_F(CardSplitCommandTest, AFailedCardOrNodeAddTakesTheSplitBackAndStoresTheTarget) {
  for (const bool nodeFails : {false, true}) {
    SCOPED_TRACE(nodeFails);
    // The counter starts afresh because the refusal goes by the number of the add: the first pass
    // refuses the second card. In the other pass all cards are added and the node add fails, so
    // more has to be taken back.
    cards->addedCards = 0;
    cards->refusedCardAdd = nodeFails ? 0 : 2;
    mindMaps->refused = nodeFails ? QSet<QString>{"add"} : QSet<QString>{};
    CommandSplitCard command("card", node);
    ASSERT_FALSE(run(command.excuteAsync()));
    EXPECT_EQ(cards->cards.size(), 1u);
    EXPECT_EQ(cards->cards.at("card"), merged);
    EXPECT_EQ(cardIdsOf({"a", "b", "c"}), QStringList({"card", "card", "card"}));
    EXPECT_TRUE(node->children.empty());
    // A failed run must not count as the first execution.
    EXPECT_TRUE(command.firstExecute);
  }
}

TEST_F(CardSplitCommandTest, ANodeTheMindMapNoLongerHoldsGivesCardsWithoutNodes) {
  // The copy has the same id, but the mind map holds a different object. The cards are still
  // split, only without child nodes.
  auto stale = std::make_shared<MindNode>(*node);
  CommandSplitCard command("card", stale);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(cards->cards.size(), 3u);
  EXPECT_TRUE(command.newNodes.empty());
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(cards->cards.size(), 1u);
}

class CardSplitReviewTest : public ReposTest {
 protected:
  qint64 reviewCardsOfTheCard() {
    return query("SELECT COUNT(*) AS n FROM ReviewCards WHERE studyCardId = 'card'").front()["n"].get<qint64>();
  }

  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  RegisteredFake<ReviewController, ReviewController> reviews;
  RegisteredFake<PdfCardController, ReviewDroppingCardController> cards;
  RegisteredFake<MindMapController, FakeMindMapController> mindMaps;
};

TEST_F(CardSplitReviewTest, UndoBringsBackTheReviewRowsTheSplitDeleted) {
  ASSERT_TRUE(run(StudySetRepos().insertAsync(
      {.id = setId, .name = "set", .dir = "/ignored", .ownerAccountId = "guest_local"}, *database())));
  const auto group = *run(reviews->createReviewGroupAsync("group", 0, setId));
  ASSERT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(group.id, "card", setId)));
  cards->addCard("card", {"a", "b"})->card.studysetId = setId;
  // Without a node the split concerns cards alone. The id "card" survives it, yet the review rows
  // under that id are deleted, so the undo has to write them back and the redo must delete them
  // again.
  CommandSplitCard command("card", nullptr);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(reviewCardsOfTheCard(), 0);
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(reviewCardsOfTheCard(), 1);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(reviewCardsOfTheCard(), 0);
}

}  // namespace
