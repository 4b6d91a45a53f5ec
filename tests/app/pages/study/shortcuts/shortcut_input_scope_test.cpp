/*
 * Sends key and stylus input to a shortcut scope on a small page and compares the actions it runs
 * with an exact list. A recording double stands in the container under the controller's type and
 * collects each run as the action's name and its source. Bindings are written to the preferences
 * before the scope is created, and a test goes on only once they are loaded and the canvas has the
 * focus.
 */
#include "pages/study/shortcuts/shortcut_input_scope.h"

#include "middlewares/local_storage.h"
#include "support/attached_engine.h"
#include "support/eventually.h"
#include "support/recording_shortcut_actions.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"
#include "toolkit/ui/logical_keyboard_key.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// The id returns in the recorded source, as in "binding:twice". A modifiers value of 1 matches
// Ctrl in these tests.
ShortcutBinding binding(const QString& id, qint64 key, int modifiers, ShortcutTapCount count,
                        ShortcutGestureAction action) {
  ShortcutBinding made{id, {}, action};
  made.trigger.keyId = key;
  made.trigger.modifiers = modifiers;
  made.trigger.tapCount = count;
  return made;
}

ShortcutBinding penButton(const QString& id, ShortcutGestureAction action) {
  ShortcutBinding made{id, {}, action};
  // The value is a bit of the pointer event's buttons, so it matches the 2 in `1 | 2`.
  made.trigger.stylusButton = 2;
  return made;
}

class ShortcutInputScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::Container::instance().put<ShortcutGestureController>(actions);
    page.resize(400, 300);
    auto* column = new QVBoxLayout(&page);
    canvas = new QWidget;
    canvas->setFocusPolicy(Qt::StrongFocus);
    field = new QLineEdit;
    column->addWidget(canvas);
    column->addWidget(field);
  }
  void TearDown() override { tk::Container::instance().remove<ShortcutGestureController>(true); }

  ShortcutInputScope& start(QList<ShortcutBinding> bindings = {}) {
    // An empty list writes nothing, which leaves in place whatever the test has put in the store
    // itself.
    if (!bindings.isEmpty()) run(LocalStorage::saveShortcutBindingsAsync(bindings));
    scope = new ShortcutInputScope(&page);
    page.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    canvas->setFocus();
    EXPECT_TRUE(tk::test::eventually([&] { return scope->bindings().size() == bindings.size(); }, "the bindings"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == canvas; }, 2000));
    EXPECT_TRUE(scope->isAvailable());
    return *scope;
  }
  void ctrl(Qt::Key key) { QTest::keyClick(canvas, key, Qt::ControlModifier); }
  tk::PointerEventData stylus(tk::PointerEventData::Type type, int buttons) {
    tk::PointerEventData event;
    event.type = type;
    event.kind = tk::PointerEventData::DeviceKind::stylus;
    event.buttons = buttons;
    // A fixed pointer id makes down, move and up read as one stroke of the same pen.
    event.pointer = 7;
    return event;
  }

  tk::test::AttachedEngine engine;
  tk::test::ScopedPreferences preferences;
  std::shared_ptr<tk::test::RecordingShortcutActions> actions = std::make_shared<tk::test::RecordingShortcutActions>();
  QWidget page;
  QWidget* canvas = nullptr;
  QLineEdit* field = nullptr;
  ShortcutInputScope* scope = nullptr;
};

// A binding to none does not silence the fallback: Ctrl+Z still undoes. The recorded sources carry
// the key code and modifiers, 122 for z and 121 for y. Ctrl+Shift+Z matches neither and adds no
// entry.
TEST_F(ShortcutInputScopeTest, CtrlZAndCtrlYUndoAndRedoWithNothingStoredAndWhenBoundToNone) {
  namespace K = tk::LogicalKeyboardKey;
  start({binding("z", K::keyZ, 1, ShortcutTapCount::single, ShortcutGestureAction::none)});
  ctrl(Qt::Key_Z);
  ctrl(Qt::Key_Y);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(actions->runs, (QStringList{"undo binding:default:key:122:1", "redo binding:default:key:121:1"}));
  field->setFocus();
  // The key is still sent to the canvas, so it is the field's focus, not the receiver, that holds
  // the shortcut back.
  ctrl(Qt::Key_Z);
  QTest::keyClicks(field, "ab");
  EXPECT_EQ(actions->runs.size(), 2) << "a focused text field gets its keys";
  EXPECT_EQ(field->text(), "ab");
}

// Two quick presses run the double binding at once. A lone press has to wait until no second one
// can follow, so at 200 ms nothing has run, and after 280 ms the fallback for a single press does.
TEST_F(ShortcutInputScopeTest, ADoubleBindingRedoesOnTwoPressesAndUndoesOnOneAfter280Ms) {
  start({binding("twice", tk::LogicalKeyboardKey::keyZ, 1, ShortcutTapCount::double_, ShortcutGestureAction::redo)});
  ctrl(Qt::Key_Z);
  ctrl(Qt::Key_Z);
  EXPECT_EQ(actions->runs, QStringList{"redo binding:twice"});
  ctrl(Qt::Key_Z);
  QTest::qWait(200);
  EXPECT_EQ(actions->runs.size(), 1) << "still waiting for a second press";
  ASSERT_TRUE(QTest::qWaitFor([&] { return actions->runs.size() == 2; }, 1000));
  EXPECT_EQ(actions->runs.last(), "undo binding:default:key:122:1");
}

TEST_F(ShortcutInputScopeTest, KeyRepeatsOfABoundKeyAreConsumedWithoutRunningAgain) {
  start({binding("e", 'e', 0, ShortcutTapCount::single, ShortcutGestureAction::toggleEraser)});
  QTest::keyPress(canvas, Qt::Key_E);
  for (int n = 0; n < 3; ++n) {
    // The last argument marks the event as an auto-repeat. If repeats ran the action, the list
    // would hold four entries instead of one.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"), true);
    QApplication::sendEvent(canvas, &repeat);
  }
  QTest::keyRelease(canvas, Qt::Key_E);
  EXPECT_EQ(actions->runs, QStringList{"toggleEraser binding:e"});
}

TEST_F(ShortcutInputScopeTest, ABarrelButtonPressedWhileThePenIsDownRunsAfterTheLift) {
  start({penButton("pen", ShortcutGestureAction::toggleLasso)});
  using Type = tk::PointerEventData::Type;
  ShortcutInputScope::handleCanvasPointer(stylus(Type::down, 1));
  // The button bit appears in a move, while the tip bit is still set. The action is held until the
  // up event, so the tool does not change in the middle of a stroke.
  ShortcutInputScope::handleCanvasPointer(stylus(Type::move, 1 | 2));
  QTest::qWait(30);
  EXPECT_TRUE(actions->runs.isEmpty()) << "the pen is still down";
  ShortcutInputScope::handleCanvasPointer(stylus(Type::up, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !actions->runs.isEmpty(); }, 1000));
  EXPECT_EQ(actions->runs, QStringList{"toggleLasso binding:pen"});
  ShortcutInputScope::handleCanvasPointer(stylus(Type::down, 1));
  ShortcutInputScope::handleCanvasPointer(stylus(Type::move, 1 | 2));
  ShortcutInputScope::handleCanvasPointer(stylus(Type::cancel, 0));
  QTest::qWait(30);
  EXPECT_EQ(actions->runs.size(), 1) << "a cancel drops the waiting action";
}

TEST_F(ShortcutInputScopeTest, AnUnreadableListLeavesTheFallbacksAndAnOpenTextEditorStopsShortcuts) {
  // The stored text is a JSON object where a list is expected. Loading ends with no bindings, and
  // Ctrl+Z still reaches its fallback.
  run(tk::test::ScopedPreferences::store()->setString("shortcut_bindings", "{}"));
  start();
  ctrl(Qt::Key_Z);
  EXPECT_EQ(actions->runs.size(), 1);
  ShortcutInputScope::setTextEditorCount(1);
  ctrl(Qt::Key_Z);
  // The count is static and would outlast this test, so it has to go back to zero.
  ShortcutInputScope::setTextEditorCount(0);
  EXPECT_EQ(actions->runs.size(), 1);
}

}  // namespace
