/*
 * Runs the tape commands directly, without a manager, against a fake controller whose adds and
 * deletes can be made to fail. The tests read back the tape ids in stored order, which shows both
 * what survived and what was removed and added again, since a tape added again moves to the end.
 * The main rule checked is that a replacement or undo that cannot finish puts back what it had
 * already taken away.
 */
#include "fake_tape_controller.h"
#include "pages/command/command_add_tape.h"
#include "pages/command/command_replace_tape.h"
#include "pages/command/command_update_tape.h"
#include "registered_fake.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

Tape commandTape(QString id, double width = 2) {
  return Tape{.id = std::move(id),
              .studySetId = "set",
              .filePathName = "doc",
              .layerId = "layer",
              .pageNumber = 1,
              .style = {},
              .color = 0xff000000,
              .width = width,
              .isVisual = true};
}

// Document "doc" starts with "a" and "b". The fake is a member, so it exists and is registered
// before the constructor body fills it.
class TapeCommandsTest : public ::testing::Test {
 protected:
  TapeCommandsTest() { tapes->tapes["doc"] = {commandTape("a"), commandTape("b")}; }

  RegisteredFake<TapeController, FakeTapeController> tapes;
};

// One way for a replacement to go: how many adds the fake refuses, which ids it will not delete,
// and the result and stored ids expected afterwards.
struct ReplaceCase {
  const char* name;
  int refusedAdds;
  QSet<QString> undeletable;
  bool result;
  QStringList stored;
};

TEST_F(TapeCommandsTest, AReplacementThatCannotCompletePutsTheErasedTapesBack) {
  // In the second case the one refused add is used up by "piece", so adding "a" and "b" back
  // succeeds. In the third, "a" is removed and "b" is not, so "a" is added again behind "b".
  const ReplaceCase cases[] = {
      {"complete", 0, {}, true, {"piece"}},
      {"adding the pieces fails", 1, {}, false, {"a", "b"}},
      {"only some tapes are removed", 0, {"b"}, false, {"b", "a"}},
  };
  for (const ReplaceCase& replaceCase : cases) {
    SCOPED_TRACE(replaceCase.name);
    tapes->tapes["doc"] = {commandTape("a"), commandTape("b")};
    tapes->refusedAdds = replaceCase.refusedAdds;
    tapes->undeletable = replaceCase.undeletable;
    CommandReplaceTape replace("doc", {commandTape("a"), commandTape("b")}, {commandTape("piece")});
    EXPECT_EQ(run(replace.excuteAsync()), replaceCase.result);
    EXPECT_EQ(tapes->idsOf("doc"), replaceCase.stored);
    // removedTapes is filled only by a run that succeeded; a failed one leaves nothing to undo.
    EXPECT_EQ(replace.removedTapes.empty(), !replaceCase.result);
  }
}

TEST_F(TapeCommandsTest, AnUndoThatCannotBringTheErasedTapesBackKeepsThePieces) {
  CommandReplaceTape replace("doc", {commandTape("a")}, {commandTape("piece")});
  ASSERT_TRUE(run(replace.excuteAsync()));
  // Covers the first undo only. The failed undo leaves the command usable, so the second call goes
  // through and swaps "piece" for "a".
  tapes->refusedAdds = 1;
  EXPECT_FALSE(run(replace.undoAsync()));
  EXPECT_EQ(tapes->idsOf("doc"), (QStringList{"b", "piece"}));
  EXPECT_TRUE(run(replace.undoAsync()));
  EXPECT_EQ(tapes->idsOf("doc"), (QStringList{"b", "a"}));

  // With no pieces to add, the command is a plain erase, and its undo only has to add.
  CommandReplaceTape eraseOnly("doc", {commandTape("b")}, {});
  ASSERT_TRUE(run(eraseOnly.excuteAsync()));
  EXPECT_EQ(tapes->idsOf("doc"), QStringList{"a"});
  ASSERT_TRUE(run(eraseOnly.undoAsync()));
  EXPECT_EQ(tapes->idsOf("doc"), (QStringList{"a", "b"}));
}

TEST_F(TapeCommandsTest, AnUpdateRemembersTheStoredTapesOfEachRun) {
  // The command is given only the new tape. The width of 2 that the undo restores must come from
  // the store at the time of the run.
  CommandUpdateTape update({commandTape("a", 9)});
  ASSERT_TRUE(run(update.excuteAsync()));
  EXPECT_EQ(tapes->getTape("doc", "a")->width, 9);
  ASSERT_TRUE(run(update.undoAsync()));
  EXPECT_EQ(tapes->getTape("doc", "a")->width, 2);
  EXPECT_FALSE(run(CommandUpdateTape({commandTape("ghost")}).excuteAsync()));
}

TEST_F(TapeCommandsTest, UndoOfAnAddWhoseTapeWentElsewhereReAddsTheOthers) {
  CommandAddTape add({commandTape("c"), commandTape("d")});
  ASSERT_TRUE(run(add.excuteAsync()));
  // Takes "d" away behind the command's back. The undo removes "c", cannot remove "d", reports
  // failure and adds "c" again.
  tapes->tapes["doc"].pop_back();
  EXPECT_FALSE(run(add.undoAsync()));
  EXPECT_EQ(tapes->idsOf("doc"), (QStringList{"a", "b", "c"}));
}

}  // namespace
