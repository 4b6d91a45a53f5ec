/*
 * Tests the stylus search field where no native input is present, and how a field learns whether
 * the tab around it is active.
 */
#include "widgets/stylus/native_stylus_search_text_field.h"

#include "support/run_task.h"
#include "widgets/stylus/keyboard_transition_guard.h"
#include "widgets/stylus/native_stylus_input_activity.h"
#include "widgets/stylus/native_stylus_text_input_proxy.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(NativeStylusSearchTextField, WithoutANativeInputItIsAPlainFieldAndTheStaticCallsCompleteAtOnce) {
  QStringList changes;
  NativeStylusSearchTextField field;
  field.onChanged = [&](const QString& text) { changes << text; };
  QTest::keyClicks(&field, "ab");
  // Typing has already reported "a" and "ab"; setting the same text must not report a third
  // change.
  field.setText("ab");
  EXPECT_EQ(changes, (QStringList{"a", "ab"})) << "the same text again calls nothing";
  const auto clearing = NativeStylusSearchTextField::clearAllNativeFocusAsync();
  // The future is ready without an event loop turn, so callers waiting on it are not held up.
  EXPECT_TRUE(clearing.isReady());
  const auto deactivating = NativeStylusTextInputProxy::deactivateAllNativeInputsAsync();
  EXPECT_TRUE(deactivating.isReady());
  EXPECT_FALSE(KeyboardTransitionGuard::instance().isHiding()) << "no on-screen keyboard to wait for";
}

TEST(NativeStylusInputActivity, AFieldInAnInactiveTabReadsInactiveAndFollowsTheSwitch) {
  NativeStylusInputActivity tab(false);
  // Adding it to the tab's layout makes it the tab's child, so the tab deletes it.
  auto* field = new NativeStylusSearchTextField;
  (new QVBoxLayout(&tab))->addWidget(field);
  tab.show();
  EXPECT_FALSE(field->isActive());
  tab.setActive(true);
  EXPECT_TRUE(field->isActive());
  NativeStylusSearchTextField alone;
  // With no activity widget above it, a field counts as active.
  EXPECT_TRUE(NativeStylusInputActivity::maybeActiveOf(alone));
}

}  // namespace
