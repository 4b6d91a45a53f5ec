/*
 * Runs the stroke commands, mostly through a CommandManager, against a real DrawController whose
 * rows can also be read back with SQL. The fixture stores strokes "a" and "b" in "doc", and a test
 * compares the stored state before a command, after it and after undo or redo. Updates also leave
 * snapshot directories on disk, so several tests count those. Undo has to come before the count,
 * because it waits for the snapshots that the update writes late.
 */
#include "../../database/repos_test_fixture.h"
#include "controllers/draw_controller.h"
#include "pages/command/command_add_draw_path.h"
#include "pages/command/command_delete_draw_path.h"
#include "pages/command/command_manager.h"
#include "pages/command/command_replace_draw_path.h"
#include "pages/command/command_update_draw_path.h"
#include "support/stroke_ids.h"
#include "support/test_strokes.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"

#include <QDir>
#include <QFile>

namespace {

using tk::test::idsOf;
using tk::test::run;
using tk::test::sharedStroke;

// Fails without touching anything. Placed after a working command in one batch, it shows whether
// the manager takes back what the earlier command did.
class FailingCommand : public CommandBase {
 public:
  QCoro::Task<bool> excuteAsync() override { co_return false; }
};

// The row maps and points of the stored strokes, by id.
std::vector<std::pair<tk::Json, std::vector<StrokePoint>>> stateOf(const DrawPathList& strokes) {
  // The maps and points are held by value, so a state taken before a command does not change when
  // the command later alters the strokes. Comparing two states also compares the order of the
  // strokes.
  std::vector<std::pair<tk::Json, std::vector<StrokePoint>>> state;
  for (const auto& stroke : strokes) state.emplace_back(stroke->toMap(false), stroke->pointList()->points());
  return state;
}

// The commands and the manager are not handed the store, so it is registered in the container
// under DrawController. Members are built before the constructor body, which is why the body can
// already use the store. On teardown the registration goes first, then the manager, then the
// store.
class StrokeCommandsTest : public ReposTest {
 protected:
  StrokeCommandsTest() {
    tk::Container::instance().put<DrawController>(store);
    run(store->settingsLoadedAsync());
    EXPECT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"}), sharedStroke({.id = "b", .offsetX = 4})})));
  }
  ~StrokeCommandsTest() override { tk::Container::instance().remove<DrawController>(true); }

  DrawPathList stored() { return run(store->getDocumentDrawPathAsync("doc")); }

  // Counts directories only, so a plain file with a matching name would not show up here.
  static QStringList snapshotDirectories() {
    const QDir base(run(AppPaths::temporaryDirectoryAsync("stroke_history")));
    return base.entryList({"stroke_history_*"}, QDir::Dirs);
  }

  std::shared_ptr<DrawController> store =
      std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}});
  std::shared_ptr<CommandManager> manager = std::make_shared<CommandManager>();
};

TEST_F(StrokeCommandsTest, UndoRedoUndoOfAnUpdateRestoresEachStoredStateFromItsSnapshots) {
  const auto before = stateOf(stored());
  ASSERT_TRUE(run(manager->commandUpdateFromTempAsync(
      {sharedStroke({.id = "a", .points = {{1, 2, 0.3}, {5, 6, 0.9}}, .offsetX = 20}),
       sharedStroke({.id = "b", .offsetY = 8})},
      {}, {}, {})));
  const auto after = stateOf(stored());
  // Without this check the test would also pass if the update changed nothing.
  EXPECT_NE(after, before);
  // The undo waits for the two snapshots the update writes after its rows.
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  // One update of two strokes gives two directories, so they are counted per state and not per
  // stroke.
  EXPECT_EQ(snapshotDirectories().size(), 2);
  EXPECT_EQ(stateOf(stored()), before);
  ASSERT_TRUE(run(manager->commandRedoAsync()));
  EXPECT_EQ(stateOf(stored()), after);
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_EQ(stateOf(stored()), before);
  // Reads the column from the table itself, which shows that the undo reached the database and not
  // just the objects the controller hands out. The update had set 20.
  const auto rows = query("SELECT \"offsetXOfPage\" FROM \"DrawPaths\" WHERE \"id\" = 'a'");
  EXPECT_EQ(rows[0]["offsetXOfPage"], 0.0);

  // Clearing the history is what removes the snapshot directories; undo and redo leave them in
  // place for the next step.
  run(manager->clearHistoryAsync());
  EXPECT_TRUE(snapshotDirectories().isEmpty());
}

TEST_F(StrokeCommandsTest, AnUpdateWhoseSnapshotsCannotBeWrittenKeepsItsVersionsForUndoAndRedo) {
  // A file where the history folder belongs stops every snapshot write.
  const QString folder = run(AppPaths::temporaryDirectoryAsync("stroke_history"));
  // removeRecursively also returns true when the folder does not exist, so the test does not
  // depend on an earlier one having created it.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const auto before = stateOf(stored());
  ASSERT_TRUE(run(manager->commandUpdateFromTempAsync({sharedStroke({.id = "a", .offsetX = 20})}, {}, {}, {})));
  const auto after = stateOf(stored());
  // With no snapshot on disk, undo and redo can only work from versions the command still holds in
  // memory.
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_EQ(stateOf(stored()), before);
  ASSERT_TRUE(run(manager->commandRedoAsync()));
  EXPECT_EQ(stateOf(stored()), after);
  // The blocker has to go so that the folder can exist again for whatever runs next. That the
  // removal succeeds also shows that the file stayed in place throughout.
  EXPECT_TRUE(QFile::remove(folder));
  run(manager->clearHistoryAsync());
  EXPECT_TRUE(snapshotDirectories().isEmpty());
}

TEST_F(StrokeCommandsTest, AFailedUpdateWritesNothingAndLeavesNoSnapshot) {
  const auto before = stateOf(stored());
  // "a" is stored but "ghost" is not. The whole update is refused, and the final comparison shows
  // that "a" was not moved to 1 either.
  EXPECT_FALSE(run(manager->excuteAllActionAsync({std::make_shared<CommandUpdateDrawPath>(
      DrawPathList{sharedStroke({.id = "a", .offsetX = 1}), sharedStroke({.id = "ghost"})})})));
  // Here the update itself can succeed and the next command fails, so the manager has to restore
  // "a" and drop the snapshots already made.
  EXPECT_FALSE(run(manager->excuteAllActionAsync(
      {std::make_shared<CommandUpdateDrawPath>(DrawPathList{sharedStroke({.id = "a", .offsetX = 1})}),
       std::make_shared<FailingCommand>()})));
  EXPECT_EQ(stateOf(stored()), before);
  EXPECT_TRUE(snapshotDirectories().isEmpty());
  // Driven without the manager to show that cleanupAsync ends a command's life: afterwards it can
  // neither be undone nor run again.
  const auto cleaned = std::make_shared<CommandUpdateDrawPath>(DrawPathList{sharedStroke({.id = "a", .offsetX = 1})});
  ASSERT_TRUE(run(cleaned->excuteAsync()));
  run(cleaned->cleanupAsync());
  EXPECT_FALSE(run(cleaned->undoAsync()));
  EXPECT_FALSE(run(cleaned->excuteAsync()));
  EXPECT_TRUE(snapshotDirectories().isEmpty());
}

TEST_F(StrokeCommandsTest, AnEraseReplacesStrokesAndItsUndoBringsThemBackVisible) {
  // Puts "a" through replaceUnVisable first, so that the check of its visable flag after the undo
  // has something to prove.
  store->replaceUnVisable({stored()[0]});
  auto erase = std::make_shared<CommandReplaceDrawPath>("doc", DrawPathList{sharedStroke({.id = "piece"})},
                                                        DrawPathList{sharedStroke({.id = "a"})});
  ASSERT_TRUE(run(manager->excuteAllActionAsync({erase})));
  EXPECT_EQ(idsOf(stored()), (QStringList{"b", "piece"}));
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  // The undo appends the erased stroke, so "a" comes back behind "b" and not in its old first
  // place.
  EXPECT_EQ(idsOf(stored()), (QStringList{"b", "a"}));
  EXPECT_TRUE(erase->removedPaths[0]->visable);

  // A stroke to remove that is not stored makes the whole replacement fail: "piece" is not added,
  // and the logged message names the file and the missing id.
  EXPECT_FALSE(run(manager->excuteAllActionAsync({std::make_shared<CommandReplaceDrawPath>(
      "doc", DrawPathList{sharedStroke({.id = "piece"})}, DrawPathList{sharedStroke({.id = "gone"})})})));
  EXPECT_TRUE(messages.contains("[CommandReplaceDrawPath] 擦除提交失败：找不到待删除笔迹 file=doc, id=gone"));
  EXPECT_EQ(idsOf(stored()), (QStringList{"b", "a"}));
}

TEST_F(StrokeCommandsTest, DeletingByIdsPassesOverMissingOnesAndUndoAddsBackWhatWentAway) {
  auto deletion = std::make_shared<CommandDeleteDrawPath>("doc", QStringList{"a", "ghost", "b"});
  ASSERT_TRUE(run(manager->excuteAllActionAsync({deletion})));
  // Only the strokes that were really found are remembered, so the undo does not try to bring back
  // "ghost".
  EXPECT_EQ(idsOf(deletion->pathsHasDeleted), (QStringList{"a", "b"}));
  EXPECT_TRUE(stored().empty());
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_EQ(idsOf(stored()), (QStringList{"a", "b"}));
  ASSERT_TRUE(run(manager->commandAddDrawPathAsync({sharedStroke({.id = "c"})})));
  // Counts rows in the table, so the two strokes brought back by the undo and the new one are all
  // known to be stored.
  EXPECT_EQ(query("SELECT \"id\" FROM \"DrawPaths\"").size(), 3u);
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_EQ(idsOf(stored()), (QStringList{"a", "b"}));
}

}  // namespace
