/*
 * Checks how pointer samples are given ids: a press starts a new id, its moves and its release or
 * cancel repeat it, and a move with no press gets 0. The samples share one Qt id, so only phase
 * and kind can tell them apart.
 */
#include "pages/study/state_machine/page_pointer_ids.h"

#include <gtest/gtest.h>

namespace {

DrawingPointerEvent sample(DrawingPointerEvent::Phase phase, int qtId = 0, PointerKind kind = PointerKind::mouse) {
  return {kind, phase, 7, qtId, {}, {}, 1, 0, 1, Qt::NoButton, std::chrono::microseconds(0)};
}

TEST(PagePointerIdsTest, EveryPressGetsAFreshIdThatItsMovesAndReleaseCarry) {
  using Phase = DrawingPointerEvent::Phase;
  PagePointerIds ids;
  const int first = ids.assign(sample(Phase::down)).pointerId;
  EXPECT_NE(first, 0);
  EXPECT_EQ(ids.assign(sample(Phase::move)).pointerId, first);
  EXPECT_EQ(ids.assign(sample(Phase::up)).pointerId, first);
  EXPECT_EQ(ids.assign(sample(Phase::move)).pointerId, 0) << "hovering after the release";

  const int second = ids.assign(sample(Phase::down)).pointerId;
  EXPECT_NE(second, first) << "Qt gives the mouse the same id on every press";
  // The mouse is still down here, so both presses are open at once.
  const int finger = ids.assign(sample(Phase::down, 0, PointerKind::touch)).pointerId;
  EXPECT_NE(finger, second) << "a finger with the same Qt id is another pointer";
  EXPECT_EQ(ids.assign(sample(Phase::cancel, 0, PointerKind::touch)).pointerId, finger);
}

}  // namespace
