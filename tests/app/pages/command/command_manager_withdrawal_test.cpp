/*
 * Checks that the manager can take back the creation of a card content, and only when that
 * creation is exactly the newest group on the undo stack. Logged commands carry the card and
 * content ids the manager compares, and a logged node command carries the node id. Each test
 * records groups through the manager, puts a redo group beside them and then asks for the
 * withdrawal. The journal, the stack lengths and the revision show whether the group was undone
 * and cleaned up or left alone. A last test covers the log line written for page edits.
 */
#include "pages/command/card_content_creation.h"
#include "pages/command/command_add_mind_node.h"
#include "pages/command/command_manager.h"
#include "pages/command/i_command_cleanup.h"
#include "pages/command/i_undoable.h"
#include "support/captured_messages.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// A command that logs its steps; it can name a created content, count as
// a page edit and refuse its undo.
class LoggedCommand : public CommandBase, public IUndoable, public ICommandCleanup, public CardContentCreation {
 public:
  // With the default empty ids a command names no creation, as "stroke" and "older" do below.
  LoggedCommand(QStringList& journal, QString name, QString cardId = {}, QString contentId = {})
      : _journal(journal), _name(std::move(name)), _cardId(std::move(cardId)), _contentId(std::move(contentId)) {}

  QCoro::Task<bool> excuteAsync() override {
    _journal << "run:" + _name;
    co_return true;
  }
  QCoro::Task<bool> undoAsync() override {
    _journal << "undo:" + _name;
    co_return undoes;
  }
  QCoro::Task<void> cleanupAsync() override {
    _journal << "cleanup:" + _name;
    co_return;
  }
  QString createdCardId() const override { return _cardId; }
  QString createdContentId() const override { return _contentId; }
  bool isPageEdit() const override { return pageEdit; }

  // Public so that a test can change them after construction; undoes is read when the undo runs,
  // pageEdit whenever the manager asks.
  bool undoes = true;
  bool pageEdit = false;

 private:
  QStringList& _journal;
  QString _name;
  QString _cardId;
  QString _contentId;
};

// Stands in for the node a text input added; its run and undo always pass.
class LoggedAddMindNode : public CommandAddMindNode {
 public:
  // The base gets an empty position and a null pointer, which is enough because run and undo are
  // both overridden here. What counts is the node id, which the withdrawal compares with the one
  // it is given.
  LoggedAddMindNode(QStringList& journal, const QString& nodeId)
      : CommandAddMindNode(std::make_shared<MindNode>(), QPointF(), nullptr), _journal(journal) {
    newNode->record.id = nodeId;
  }
  QCoro::Task<bool> excuteAsync() override {
    _journal << "run:node";
    co_return true;
  }
  QCoro::Task<bool> undoAsync() override {
    _journal << "undo:node";
    co_return true;
  }

 private:
  QStringList& _journal;
};

class CommandManagerWithdrawalTest : public ::testing::Test {
 public:
  std::shared_ptr<LoggedCommand> extract(QString cardId = "card", QString contentId = "content") {
    return std::make_shared<LoggedCommand>(journal, "extract", std::move(cardId), std::move(contentId));
  }
  // An ASSERT in a helper leaves only the helper, so a test goes on after a failure here. The
  // journal is cleared so that later checks see just the steps of the withdrawal.
  void record(CommandGroup group) {
    ASSERT_TRUE(run(manager->excuteAllActionAsync(std::move(group))));
    journal.clear();
  }

  QStringList journal;
  std::shared_ptr<CommandManager> manager = std::make_shared<CommandManager>();
};

// An append is withdrawn only if it is alone in its group and both ids match. A text input card
// needs its node in the same group under the right id, so the plain card that suits an append is
// refused there.
TEST_F(CommandManagerWithdrawalTest, OnlyTheExactNewestCreationIsWithdrawn) {
  struct Case {
    const char* name;
    // Builds the group from the fixture, because the commands need its journal, which the table
    // cannot reach by itself.
    std::function<CommandGroup(CommandManagerWithdrawalTest&)> newest;
    bool appendCancel;
    bool withdrawn;
  };
  const Case cases[] = {
      {"append", [](auto& t) { return CommandGroup{t.extract()}; }, true, true},
      {"append of another content", [](auto& t) { return CommandGroup{t.extract("card", "other")}; }, true, false},
      {"append then another command",
       [](auto& t) {
         return CommandGroup{t.extract(), std::make_shared<LoggedCommand>(t.journal, "stroke")};
       },
       true, false},
      {"card with its node",
       [](auto& t) {
         return CommandGroup{t.extract(), std::make_shared<LoggedAddMindNode>(t.journal, "node")};
       },
       false, true},
      {"card with another node",
       [](auto& t) {
         return CommandGroup{t.extract(), std::make_shared<LoggedAddMindNode>(t.journal, "other")};
       },
       false, false},
      {"card without a node", [](auto& t) { return CommandGroup{t.extract()}; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager = std::make_shared<CommandManager>();
    // Recording "older" drops this redo group again, and the next one goes the same way when the
    // newest group is recorded.
    manager->redoList.push({std::make_shared<LoggedCommand>(journal, "redo")});
    record({std::make_shared<LoggedCommand>(journal, "older")});
    manager->redoList.push({std::make_shared<LoggedCommand>(journal, "redo")});
    record(c.newest(*this));
    // Left by a redo that brought the newest group back.
    manager->redoList.push({std::make_shared<LoggedCommand>(journal, "later")});
    // Read just before the call, so the check measures only what the withdrawal adds.
    const qint64 revision = manager->undoRedoRevision.value();
    const bool withdrawn = c.appendCancel
                               ? run(manager->cancelLatestCardContentAppendAsync("card", "content"))
                               : run(manager->cancelLatestMindMapTextInputCardCreationAsync("card", "content", "node"));
    EXPECT_EQ(withdrawn, c.withdrawn);
    // Before the call there are two undo groups, "older" and the newest, and one redo group,
    // "later". A withdrawal leaves 1 and 0 and cleans up "later"; a refusal leaves 2 and 1 with
    // nothing undone or cleaned up.
    EXPECT_EQ(manager->undoListLength(), withdrawn ? 1 : 2);
    EXPECT_EQ(manager->redoListLength(), withdrawn ? 0 : 1);
    EXPECT_EQ(journal.contains("cleanup:later"), withdrawn);
    EXPECT_EQ(manager->undoRedoRevision.value(), revision + (withdrawn ? 1 : 0));
    // Counted instead of looked up, so that a second cleanup of the same command would show.
    EXPECT_EQ(journal.filter("cleanup:extract").size(), withdrawn ? 1 : 0);
    EXPECT_EQ(journal.contains("undo:extract"), withdrawn);
    journal.clear();
  }
}

TEST_F(CommandManagerWithdrawalTest, AFailedWithdrawalDropsTheWholeHistory) {
  record({std::make_shared<LoggedCommand>(journal, "older")});
  const auto creation = extract();
  // The test keeps its own pointer because undoes has to be switched off before the group is
  // recorded.
  creation->undoes = false;
  record({creation});
  manager->redoList.push({std::make_shared<LoggedCommand>(journal, "later")});
  EXPECT_FALSE(run(manager->cancelLatestCardContentAppendAsync("card", "content")));
  EXPECT_EQ(manager->undoListLength(), 0);
  EXPECT_EQ(manager->redoListLength(), 0);
  // The refused undo comes first, then the cleanup of the group itself, of the rest of the undo
  // stack and of the redo stack.
  EXPECT_EQ(journal, QStringList({"undo:extract", "cleanup:extract", "cleanup:older", "cleanup:later"}));
  EXPECT_FALSE(manager->isUndoingOrRedoing());
}

TEST_F(CommandManagerWithdrawalTest, AGroupWithAPageEditIsLoggedWhenItIsPushed) {
  tk::test::CapturedMessages messages;
  record({std::make_shared<LoggedCommand>(journal, "plain")});
  // An ordinary group must not write the page line, so the single match at the end belongs to the
  // second group.
  EXPECT_FALSE(messages.contains("页面命令进入撤回栈"));
  const auto page = std::make_shared<LoggedCommand>(journal, "page");
  page->pageEdit = true;
  record({page});
  EXPECT_TRUE(messages.contains("[CommandUndo] time="));
  // The count of 2 already includes the page group, so the line is written after the push.
  EXPECT_TRUE(messages.contains("LoggedCommand undoCount=2 redoCount=0 busy=false"));
  EXPECT_EQ(messages.lines.filter("页面命令进入撤回栈 commands=").size(), 1);
}

}  // namespace
