#pragma once

// The workspace's shortcut scope over a shown window, with E bound to the
// eraser and the actions recorded instead of run, for tests that type into
// the window's editors as the keyboard does: each key starts at the focused
// widget, where the scope reads it.
#include "middlewares/local_storage.h"
#include "pages/study/shortcuts/shortcut_input_scope.h"
#include "support/eventually.h"
#include "support/recording_shortcut_actions.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace tk::test {

class BoundEraserKey {
 public:
  static inline const QString eraserRun = QStringLiteral("toggleEraser binding:e");

  explicit BoundEraserKey(QWidget& page) : _page(page) {
    ShortcutBinding eraser{QStringLiteral("e"), {}, ShortcutGestureAction::toggleEraser};
    eraser.trigger.keyId = 'e';
    run(LocalStorage::saveShortcutBindingsAsync({eraser}));
    Container::instance().put<ShortcutGestureController>(_actions);
    _scope = std::make_unique<ShortcutInputScope>(&page);
    page.activateWindow();
    EXPECT_TRUE(eventually([&] { return _scope->bindings().size() == 1; }, "the bound key"));
  }
  ~BoundEraserKey() {
    _scope.reset();
    Container::instance().remove<ShortcutGestureController>(true);
  }
  BoundEraserKey(const BoundEraserKey&) = delete;
  BoundEraserKey& operator=(const BoundEraserKey&) = delete;

  // The actions the shortcuts ran, as "<action> <source>".
  const QStringList& runs() const { return _actions->runs; }

  // Types the text into the editor once it has the keyboard, then presses
  // Ctrl+Z and Ctrl+Y there, with the control characters a keyboard gives
  // them as their text.
  ::testing::AssertionResult typeInto(QWidget& editor, const QString& text) {
    auto focused = eventually([&] { return QApplication::focusWidget() == &editor; }, "the editor's focus");
    if (!focused) return focused;
    QTest::keyClicks(&editor, text);
    QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_Y, QStringLiteral("\x19"), Qt::ControlModifier);
    return ::testing::AssertionSuccess();
  }

  // E pressed where the keyboard is now, in the page's window.
  void pressE() {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : _page.window(), Qt::Key_E);
  }

 private:
  ScopedPreferences _preferences;
  QWidget& _page;
  std::shared_ptr<RecordingShortcutActions> _actions = std::make_shared<RecordingShortcutActions>();
  std::unique_ptr<ShortcutInputScope> _scope;
};

}  // namespace tk::test
