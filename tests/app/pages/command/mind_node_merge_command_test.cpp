/*
 * Runs CommandMergeMindNodeTo directly, without a manager, over fakes for cards, mind map nodes
 * and hyperlinks. A merge moves the source's children under the target, deletes the source node,
 * appends the source card's contents to the target card and points the links at the target card.
 * The tests run it forwards, backwards and again, and make single steps fail; expectUnmerged
 * describes the state that both undo and rollback have to reach.
 */
#include "fake_card_controller.h"
#include "fake_hyper_link_controller.h"
#include "fake_mind_map_controller.h"
#include "pages/command/command_merge_mind_node_to.h"
#include "registered_fake.h"
#include "support/run_task.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class MindNodeMergeCommandTest : public ::testing::Test {
 protected:
  MindNodeMergeCommandTest() {
    targetCard = cards->addCard("tc", {"t1"});
    // A fixed time lets expectUnmerged notice an update time that the merge changed and did not
    // take back.
    targetCard->card.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(5000);
    sourceCard = cards->addCard("sc", {"s1", "s2"});
    sourceCard->card.linkBy = {"L1", "L2", "L3"};
    // linkBy on the card and linkCardId on the links describe one relation from its two sides, so
    // both have to be filled and agree.
    for (const QString id : {"L1", "L2", "L3"}) links->addLink(id, "sc");
    target = mindMaps->addNode("target", "tc");
    source = mindMaps->addNode("source", "sc", target, 3);
    child1 = mindMaps->addNode("c1", {}, source, 10);
    child2 = mindMaps->addNode("c2", {}, source, 20);
    source->position = QPointF(40, 50);
  }

  QStringList linkCards() {
    QStringList ids;
    for (const QString id : {"L1", "L2", "L3"}) ids << links->links[id]->linkCardId;
    return ids;
  }

  // Cards and nodes are compared as shared pointers, so undo has to put the same objects back, not
  // equal copies.
  void expectUnmerged() {
    EXPECT_EQ(cards->cards.at("sc"), sourceCard);
    EXPECT_EQ(targetCard->card.contentIds, QStringList({"t1"}));
    EXPECT_EQ(targetCard->card.lastUpdateTime, QDateTime::fromMSecsSinceEpoch(5000));
    EXPECT_EQ(linkCards(), QStringList({"sc", "sc", "sc"}));
    EXPECT_EQ(mindMaps->nodeMap.at("source"), source);
    EXPECT_EQ(source->parent.lock(), target);
    EXPECT_EQ(source->position, QPointF(40, 50));
    EXPECT_EQ(FakeMindMapController::childIds(*source), QStringList({"c1", "c2"}));
    EXPECT_EQ(std::pair(child1->record.sortIndex, child2->record.sortIndex), std::pair(qint64(10), qint64(20)));
  }

  RegisteredFake<PdfCardController, FakeCardController> cards;
  RegisteredFake<MindMapController, FakeMindMapController> mindMaps;
  RegisteredFake<HyperLinkController, FakeHyperLinkController> links;
  std::shared_ptr<DocCardWithDetail> targetCard;
  std::shared_ptr<DocCardWithDetail> sourceCard;
  std::shared_ptr<MindNode> target;
  std::shared_ptr<MindNode> source;
  std::shared_ptr<MindNode> child1;
  std::shared_ptr<MindNode> child2;
};

TEST_F(MindNodeMergeCommandTest, MergeMovesChildrenMergesCardsAndRedirectsLinksAndUndoTakesItAllBack) {
  // The moved children are expected to get sort indexes from this time in milliseconds onwards, c2
  // one above c1, so their old order of 10 and 20 survives.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  CommandMergeMindNodeTo command(source, QPointF(40, 50), target);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_FALSE(mindMaps->nodeMap.contains("source"));
  EXPECT_EQ(FakeMindMapController::childIds(*target), QStringList({"c1", "c2"}));
  EXPECT_GE(child1->record.sortIndex, before);
  EXPECT_EQ(child2->record.sortIndex, child1->record.sortIndex + 1);
  EXPECT_EQ(targetCard->card.contentIds, QStringList({"t1", "s1", "s2"}));
  EXPECT_FALSE(cards->cards.contains("sc"));
  EXPECT_EQ(linkCards(), QStringList({"tc", "tc", "tc"}));
  EXPECT_TRUE(mindMaps->calls.contains("measure:target"));

  ASSERT_TRUE(run(command.undoAsync()));
  expectUnmerged();
  // Redo uses the same command object, so a run must also work on what undo has restored.
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(linkCards(), QStringList({"tc", "tc", "tc"}));
}

TEST_F(MindNodeMergeCommandTest, ALeafMergesWithoutMovingAnything) {
  const auto leaf = mindMaps->addNode("leaf", "sc", target, 4);
  // Leaves leaf as the only mapped node that shows sc.
  mindMaps->nodeMap.erase("source");
  ASSERT_TRUE(run(CommandMergeMindNodeTo(leaf, QPointF(), target).excuteAsync()));
  EXPECT_FALSE(mindMaps->nodeMap.contains("leaf"));
  EXPECT_EQ(mindMaps->calls.filter("move:").size(), 0);
  EXPECT_EQ(linkCards(), QStringList({"tc", "tc", "tc"}));
}

TEST_F(MindNodeMergeCommandTest, LinksThatNoLongerExistAreCleanedAndNotRedirected) {
  // "gone" has no entry among the links. The merge drops it from the source card, and undo does
  // not bring it back.
  sourceCard->card.linkBy = {"L1", "gone", "L2", "L3"};
  CommandMergeMindNodeTo command(source, QPointF(40, 50), target);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_TRUE(cards->calls.contains("removeMissingLinkBy:sc"));
  EXPECT_FALSE(targetCard->card.linkBy.contains("gone"));
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_FALSE(sourceCard->card.linkBy.contains("gone"));
}

TEST_F(MindNodeMergeCommandTest, AFailedStepRollsBackTheStepsBeforeIt) {
  struct Case {
    const char* name;
    QSet<QString> refusedLinks;
    QSet<QString> refusedCards;
    QSet<QString> refusedNodes;
  };
  // With c2 refused, c1 has already moved; with L2 refused, L1 already points to tc. The rollback
  // has to reverse that part too.
  const Case cases[] = {
      {"second child move", {}, {}, {"move:c2"}},
      {"source delete", {}, {}, {"delete:source"}},
      {"card merge", {}, {"merge"}, {}},
      {"second link redirect", {"changeCard:L2"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning all three sets clears the refusal of the previous case. The cases share one
    // fixture, so each starts from what the rollback before it left.
    links->refused = c.refusedLinks;
    cards->refused = c.refusedCards;
    mindMaps->refused = c.refusedNodes;
    EXPECT_FALSE(run(CommandMergeMindNodeTo(source, QPointF(40, 50), target).excuteAsync()));
    expectUnmerged();
  }
}

TEST_F(MindNodeMergeCommandTest, UndoWithoutAMergedCardFails) {
  CommandMergeMindNodeTo command(source, QPointF(40, 50), target);
  EXPECT_FALSE(run(command.undoAsync()));
}

}  // namespace
