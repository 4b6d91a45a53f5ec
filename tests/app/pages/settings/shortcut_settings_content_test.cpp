/*
 * Drives the shortcut settings panel and its editor with real key events and clicks, then checks
 * both what the panel shows and what storage holds. Bindings are put into storage first, show()
 * builds a window and waits for the panel to load them, and openEditor() returns the dialog that
 * came up on top. Saves and deletes finish later, so the tests wait for the panel's bindings to
 * change before they read storage again.
 */
#include "pages/settings/shortcut_settings_content.h"

#include "middlewares/local_storage.h"
#include "pages/home/home_dialog.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_tile.h"
#include "pages/settings/shortcut_editor.h"
#include "base/app_navigator.h"
#include "support/attached_engine.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/ui/logical_keyboard_key.h"
#include "toolkit/ui/overlay_host.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using tk::test::eventually;
using tk::test::run;

// Key id 'a' with modifiers 1 is what recording Ctrl+A yields, so this binding and a freshly
// recorded Ctrl+A differ by tap count alone.
ShortcutBinding undoTwice() {
  ShortcutBinding binding{"undo-twice", {}, ShortcutGestureAction::undo};
  binding.trigger.keyId = 'a';
  binding.trigger.modifiers = 1;
  binding.trigger.tapCount = ShortcutTapCount::double_;
  return binding;
}

ShortcutBinding eraserOnE() {
  ShortcutBinding binding{"eraser", {}, ShortcutGestureAction::toggleEraser};
  binding.trigger.keyId = 'e';
  return binding;
}

// The panel on a route of a window with the overlay layer its editor
// opens on.
class ShortcutSettingsContentTest : public ::testing::Test {
 protected:
  // The navigator is a child of the window and the overlay host was built on it, so the global
  // pointer and the host go before the window does.
  void TearDown() override {
    AppNavigator::setRootNavigator(nullptr);
    overlays.reset();
    window.reset();
  }
  // Can be called again within one test: the old window is torn down first, in TearDown's order,
  // and panel then points at the new one. The reference returned is dead after the next call.
  ShortcutSettingsContent& show(bool dark = false) {
    AppNavigator::setRootNavigator(nullptr);
    overlays.reset();
    window = std::make_unique<QWidget>();
    AppTheme::apply(*window, dark);
    window->resize(760, 640);
    overlays = std::make_unique<tk::OverlayHost>(*window);
    auto* navigator = new tk::Navigator(
        {{"/settings", [this](const tk::RouteSettings&) -> QWidget* {
            // The navigator calls this when the route is pushed, which is how panel gets set;
            // show() must not read it before pushNamed.
            panel = new ShortcutSettingsContent([] {}, false, false);
            return panel;
          }, nullptr}},
        routes, window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    AppNavigator::setRootNavigator(navigator);
    (void)navigator->pushNamed("/settings");
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(eventually([&] { return !panel->isLoading(); }, "the load"));
    return *panel;
  }
  ShortcutEditor* openEditor(const std::optional<ShortcutBinding>& binding = std::nullopt) {
    // The edit is detached, not awaited, so the test can go on and press keys while the dialog is
    // open. The dialog is expected to be up once detach returns.
    tk::detach(panel->_edit(binding));
    auto* editor = dynamic_cast<ShortcutEditor*>(HomeDialog::top());
    EXPECT_NE(editor, nullptr);
    return editor;
  }
  template <typename T>
  T* child(QWidget* root, const QString& name) {
    // Hidden widgets of the same name are passed over, so a null result means none is on show and
    // a null check is a check of visibility.
    for (T* found : root->findChildren<T*>(name)) {
      if (found->isVisible()) return found;
    }
    return nullptr;
  }
  QStringList storedIds() {
    QStringList ids;
    for (const ShortcutBinding& binding : run(LocalStorage::getShortcutBindingsAsync())) ids << binding.id;
    return ids;
  }

  tk::test::AttachedEngine engine;
  tk::test::ScopedPreferences preferences;
  tk::Container routes;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<tk::OverlayHost> overlays;
  ShortcutSettingsContent* panel = nullptr;
};

TEST_F(ShortcutSettingsContentTest, NothingStoredShowsTheEmptyStateAndAnUnreadableListTheRetry) {
  show();
  EXPECT_TRUE(panel->addButton()->isEnabled());
  EXPECT_NE(child<QWidget>(panel, "shortcutAddLink"), nullptr);
  // An entry with an id but no trigger or action: the text parses as JSON yet is no usable
  // binding.
  run(tk::test::ScopedPreferences::store()->setString("shortcut_bindings", "[{\"id\":\"a\"}]"));
  run(panel->_load());
  EXPECT_EQ(panel->errorText(), std::optional<QString>("快捷方式读取失败，请重试"));
  EXPECT_FALSE(panel->addButton()->isEnabled());
  EXPECT_NE(child<QWidget>(panel, "shortcutRetry"), nullptr);
  EXPECT_EQ(tk::test::ScopedPreferences::store()->getString("shortcut_bindings"), std::optional<QString>("[{\"id\":\"a\"}]"))
      << "never overwritten";
}

TEST_F(ShortcutSettingsContentTest, RecordingCtrlAWithTheSameTapCountConflictsAndAnotherCountSaves) {
  run(LocalStorage::saveShortcutBindingsAsync({undoTwice(), eraserOnE()}));
  show();
  ShortcutEditor* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  editor->_startRecording();
  QTest::keyPress(editor, Qt::Key_Control);
  EXPECT_TRUE(editor->isRecording()) << "Ctrl alone records nothing";
  QTest::keyPress(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyRelease(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyRelease(editor, Qt::Key_Control);
  ASSERT_TRUE(editor->trigger());
  EXPECT_EQ(editor->trigger()->displayLabel(), "Ctrl+A（单击）");
  EXPECT_EQ(editor->_conflict(), std::nullopt);
  editor->setTapCount(ShortcutTapCount::double_);
  EXPECT_EQ(editor->_conflict(), std::optional<QString>("该按键已绑定：双击“撤销”"));
  EXPECT_FALSE(child<QPushButton>(editor, "shortcutEditorSave")->isEnabled());
  editor->setTapCount(ShortcutTapCount::single);
  editor->chooseAction(ShortcutGestureAction::documentZoomIn);
  editor->save();
  ASSERT_TRUE(eventually([&] { return panel->bindings().size() == 3; }, "the save"));
  EXPECT_EQ(storedIds().mid(0, 2), (QStringList{"undo-twice", "eraser"}));
  // The signature joins key id, modifiers and tap count: 'a' is 97, Ctrl is 1, then single.
  EXPECT_EQ(run(LocalStorage::getShortcutBindingsAsync()).last().trigger.signature(), "key:97:1:single");
}

TEST_F(ShortcutSettingsContentTest, EditingNeverConflictsWithItselfAndMovesTheBindingToTheEnd) {
  run(LocalStorage::saveShortcutBindingsAsync({undoTwice(), eraserOnE()}));
  show();
  // The binding passed in has the id and trigger of the first stored one, so the conflict check
  // has to leave out the binding being edited.
  ShortcutEditor* editor = openEditor(undoTwice());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->_conflict(), std::nullopt);
  editor->save();
  ASSERT_TRUE(eventually([&] { return panel->bindings().first().id == "eraser"; }, "the save"));
  EXPECT_EQ(storedIds(), (QStringList{"eraser", "undo-twice"}));
}

// Escape does a different thing in three states: it leaves the action page, becomes the trigger
// during recording, and closes the editor otherwise. The steps run in that order on one editor.
TEST_F(ShortcutSettingsContentTest, EscapeIsRecordedWhileRecordingAndClosesTheEditorOtherwise) {
  show();
  ShortcutEditor* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  editor->showActionPage();
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_FALSE(editor->isChoosingAction()) << "back to the editor page";
  editor->_startRecording();
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_TRUE(editor->trigger());
  EXPECT_EQ(editor->trigger()->keyId, tk::LogicalKeyboardKey::escape);
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the grab ends with the recording";
  EXPECT_NE(child<QWidget>(editor, "shortcutCopyDiagnostics"), nullptr);
  tk::test::saveShotsAtEachRatio(*window, QStringLiteral("settings_shortcut_editor"));
  // The editor may be deleted as it closes; the QPointer turns null then, where the raw pointer
  // would dangle.
  QPointer<ShortcutEditor> open(editor);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_TRUE(eventually([&] { return !open || !open->isVisible(); }, "the editor closing"));
  EXPECT_TRUE(panel->bindings().isEmpty());
}

TEST_F(ShortcutSettingsContentTest, TheListReadsEachTriggerAndActionAndDeletesAtOnce) {
  run(LocalStorage::saveShortcutBindingsAsync({undoTwice(), eraserOnE()}));
  // show() replaces the window on both passes, so the delete below acts on the dark panel from the
  // last one.
  for (const bool dark : {false, true}) {
    show(dark);
    EXPECT_NE(child<SettingsTile>(panel, "shortcutBinding_undo-twice"), nullptr);
    EXPECT_EQ(child<SettingsTile>(panel, "shortcutBinding_eraser")->title(), "E（单击） → 切换橡皮擦");
    tk::test::saveShotsAtEachRatio(*window, dark ? QStringLiteral("settings_shortcuts_dark") : QStringLiteral("settings_shortcuts_light"));
  }
  child<QAbstractButton>(child<SettingsTile>(panel, "shortcutBinding_eraser"), "shortcutDelete")->click();
  ASSERT_TRUE(eventually([&] { return panel->bindings().size() == 1; }, "the delete"));
  EXPECT_EQ(storedIds(), QStringList{"undo-twice"});
}

}  // namespace
