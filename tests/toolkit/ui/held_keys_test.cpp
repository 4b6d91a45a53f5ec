/*
 * Tests how tk::HeldKeys tells which keys are down when a key press arrives, combining the presses
 * and releases it has seen with the modifiers that the event carries.
 */
#include "toolkit/ui/held_keys.h"

#include "toolkit/ui/logical_keyboard_key.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace {

namespace K = tk::LogicalKeyboardKey;

void activate(QWidget& window) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Return is pressed in one window; what follows decides whether it still
// counts as held when A is pressed next.
TEST(HeldKeysTest, AKeyIsHeldUntilItsReleaseOrUntilTheKeyboardMovesToAnotherWindow) {
  struct Case {
    const char* name;
    bool releaseSeen;
    bool keyboardMoves;
    Qt::KeyboardModifiers nextModifiers;
    QSet<qint64> heldAtNextKey;
  };
  // The new key itself belongs to the expected set. In the last row Control was never pressed in a
  // window, so the event's modifiers alone add it, as the left key.
  const Case cases[] = {
      {"released where it was pressed", true, false, Qt::NoModifier, {K::keyA}},
      {"not released yet", false, false, Qt::NoModifier, {K::enter, K::keyA}},
      {"released in another window", false, true, Qt::NoModifier, {K::keyA}},
      {"the next key says Control is down", true, false, Qt::ControlModifier, {K::keyA, K::controlLeft}},
  };
  // Has to come before the first press, which would otherwise go unseen.
  tk::HeldKeys::ensureInstalled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget page;
    QWidget dialog;
    activate(page);
    QTest::keyPress(&page, Qt::Key_Return);
    if (c.releaseSeen) QTest::keyRelease(&page, Qt::Key_Return);
    if (c.keyboardMoves) activate(dialog);
    // This event is only handed to heldFor() and never sent to a window.
    const QKeyEvent next(QEvent::KeyPress, Qt::Key_A, c.nextModifiers);
    EXPECT_EQ(tk::HeldKeys::heldFor(next), c.heldAtNextKey);
  }
}

}  // namespace
