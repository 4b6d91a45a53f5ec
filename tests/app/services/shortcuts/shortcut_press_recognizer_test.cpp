/*
 * Checks how key presses are told apart as single or double. Each press is given the bindings that
 * could match, and the callback appends the id of the one that comes due to a list. The waits run
 * the event loop, without which the recognizer's delay could not end.
 */
#include "services/shortcuts/shortcut_press_recognizer.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

ShortcutBinding binding(const char* id, ShortcutTapCount tapCount) {
  ShortcutBinding made;
  made.id = id;
  made.trigger.keyId = 122;
  made.trigger.modifiers = 1;
  made.trigger.tapCount = tapCount;
  return made;
}

class ShortcutPressRecognizerTest : public ::testing::Test {
 protected:
  // Declared before the recognizer, so it is destroyed after it and the callback cannot reach a
  // dead list.
  QStringList due;
  ShortcutPressRecognizer recognizer{[this](const ShortcutBinding& binding) { due << binding.id; }};
  ShortcutBinding single = binding("single", ShortcutTapCount::single);
  ShortcutBinding twice = binding("double", ShortcutTapCount::double_);
};

TEST_F(ShortcutPressRecognizerTest, WithoutADoubleBindingTheSinglePressIsDueAtOnce) {
  recognizer.press(single.trigger, std::nullopt, single);
  EXPECT_EQ(due, QStringList{"single"});
}

TEST_F(ShortcutPressRecognizerTest, AFirstPressWaits280MsForTheSecond) {
  recognizer.press(single.trigger, twice, single);
  // Well inside the 280 ms, so the single press must still be held back.
  QTest::qWait(150);
  EXPECT_TRUE(due.isEmpty());
  recognizer.press(twice.trigger, twice, single);
  EXPECT_EQ(due, QStringList{"double"}) << "the second press, whatever its tap count";
  QTest::qWait(350);
  EXPECT_EQ(due, QStringList{"double"}) << "and no single press after it";
  recognizer.press(single.trigger, twice, single);
  // The condition reads as contains("single"), because the negation binds tighter than the
  // comparison.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !due.contains("single") == false; }, 1000));
  EXPECT_EQ(due, (QStringList{"double", "single"}));
}

TEST_F(ShortcutPressRecognizerTest, AResetForgetsTheWaitingPress) {
  recognizer.press(single.trigger, twice, single);
  recognizer.reset();
  QTest::qWait(350);
  EXPECT_TRUE(due.isEmpty());
  recognizer.press(single.trigger, twice, single);
  recognizer.press(single.trigger, twice, single);
  EXPECT_EQ(due, QStringList{"double"}) << "a reset starts counting anew";
}

}  // namespace
