/*
 * Turns the controller's chrome notices and the application's state changes into repaints of the
 * view. _refresh asks for one repaint at once and a second pass after the next frame, and drops
 * further notices while that pass is pending. The clipboard is looked at in the second pass, and
 * only when the menu is visible.
 */
#include "folira/canvas_text_editor/canvas_text_editing_chrome.h"

#include "folira/canvas_text_editor/text_editor_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

CanvasTextEditingChrome::CanvasTextEditingChrome(TextEditorController& controller, QWidget& child)
    : _controller(controller),
      _child(child),
      _frames(&child),
      _chromeSubscription(controller.chromeNotifier.connect([this] { _refresh(); })) {
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { handleApplicationState(state); });
}

CanvasTextEditingChrome::~CanvasTextEditingChrome() = default;

void CanvasTextEditingChrome::_refresh() {
  if (_refreshScheduled) return;
  _refreshScheduled = true;
  _child.update();
  _frames.afterNextFrame([this] {
    // Cleared before the rebuild, so that a notice raised during it schedules a pass of its own.
    _refreshScheduled = false;
    _rebuild();
    if (_controller.isMenuVisible()) _checkClipboard();
  });
}

void CanvasTextEditingChrome::_rebuild() { _child.update(); }

// Qt answers at once, on this thread, so the answer always belongs to the
// text and the menu it was asked for.
void CanvasTextEditingChrome::_checkClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const bool hasText = data && data->hasText() && !data->text().isEmpty();
  if (hasText == _clipboardHasText) return;
  _clipboardHasText = hasText;
  _rebuild();
}

void CanvasTextEditingChrome::handleApplicationState(Qt::ApplicationState state) {
  if (state == Qt::ApplicationInactive) return;
  _isAppResumed = state == Qt::ApplicationActive;
  if (!_isAppResumed) {
    // Forgotten while the app is away, as another program may change the clipboard meanwhile; the
    // next pass with a visible menu asks again.
    _clipboardHasText = false;
    if (_controller.isEditing()) _controller.updateEditingChrome(false);
  }
  _refresh();
}
