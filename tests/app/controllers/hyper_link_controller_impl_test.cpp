/*
 * Checks that a HyperLinkControllerImpl keeps its links in memory in step with the HyperLinks
 * table. Changes go through the store, while the fixture reads or deletes rows directly, which
 * makes the two disagree on purpose. A refused write must then give false and leave the held
 * object as it was.
 */
#include "controllers/hyper_link_controller_impl.h"

#include "app/database/test_database.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <gtest/gtest.h>

namespace {

using tk::test::database;
using tk::test::run;

// The study set id has to match the one the fixture's store is made for, since a reload reads the
// links of that study set.
HyperLink link(const QString& id, const QString& file = "a.pdf") {
  HyperLink link;
  link.id = id;
  link.studysetId = "s";
  link.filePathName = file;
  link.text = "passage";
  link.linkCardId = "card";
  link.creationTime = QDateTime::currentDateTime();
  return link;
}

class HyperLinkControllerImplTest : public ::testing::Test {
 protected:
  void SetUp() override { run(store->reloadAsync()); }
  // Reads past the store, so a result comes from the table and not from the links held in memory.
  std::optional<HyperLink> row(const QString& id) { return run(HyperLinkRepos().getAsync(id, *database())); }
  void dropRow(const QString& id) { run(database()->execute("DELETE FROM HyperLinks WHERE id = ?", {id.toStdString()})); }

  // Declared before the store, so the data directory and the sink exist when the store is built
  // and outlive it.
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  std::shared_ptr<HyperLinkControllerImpl> store =
      std::make_shared<HyperLinkControllerImpl>(StudySet{.id = "s", .name = "s", .dir = "s"});
};

TEST_F(HyperLinkControllerImplTest, AddingAndDeletingChangeTheRowFirst) {
  ASSERT_TRUE(run(store->addNewHyperLinkAsync(link("x"))));
  ASSERT_TRUE(row("x"));
  const auto held = store->getHyperLink("x");
  ASSERT_TRUE(held);
  EXPECT_EQ(store->getHyperLinks("a.pdf"), std::vector{held});
  // With the row gone but the link still held, a second add that wrote anything would bring the
  // row back.
  dropRow("x");
  EXPECT_TRUE(run(store->addNewHyperLinkAsync(link("x")))) << "already held: true without a write";
  EXPECT_FALSE(row("x"));

  EXPECT_FALSE(run(store->deleteHyperLinkAsync("b.pdf", "x"))) << "not in that document";
  EXPECT_FALSE(run(store->deleteHyperLinkAsync("a.pdf", "x"))) << "its row is gone";
  // A delete that finds no row must not drop the held link either.
  EXPECT_EQ(store->getHyperLink("x"), held);
  ASSERT_TRUE(run(store->addNewHyperLinkAsync(link("y"))));
  ASSERT_TRUE(run(store->deleteHyperLinkAsync("a.pdf", "y")));
  EXPECT_FALSE(row("y"));
  EXPECT_FALSE(store->getHyperLink("y"));
}

TEST_F(HyperLinkControllerImplTest, ContainerAndTargetChangesArePutBackWhenTheRowRefuses) {
  ASSERT_TRUE(run(store->addNewHyperLinkAsync(link("x"))));
  const auto held = store->getHyperLink("x");
  ASSERT_TRUE(run(store->addLinkContainerAsync("x", "c1")));
  EXPECT_EQ(row("x")->containerCardContents, QStringList{"c1"});
  EXPECT_FALSE(run(store->removeLinkContainerAsync("x", "c9"))) << "not listed";
  // The copy has equal fields but is another object: the store accepts only the very instance it
  // holds.
  EXPECT_FALSE(run(store->chageLinkCardId(std::make_shared<HyperLink>(*held), "other"))) << "not the held object";

  dropRow("x");
  EXPECT_FALSE(run(store->addLinkContainerAsync("x", "c2")));
  EXPECT_FALSE(run(store->removeLinkContainerAsync("x", "c1")));
  EXPECT_FALSE(run(store->chageLinkCardId(held, "other")));
  // The held object is what the store edits, so a refused change must be undone on it: c2 is not
  // left behind and c1 is not lost.
  EXPECT_EQ(held->containerCardContents, QStringList{"c1"});
  EXPECT_EQ(held->linkCardId, "card");
}

TEST_F(HyperLinkControllerImplTest, AReloadReadsEveryLinkOfTheStudySetAgain) {
  ASSERT_TRUE(run(store->addNewHyperLinkAsync(link("x"))));
  ASSERT_TRUE(run(store->addNewHyperLinkAsync(link("y", "b.pdf"))));
  run(store->reloadAsync());
  // One link and not two: the reload replaces the held links instead of adding to them.
  EXPECT_EQ(store->getHyperLinks("a.pdf").size(), 1u);
  // Both lookups must lead to the same object, or a change made through one would be missed by the
  // other.
  EXPECT_EQ(store->getHyperLinks("b.pdf").front(), store->getHyperLink("y"));
}

}  // namespace
