/*
 * Runs the commands that add and delete a hyperlink against in-memory fakes of the link and card
 * controllers. A link lives in three places that must agree: the link store, the linkBy list of
 * the card it points to, and the includeHyperLinks list of each content that holds it. The tests
 * seed the fakes, execute and undo a command, and read all of these back, also when a card is gone
 * or a write is refused.
 */
#include "fake_card_and_link_stores.h"
#include "pages/command/command_add_hyper_link.h"
#include "pages/command/command_delete_hyper_link.h"
#include "registered_fake.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// The containers are the ids of the contents that hold the link; by default that is the one stored
// content, inside.
HyperLink link(QStringList containers = {"inside"}) {
  HyperLink link;
  link.id = "link";
  link.filePathName = "doc";
  link.linkCardId = "target";
  link.containerCardContents = std::move(containers);
  return link;
}

// Returns a copy, so a command gets the content as it was before it ran; at() throws for an id
// that is not stored.
DocCardContent contentOf(const PdfCardController& cards, const QString& id) {
  return cards.contentMap().at(id)->content;
}

class HyperLinkCommandsTest : public ::testing::Test {
 protected:
  HyperLinkCommandsTest() {
    cards->store("target", {"t1"});
    cards->store("holder", {"inside"});
  }

  // Writes the three entries by hand, so the delete tests do not depend on the add command.
  void storeLinked() {
    links->links.insert("link", std::make_shared<HyperLink>(link()));
    cards->cards["target"]->card.linkBy = {"link"};
    cards->contents["inside"]->content.includeHyperLinks = {"link"};
  }

  RegisteredFake<HyperLinkController, FakeHyperLinkController> links;
  RegisteredFake<PdfCardController, FakePdfCardController> cards;
};

TEST_F(HyperLinkCommandsTest, AddingSetsBothMirrorsAndUndoClearsThem) {
  CommandAddHyperLink command({contentOf(*cards, "inside")}, link(), cards->cards["target"]->card);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_TRUE(links->links.contains("link"));
  EXPECT_EQ(cards->linkBy("target"), QStringList{"link"});
  EXPECT_EQ(cards->includeHyperLinks("inside"), QStringList{"link"});
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_TRUE(links->links.isEmpty());
  EXPECT_TRUE(cards->linkBy("target").isEmpty());
  EXPECT_TRUE(cards->includeHyperLinks("inside").isEmpty());
}

TEST_F(HyperLinkCommandsTest, AddingForAContentWhoseCardIsGoneRollsBackEverything) {
  DocCardContent orphan;
  orphan.id = "orphan";
  orphan.cardId = "gone";
  // The stored content goes in beside the orphan, so its empty list afterwards shows that one bad
  // content undoes the whole command.
  CommandAddHyperLink command({contentOf(*cards, "inside"), orphan}, link(), cards->cards["target"]->card);
  EXPECT_FALSE(run(command.excuteAsync()));
  EXPECT_TRUE(links->links.isEmpty());
  EXPECT_TRUE(cards->linkBy("target").isEmpty());
  EXPECT_TRUE(cards->includeHyperLinks("inside").isEmpty());
}

TEST_F(HyperLinkCommandsTest, DeletingUndoingAndRedoingTouchTheSameEntries) {
  storeLinked();
  // A container that is not stored is passed over.
  CommandDeleteHyperLink command(link({"inside", "unknown"}));
  // The second round executes the same command object again, which is what a redo does.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(run(command.excuteAsync()));
    EXPECT_TRUE(links->links.isEmpty());
    EXPECT_TRUE(cards->linkBy("target").isEmpty());
    EXPECT_TRUE(cards->includeHyperLinks("inside").isEmpty());
    ASSERT_TRUE(run(command.undoAsync()));
    EXPECT_TRUE(links->links.contains("link"));
    EXPECT_EQ(cards->linkBy("target"), QStringList{"link"});
    EXPECT_EQ(cards->includeHyperLinks("inside"), QStringList{"link"});
  }
}

TEST_F(HyperLinkCommandsTest, ALinkWhoseTargetCardIsGoneCanStillBeBroughtBack) {
  storeLinked();
  cards->cards.erase("target");
  CommandDeleteHyperLink command(link());
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_TRUE(cards->includeHyperLinks("inside").isEmpty());
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_TRUE(links->links.contains("link"));
  EXPECT_EQ(cards->includeHyperLinks("inside"), QStringList{"link"});
}

TEST_F(HyperLinkCommandsTest, AFailedContainerRestoreTakesTheLinkOutAgain) {
  storeLinked();
  CommandDeleteHyperLink command(link());
  ASSERT_TRUE(run(command.excuteAsync()));
  // Refused only after the delete succeeded, so the failure hits the undo alone.
  cards->refusedContents = {"inside"};
  EXPECT_FALSE(run(command.undoAsync()));
  EXPECT_TRUE(links->links.isEmpty());
  EXPECT_TRUE(cards->linkBy("target").isEmpty());
}

}  // namespace
