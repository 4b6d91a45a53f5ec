/*
 * Checks the tape controller against a real database in a temporary data directory. The tests
 * drive the controller's tasks to their end with run() and then compare two views of the result:
 * the tapes and settings it holds in memory, and the rows read straight from the tables. Rows or
 * settings meant to be found on loading must be written before start(), and rows written after it
 * stand for changes the controller has not seen. The revision counter shows whether a call changed
 * the tape state.
 */
#include "controllers/tape_controller_impl.h"

#include "app/database/test_database.h"
#include "database/repos/module_setting_repos.h"
#include "support/captured_log.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <gtest/gtest.h>

namespace {

using tk::test::database;
using tk::test::run;

// The study set "s" is the one the fixture's controller is opened for, so these tapes belong to
// it. The defaults give a covered tape in a.pdf, and a test passes just the fields it is about.
Tape tape(const QString& id, const QString& file = "a.pdf", bool covered = true) {
  return Tape{.id = id, .studySetId = "s", .filePathName = file, .layerId = "l", .pageNumber = 1,
              .style = ETextureStyle::solid, .color = 0xFF00FF00, .width = 5, .start = {10, 10}, .end = {90, 10},
              .isVisual = covered};
}

QStringList tapeIdsOf(const std::vector<Tape>& tapes) {
  QStringList ids;
  for (const Tape& entry : tapes) ids << entry.id;
  return ids;
}

// Member order matters: the data directory and the journal are built before the controller and
// destroyed after it, so the controller never outlives the place its data is in.
class TapeControllerImplTest : public ::testing::Test {
 protected:
  // Loading is not done in the constructor, so that a test can first prepare the tables or begin
  // capturing the log. Tapes and settings load as separate tasks, and both are awaited.
  void start() {
    store->onInit();
    run(store->ensureLoadedAsync());
    run(store->settingsLoadedAsync());
  }
  // Rows written straight to the table, as another device's sync would.
  void storeRows(std::vector<Tape> tapes) {
    // The rows are a parameter of the coroutine and so live in its frame. The inner lambda can
    // refer to them because the transaction is awaited before that frame ends.
    run([](std::vector<Tape> rows) -> QCoro::Task<void> {
      auto db = co_await DBHelper::instance().database();
      co_await db->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
        co_await TapeRepos().insertListAsync(rows, txn);
      });
    }(std::move(tapes)));
  }
  // Reads the table, not the controller, so a test can tell a stored change from one made in
  // memory alone.
  std::vector<Tape> rows() { return run(TapeRepos().getListByStudysetAsync("s")); }
  qint64 revision() const { return store->tapeStateRevision.value(); }

  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  std::shared_ptr<TapeControllerImpl> store =
      std::make_shared<TapeControllerImpl>(StudySet{.id = "s", .name = "s", .dir = "s"});
};

TEST_F(TapeControllerImplTest, OneUnreadableRowIsSkippedAndLoggedWhileTheOthersLoad) {
  storeRows({tape("good"), tape("bad"), tape("other", "b.pdf")});
  // The row is spoiled by SQL after a normal insert, because the value 7 is to be met on reading,
  // when the controller loads.
  run(database()->execute("UPDATE Tapes SET coordinateSpace = 7 WHERE id = 'bad'"));
  // The capture has to exist before start(), since the warning is written during loading.
  tk::test::CapturedLog log;
  start();
  EXPECT_EQ(tapeIdsOf(store->getDocumentTapes("a.pdf")), QStringList{"good"});
  EXPECT_EQ(tapeIdsOf(store->getDocumentTapes("b.pdf")), QStringList{"other"});
  EXPECT_TRUE(log.warnings.filter("胶带 bad").size() == 1) << log.warnings.join("\n").toStdString();
}

TEST_F(TapeControllerImplTest, WritesReachTheRowsFirstAndAnUpdatedTapeMovesToTheEnd) {
  start();
  const qint64 before = revision();
  ASSERT_TRUE(run(store->addTapesAsync({tape("a"), tape("b")})));
  EXPECT_EQ(tapeIdsOf(rows()), (QStringList{"a", "b"}));
  // Two tapes added in one call raise the revision by one, not by two.
  EXPECT_EQ(revision(), before + 1);

  EXPECT_TRUE(run(store->updateTapesAsync({})));
  EXPECT_EQ(revision(), before + 1) << "an empty update changes nothing";
  Tape moved = tape("a");
  moved.width = 9;
  ASSERT_TRUE(run(store->updateTapesAsync({moved})));
  // The order was a, b. Updating a puts it behind b, so a caller must not rely on a tape's
  // position staying the same across an update.
  EXPECT_EQ(tapeIdsOf(store->getDocumentTapes("a.pdf")), (QStringList{"b", "a"}));
  EXPECT_EQ(store->getTape("a.pdf", "a")->width, 9);

  // A tape without a row fails the whole update; memory stays.
  EXPECT_FALSE(run(store->updateTapesAsync({tape("b"), tape("ghost")})));
  // Had b been applied before ghost failed, b would have moved to the end and the order would read
  // a, b.
  EXPECT_EQ(tapeIdsOf(store->getDocumentTapes("a.pdf")), (QStringList{"b", "a"}));
  EXPECT_FALSE(run(store->addTapesAsync({tape("b")}))) << "the id has a row already";
  EXPECT_EQ(store->getDocumentTapes("a.pdf").size(), 2u);
}

TEST_F(TapeControllerImplTest, DeletingReportsEveryTapeWhoseRowWentAlsoWhenMemoryLackedIt) {
  storeRows({tape("late")});
  start();
  // This row arrives after loading, so the table has it and the controller's memory does not.
  storeRows({tape("unseen")});
  store->replaceUnVisible({"late", "unseen"});
  const auto removed = run(store->deleteTapesAsync({{"a.pdf", "late"}, {"a.pdf", "unseen"}, {"a.pdf", "none"}}));
  // The result follows the rows removed: unseen is reported although memory lacked it, and none is
  // left out because it had no row.
  EXPECT_EQ(tapeIdsOf(removed), (QStringList{"late", "unseen"}));
  EXPECT_TRUE(rows().empty());
  // Deleting also takes the ids off the list set by replaceUnVisible, again including the one
  // memory did not hold.
  EXPECT_FALSE(store->isUnVisible("late"));
  EXPECT_FALSE(store->isUnVisible("unseen"));
}

TEST_F(TapeControllerImplTest, CoverAndRevealWriteOneTapeAndAFailureRestoresIt) {
  start();
  ASSERT_TRUE(run(store->addTapesAsync({tape("a"), tape("b", "a.pdf", false), tape("c", "b.pdf")})));
  const qint64 before = revision();
  EXPECT_TRUE(run(store->setTageVisualAsync({"a.pdf", "a"}, true)));
  EXPECT_EQ(revision(), before) << "already covered: no write";
  // A tape is addressed by document and id together; a exists, but in a.pdf.
  EXPECT_FALSE(run(store->setTageVisualAsync({"b.pdf", "a"}, false))) << "not in that document";
  ASSERT_TRUE(run(store->setTageVisualAsync({"a.pdf", "a"}, false)));
  EXPECT_FALSE(store->getTape("a.pdf", "a")->isVisual);
  EXPECT_FALSE(rows().front().isVisual);

  // Removing the row behind the controller's back makes the next write of b fail while memory
  // still holds the tape.
  run(database()->execute("DELETE FROM Tapes WHERE id = 'b'"));
  EXPECT_FALSE(run(store->setTageVisualAsync({"a.pdf", "b"}, true)));
  EXPECT_FALSE(store->getTape("a.pdf", "b")->isVisual) << "the failed write is taken back";
}

TEST_F(TapeControllerImplTest, SwitchingAllTapesOfDocumentsWritesOnlyTheOnesThatDiffer) {
  start();
  // Tape a has to change, b is covered already, and c is uncovered but in a document that is not
  // named, so afterwards c is the one row still uncovered.
  ASSERT_TRUE(run(store->addTapesAsync({tape("a", "a.pdf", false), tape("b"), tape("c", "b.pdf", false)})));
  run(store->setAllTageVisualAsync(true, {"a.pdf"}));
  EXPECT_TRUE(store->getTape("a.pdf", "a")->isVisual);
  EXPECT_FALSE(store->getTape("b.pdf", "c")->isVisual);
  for (const Tape& row : rows()) EXPECT_EQ(row.isVisual, row.id != "c") << row.id.toStdString();
}

TEST_F(TapeControllerImplTest, MissingSettingsTakeTheDefaultsAndAreWrittenAtOnce) {
  start();
  EXPECT_EQ(store->settings().currentTapeColor.value(), TapeSettings::defaultColor);
  const auto row = run(ModuleSettingRepos().getByModuleNameAsync(TapeControllerImpl::settingsModuleName));
  ASSERT_TRUE(row);
  // The stored document is compared as parsed JSON, so spacing and key order in the text do not
  // matter.
  EXPECT_EQ(tk::json::parse(row->settingsData), store->settings().toMap());
}

TEST_F(TapeControllerImplTest, AnUnreadableSettingsDocumentIsLeftAsItIs) {
  const QString stored = R"({"tapeWidth":"wide"})";
  run(ModuleSettingRepos().saveByModuleNameAsync(ModuleSetting("x", TapeControllerImpl::settingsModuleName, stored)));
  tk::test::CapturedLog log;
  start();
  EXPECT_EQ(store->settings().currentTapeWidth.value(), TapeSettings::defaultWidth);
  // The defaults apply in memory only. Writing them back here would destroy settings that could
  // not be read.
  EXPECT_EQ(run(ModuleSettingRepos().getByModuleNameAsync(TapeControllerImpl::settingsModuleName))->settingsData,
            stored);
  EXPECT_EQ(log.warnings.filter("加载胶带设置失败").size(), 1);
}

TEST_F(TapeControllerImplTest, PanelChangesAreStoredAndReadBackWhileAMovingWidthSliderStoresNothing) {
  start();
  run(store->setCurrentDrawModeAsync(TapeDrawMode::rect));
  run(store->setCurrentPatternStyleAsync(ETextureStyle::type2));
  // Solid is not accepted as a pattern, so type2 stays the stored pattern, as the reread below
  // shows.
  run(store->setCurrentPatternStyleAsync(ETextureStyle::solid));
  run(store->setCurrentStyleCategoryAsync(TapeStyleCategory::striped));
  run(store->selectPaletteSlotAsync(2));
  // Slot 2 is the selected one, so replacing its colour changes the current tape colour too.
  run(store->replacePaletteSlotColorAsync(2, 0xFF123456));
  run(store->setCurrentTapeWidthAsync(20));
  // This call changes memory alone. The stored width stays at 12, the upper bound to which the 20
  // above was cut, and that is what the second controller reads.
  store->setCurrentTapeWidth(3);
  EXPECT_EQ(store->settings().currentTapeWidth.value(), 3);

  // A second controller on the same study set has no memory of the calls above, so what it shows
  // came from the database.
  const auto reread = std::make_shared<TapeControllerImpl>(StudySet{.id = "s", .name = "s", .dir = "s"});
  reread->onInit();
  run(reread->settingsLoadedAsync());
  const TapeSettings& settings = reread->settings();
  EXPECT_EQ(settings.currentDrawMode.value(), TapeDrawMode::rect);
  EXPECT_EQ(settings.currentPatternStyle.value(), ETextureStyle::type2);
  EXPECT_EQ(settings.currentStyleCategory.value(), TapeStyleCategory::striped);
  EXPECT_EQ(settings.currentTapeStyle.value(), ETextureStyle::striped);
  EXPECT_EQ(settings.selectedPaletteIndex.value(), 2);
  EXPECT_EQ(settings.currentTapeColor.value(), 0xFF123456);
  EXPECT_EQ(settings.currentTapeWidth.value(), 12);
}

}  // namespace
