/*
 * Drives a CommandManager through groups of scripted commands and checks what each operation
 * leaves behind: the order of runs, undos and cleanups, the lengths of both history stacks and the
 * revision counter. The commands write into one journal owned by the fixture, so a test compares a
 * single list of strings with the order it expects. Stacks are filled directly or through the
 * manager, then an operation runs and the journal, stacks and captured log text are read. The
 * later tests cover work beside the history: queued groups, background saves, selection saves and
 * document refreshes.
 */
#include "support/fake_document_controller.h"
#include "pages/command/command_manager.h"
#include "pages/command/i_command_cleanup.h"
#include "pages/command/i_undoable.h"
#include "registered_fake.h"
#include "support/captured_messages.h"
#include "support/gate.h"
#include "support/run_task.h"
#include "toolkit/async/detach.h"

#include <QCoreApplication>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tk::test::run;

// The outcome of a scripted step: true, false or an exception. Keeping the last two apart lets the
// tables check that the manager treats a refusal and a throw alike.
enum class Step { succeeds, fails, raises };

// A command that writes what happens to it into the journal; its run and
// undo succeed, fail or raise as scripted, each after a turn of the loop.
class ScriptedCommand : public CommandBase, public IUndoable, public ICommandCleanup {
 public:
  ScriptedCommand(QStringList& journal, QString name, Step run = Step::succeeds, Step undo = Step::succeeds)
      : _journal(journal), _name(std::move(name)), _run(run), _undo(undo) {}

  // Both steps share _stepAsync, so a line is a prefix plus the name: command "a" logs "run:a" and
  // "end run:a", its undo "undo:a" and "end undo:a".
  QCoro::Task<bool> excuteAsync() override { return _stepAsync(QStringLiteral("run:"), _run); }
  QCoro::Task<bool> undoAsync() override { return _stepAsync(QStringLiteral("undo:"), _undo); }
  QCoro::Task<void> cleanupAsync() override {
    _journal << QStringLiteral("cleanup:") + _name;
    co_return;
  }

 private:
  QCoro::Task<bool> _stepAsync(QString kind, Step step) {
    _journal << kind + _name;
    // Even a zero wait suspends the coroutine and goes back to the event loop. Without it a step
    // would finish in one go, and its two journal lines could never show another command slipping
    // in between.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Written before the outcome is applied, so a failing or raising step leaves its "end" line
    // too.
    _journal << QStringLiteral("end ") + kind + _name;
    if (step == Step::raises) throw std::runtime_error("scripted failure");
    co_return step == Step::succeeds;
  }

  // Held by reference: the list has to outlive the command, including one still sitting on a
  // history stack.
  QStringList& _journal;
  QString _name;
  Step _run;
  Step _undo;
};

// A step that cannot be undone, as a layer merge.
class IrreversibleCommand : public CommandBase {
 public:
  // Implements neither IUndoable nor ICommandCleanup, so a group holding it cannot be undone and
  // adds no cleanup line for it.
  explicit IrreversibleCommand(QStringList& journal) : _journal(journal) {}
  QCoro::Task<bool> excuteAsync() override {
    _journal << QStringLiteral("run:merge");
    co_return true;
  }

 private:
  QStringList& _journal;
};

// Sets the flag only when the task completes normally; if it throws, done stays false. The task is
// taken by value so that the coroutine owns it, while done must outlive the coroutine.
QCoro::Task<void> markWhenDone(QCoro::Task<void> task, bool& done) {
  co_await task;
  done = true;
}

class CommandManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<CommandBase> command(QString name, Step runs = Step::succeeds, Step undoes = Step::succeeds) {
    return std::make_shared<ScriptedCommand>(journal, std::move(name), runs, undoes);
  }

  // Undo stack [a], redo stack [b].
  void arrangeHistory() {
    // Pushed straight onto the stacks, past the manager's operations: nothing runs, nothing is
    // journalled and the revision does not move.
    manager->undoList.push({command("a")});
    manager->redoList.push({command("b")});
  }

  // Only the lines that start a step or clean up.
  QStringList steps() const {
    // Filters a copy, because the ordering test still needs the "end" lines in the journal itself.
    QStringList starts = journal;
    starts.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("end ")); });
    return starts;
  }

  // Declared before the manager and therefore destroyed after it, since commands left on the
  // manager's stacks refer to this list.
  QStringList journal;
  std::shared_ptr<CommandManager> manager = std::make_shared<CommandManager>();
  tk::test::CapturedMessages messages;
};

// One table row. The commands are named by index, "0", "1" and so on, and both counts start from
// the single group that arrangeHistory puts on each stack.
struct RunCase {
  const char* name;
  std::vector<Step> commands;
  bool irreversible;
  bool result;
  QStringList steps;
  qsizetype undoCount;
  qsizetype redoCount;
};

TEST_F(CommandManagerTest, AGroupRunsCompletelyOrIsRolledBackAndCleanedUp) {
  // Two successes turn counts 1 and 1 into 2 and 0, and dropping b logs its cleanup. When command
  // 1 of three fails, command 2 is never run and only 0 is undone, yet the three are cleaned up
  // and both counts stay 1. The merge succeeds but cannot be undone, so the steps before it are
  // out of reach as well: b and then a are cleaned up and both counts become 0.
  const RunCase cases[] = {
      {"empty group", {}, false, false, {}, 1, 1},
      {"all succeed", {Step::succeeds, Step::succeeds}, false, true, {"run:0", "run:1", "cleanup:b"}, 2, 0},
      {"second of three fails",
       {Step::succeeds, Step::fails, Step::succeeds},
       false,
       false,
       {"run:0", "run:1", "undo:0", "cleanup:0", "cleanup:1", "cleanup:2"},
       1,
       1},
      {"second of three raises",
       {Step::succeeds, Step::raises, Step::succeeds},
       false,
       false,
       {"run:0", "run:1", "undo:0", "cleanup:0", "cleanup:1", "cleanup:2"},
       1,
       1},
      {"irreversible step", {}, true, true, {"run:merge", "cleanup:b", "cleanup:a"}, 0, 0},
  };
  for (const RunCase& runCase : cases) {
    SCOPED_TRACE(runCase.name);
    // A new manager resets stacks and revision for each case, but the journal belongs to the
    // fixture and has to be cleared separately.
    manager = std::make_shared<CommandManager>();
    arrangeHistory();
    journal.clear();
    CommandGroup group;
    for (std::size_t index = 0; index < runCase.commands.size(); ++index) {
      group.push_back(command(QString::number(index), runCase.commands[index]));
    }
    if (runCase.irreversible) group.push_back(std::make_shared<IrreversibleCommand>(journal));
    EXPECT_EQ(run(manager->excuteAllActionAsync(group)), runCase.result);
    EXPECT_EQ(steps(), runCase.steps);
    EXPECT_EQ(manager->undoListLength(), runCase.undoCount);
    EXPECT_EQ(manager->redoListLength(), runCase.redoCount);
  }
}

// The half-applied edit stays in the store, outside any step of the
// history: the history it would no longer match goes with the group.
TEST_F(CommandManagerTest, AGroupWhoseRollbackFailsDropsTheWholeHistory) {
  // Command 2 fails, so 1 and 0 are undone in reverse. The undo of 1 goes wrong and 0 is still
  // undone after it. Then the group is cleaned up in its own order, including 3, which never ran,
  // followed by a from the undo stack and b from the redo stack.
  for (const Step rollback : {Step::fails, Step::raises}) {
    SCOPED_TRACE(rollback == Step::fails ? "rollback fails" : "rollback raises");
    manager = std::make_shared<CommandManager>();
    arrangeHistory();
    journal.clear();
    const CommandGroup group{command("0"), command("1", Step::succeeds, rollback), command("2", Step::fails),
                             command("3")};
    EXPECT_FALSE(run(manager->excuteAllActionAsync(group)));
    EXPECT_EQ(steps(), (QStringList{"run:0", "run:1", "run:2", "undo:1", "undo:0", "cleanup:0", "cleanup:1",
                                    "cleanup:2", "cleanup:3", "cleanup:a", "cleanup:b"}));
    EXPECT_EQ(manager->undoListLength(), 0);
    EXPECT_EQ(manager->redoListLength(), 0);
    // This loss of history does not move the revision, whereas clearHistoryAsync raises it even
    // for empty stacks.
    EXPECT_EQ(manager->undoRedoRevision.value(), 0);
  }
}

// secondUndo is the outcome for command "2", the last of the group and so the first to be undone.
struct UndoCase {
  const char* name;
  Step secondUndo;
  bool result;
  QStringList steps;
  qsizetype undoCount;
  qsizetype redoCount;
  qint64 revision;
};

TEST_F(CommandManagerTest, AFailedUndoDropsTheWholeHistory) {
  // A successful undo moves the group across: the undo stack goes from 2 groups to 1, the redo
  // stack from 1 to 2, and the revision to 1. If the undo of 2 goes wrong, 1 is still undone, then
  // the group, a and b are cleaned up and the revision stays 0.
  const UndoCase cases[] = {
      {"undone", Step::succeeds, true, {"undo:2", "undo:1"}, 1, 2, 1},
      {"one undo fails",
       Step::fails,
       false,
       {"undo:2", "undo:1", "cleanup:1", "cleanup:2", "cleanup:a", "cleanup:b"},
       0,
       0,
       0},
      {"one undo raises",
       Step::raises,
       false,
       {"undo:2", "undo:1", "cleanup:1", "cleanup:2", "cleanup:a", "cleanup:b"},
       0,
       0,
       0},
  };
  for (const UndoCase& undoCase : cases) {
    SCOPED_TRACE(undoCase.name);
    manager = std::make_shared<CommandManager>();
    arrangeHistory();
    manager->undoList.push({command("1"), command("2", Step::succeeds, undoCase.secondUndo)});
    journal.clear();
    EXPECT_EQ(run(manager->commandUndoAsync()), undoCase.result);
    EXPECT_EQ(steps(), undoCase.steps);
    EXPECT_EQ(manager->undoListLength(), undoCase.undoCount);
    EXPECT_EQ(manager->redoListLength(), undoCase.redoCount);
    EXPECT_EQ(manager->undoRedoRevision.value(), undoCase.revision);
    // The busy flag has to drop on the failing and raising paths too, not just after a success.
    EXPECT_FALSE(manager->isUndoingOrRedoing());
  }
  // The captured messages span the whole table. The failed batch counts 1 of 2 because command 1
  // is undone although 2 was not.
  EXPECT_TRUE(messages.contains("[CommandUndo] start commandCount=2 commands="));
  EXPECT_TRUE(messages.contains("[CommandUndo] batch failed successCount=1 totalCount=2"));
}

TEST_F(CommandManagerTest, UndoOfAnEmptyStackIsSkippedAndAClearAlwaysRaisesTheRevision) {
  EXPECT_FALSE(run(manager->commandUndoAsync()));
  EXPECT_FALSE(run(manager->commandRedoAsync()));
  EXPECT_EQ(manager->undoRedoRevision.value(), 0);
  EXPECT_TRUE(messages.contains("[CommandUndo] skipped: undo stack is empty redoCount=0"));
  run(manager->clearHistoryAsync());
  // Nothing was on either stack, yet the clear still counts as a change.
  EXPECT_EQ(manager->undoRedoRevision.value(), 1);
  arrangeHistory();
  journal.clear();
  run(manager->clearHistoryAsync());
  // A clear empties the redo stack first, the opposite of the order after a failed undo.
  EXPECT_EQ(steps(), (QStringList{"cleanup:b", "cleanup:a"}));
  EXPECT_EQ(manager->undoRedoRevision.value(), 2);
  // The logged counts are those from before the stacks were emptied.
  EXPECT_TRUE(messages.contains("清空历史 undoCount=1 redoCount=1 isUndoingOrRedoing=false"));
}

TEST_F(CommandManagerTest, RedoRunsTheGroupAgainAndANewEditEmptiesTheRedoStack) {
  ASSERT_TRUE(run(manager->excuteAllActionAsync({command("x")})));
  ASSERT_TRUE(run(manager->excuteAllActionAsync({command("y")})));
  // The undos move y first and x second, so x lies on top of the redo stack and is the one redone,
  // leaving y.
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  journal.clear();
  ASSERT_TRUE(run(manager->commandRedoAsync()));
  EXPECT_EQ(steps(), QStringList{"run:x"});
  EXPECT_EQ(manager->undoListLength(), 1);
  EXPECT_EQ(manager->redoListLength(), 1);
  // Two undos and one redo make 3; the two new edits add nothing.
  EXPECT_EQ(manager->undoRedoRevision.value(), 3);
  ASSERT_TRUE(run(manager->excuteAllActionAsync({command("z")})));
  // Once z has run, y can no longer be redone and is cleaned up.
  EXPECT_EQ(steps(), (QStringList{"run:x", "run:z", "cleanup:y"}));
  EXPECT_EQ(manager->undoListLength(), 2);
  EXPECT_EQ(manager->redoListLength(), 0);
}

TEST_F(CommandManagerTest, AFailedRedoDropsTheRedoStack) {
  manager->redoList.push({command("older")});
  manager->redoList.push({command("newer", Step::fails)});
  EXPECT_FALSE(run(manager->commandRedoAsync()));
  // The failed group is cleaned up first, then the one below it, which is dropped without being
  // run.
  EXPECT_EQ(steps(), (QStringList{"run:newer", "cleanup:newer", "cleanup:older"}));
  EXPECT_EQ(manager->redoListLength(), 0);
  EXPECT_EQ(manager->undoRedoRevision.value(), 0);
}

TEST_F(CommandManagerTest, ChainOperationsRunOneAtATimeInCallOrder) {
  std::vector<QCoro::Task<bool>> calls;
  QStringList expected;
  for (int index = 0; index < 50; ++index) {
    const QString name = QString::number(index);
    // QCoro tasks start when they are called, so 100 operations are under way before the first is
    // awaited. An undo issued here must find the group of the run just before it, which works only
    // if the manager queues them.
    calls.push_back(manager->excuteAllActionAsync({command(name)}));
    calls.push_back(manager->commandUndoAsync());
    expected << "run:" + name << "end run:" + name << "undo:" + name << "end undo:" + name;
  }
  for (auto& call : calls) EXPECT_TRUE(run(std::move(call)));
  // Each new run drops the group undone before it and logs a cleanup; those lines are removed so
  // that only runs and undos are compared, "end" lines included.
  QStringList order = journal;
  order.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("cleanup:")); });
  EXPECT_EQ(order, expected);
  EXPECT_EQ(manager->undoListLength(), 0);
  // Only the last group, 49, remains redoable, as each earlier one was dropped by the run that
  // followed it.
  EXPECT_EQ(manager->redoListLength(), 1);
}

// Queues another group on the manager when it runs, without waiting for it.
class QueueingCommand : public CommandBase, public IUndoable {
 public:
  // A weak pointer, since the manager keeps this command on its undo stack and a shared one would
  // keep the manager alive in a cycle.
  QueueingCommand(std::weak_ptr<CommandManager> manager, std::shared_ptr<CommandBase> next)
      : _manager(std::move(manager)), _next(std::move(next)) {}
  QCoro::Task<bool> excuteAsync() override {
    // Detached, not awaited: operations run one at a time, so waiting here for a group queued
    // behind this one would never end.
    if (auto manager = _manager.lock()) tk::detach(manager->excuteAllActionAsync({_next}));
    co_return true;
  }
  QCoro::Task<bool> undoAsync() override { co_return true; }

 private:
  std::weak_ptr<CommandManager> _manager;
  std::shared_ptr<CommandBase> _next;
};

TEST_F(CommandManagerTest, WaitingForPendingCommandsCoversQueuedWorkAndBackgroundSaves) {
  tk::test::Gate saveGate;
  bool saved = false;
  manager->runPendingSaveAsync([&]() -> QCoro::Task<void> {
    co_await saveGate.passed();
    saved = true;
  });
  // A raising background save is logged and must not stop the wait below from finishing.
  manager->runPendingSaveAsync([]() -> QCoro::Task<void> { throw std::runtime_error("picture preparation failed"); });
  tk::detach(manager->excuteAllActionAsync({std::make_shared<QueueingCommand>(manager, command("queued"))}));
  bool quiet = false;
  auto wait = markWhenDone(manager->waitForPendingCommandsAsync(), quiet);
  // Lets everything that is ready run. The wait must still be open afterwards, because the first
  // save is held at the gate.
  QCoreApplication::processEvents();
  EXPECT_FALSE(quiet);
  saveGate.open();
  run(std::move(wait));
  EXPECT_TRUE(saved);
  // This group was queued only while another was running, so the wait has to pick up work added
  // after it began.
  EXPECT_TRUE(steps().contains("run:queued"));
  EXPECT_TRUE(messages.contains("摘录准备或保存失败: picture preparation failed"));
}

TEST_F(CommandManagerTest, SelectionSavesShareTheRunningSaveAndKeepFailedSaversForRetry) {
  // Only the addresses matter: they are the keys that tell two selections apart, so both being 0
  // is no clash.
  const int lasso = 0;
  const int canvas = 0;
  tk::test::Gate gate;
  int firstRuns = 0;
  bool secondRan = false;
  auto first = manager->saveSelectionAsync(&lasso, [&]() -> QCoro::Task<bool> {
    ++firstRuns;
    co_await gate.passed();
    co_return true;
  });
  // The first save for this key is still held at the gate, so this call joins it: its own saver is
  // not run, and it gets the first one's true instead of false.
  auto second = manager->saveSelectionAsync(&lasso, [&]() -> QCoro::Task<bool> {
    secondRan = true;
    co_return false;
  });
  gate.open();
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_TRUE(run(std::move(second)));
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(firstRuns, 1);
  EXPECT_TRUE(run(manager->flushSelectionsAsync()));

  bool failing = true;
  // The raising saver is kept under its key. The first flush runs it again and fails, the next
  // succeeds once failing is cleared, and the last returns true again. As the saver reads failing
  // by reference, the variable must live through those flushes.
  EXPECT_FALSE(run(manager->saveSelectionAsync(&canvas, [&]() -> QCoro::Task<bool> {
    if (failing) throw std::runtime_error("disk full");
    co_return true;
  })));
  EXPECT_TRUE(messages.contains("保存选区失败，已保留最终快照供重试：disk full"));
  EXPECT_FALSE(run(manager->flushSelectionsAsync()));
  failing = false;
  EXPECT_TRUE(run(manager->flushSelectionsAsync()));
  EXPECT_TRUE(run(manager->flushSelectionsAsync()));
}

TEST_F(CommandManagerTest, SuccessfulRunsAndUndosRefreshTheOpenedDocuments) {
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  documents->opened = {StudyDocument{.studysetId = "set",
                                     .filePathName = "a.pdf",
                                     .aliasName = {},
                                     .type = {},
                                     .creationTime = {},
                                     .position = {},
                                     .kuotuLeft = 0,
                                     .kuotuRight = 0},
                       StudyDocument{.studysetId = "set",
                                     .filePathName = "b.pdf",
                                     .aliasName = {},
                                     .type = {},
                                     .creationTime = {},
                                     .position = {},
                                     .kuotuLeft = 0,
                                     .kuotuRight = 0}};
  EXPECT_FALSE(run(manager->excuteAllActionAsync({command("x", Step::fails)})));
  EXPECT_TRUE(documents->refreshed.isEmpty());
  EXPECT_TRUE(run(manager->excuteAllActionAsync({command("x")})));
  EXPECT_TRUE(run(manager->commandUndoAsync()));
  // The run and the undo each refresh both documents in opened order, 2 times 2 entries; the
  // failed run before them added none.
  EXPECT_EQ(documents->refreshed, (QStringList{"a.pdf", "b.pdf", "a.pdf", "b.pdf"}));
}

}  // namespace
