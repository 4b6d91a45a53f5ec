#include "runner/frameless_window_frame.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace {

using Hit = WindowFrameHitTest::Hit;

Qt::CursorShape resizeShape(Hit hit) {
  switch (hit) {
    case Hit::left:
    case Hit::right: return Qt::SizeHorCursor;
    case Hit::bottom: return Qt::SizeVerCursor;
    case Hit::topLeft:
    case Hit::bottomRight: return Qt::SizeFDiagCursor;
    case Hit::topRight:
    case Hit::bottomLeft: return Qt::SizeBDiagCursor;
    case Hit::client:
    case Hit::caption: return Qt::ArrowCursor;
  }
  return Qt::ArrowCursor;
}

}  // namespace

FramelessWindowFrame::FramelessWindowFrame(QWidget* window, int titleBarHeight, int buttonStripWidth)
    : QObject(window),
      _window(window),
      _titleBarHeight(titleBarHeight),
      _buttonStripWidth(buttonStripWidth) {
  _window->installEventFilter(this);
  watchNativeWindow();
}

// The toolkit makes the native window anew when the window's kind of
// surface changes, as when a web view first joins it.
void FramelessWindowFrame::watchNativeWindow() {
  QWindow* native = _window->windowHandle();
  if (!native || native == _native) return;
  _native = native;
  _native->installEventFilter(this);
}

WindowFrameHitTest::Frame FramelessWindowFrame::frame() const {
  return {_window->size(), border, _titleBarHeight, _buttonStripWidth, _window->isMaximized() || _window->isFullScreen()};
}

bool FramelessWindowFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window) {
    if (event->type() == QEvent::WinIdChange) watchNativeWindow();
    return false;
  }
  if (watched != _native) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: return onPress(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove: return onMove(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonDblClick: return onDoubleClick(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      _captionPress.reset();
      return false;
    default: return false;
  }
}

bool FramelessWindowFrame::onPress(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  const Hit hit = WindowFrameHitTest::hitTest(event.position().toPoint(), frame());
  if (hit == Hit::caption) {
    // The move waits until the pointer travels, so that a double click
    // stays a double click.
    _captionPress = event.globalPosition().toPoint();
    return true;
  }
  const Qt::Edges edges = WindowFrameHitTest::edges(hit);
  // Where no window manager resizes windows, the press is the content's.
  return edges && _native->startSystemResize(edges);
}

bool FramelessWindowFrame::onMove(const QMouseEvent& event) {
  const QPoint global = event.globalPosition().toPoint();
  if (_captionPress && (event.buttons() & Qt::LeftButton)) {
    const QPoint travel = global - *_captionPress;
    if (travel.manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) return true;
    _captionPress.reset();
    // The window manager moves the window from where the pointer is now, a
    // drag distance from the press. Without a window manager that moves
    // windows the window stays.
    _native->startSystemMove();
    return true;
  }
  if (event.buttons() == Qt::NoButton) {
    const QPoint position = event.position().toPoint();
    showEdgeCursor(WindowFrameHitTest::hitTest(position, frame()), position);
  }
  return false;
}

bool FramelessWindowFrame::onDoubleClick(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton || !isOnCaption(event)) return false;
  _captionPress.reset();
  toggleMaximized(_window);
  return true;
}

bool FramelessWindowFrame::isOnCaption(const QMouseEvent& event) const {
  return WindowFrameHitTest::hitTest(event.position().toPoint(), frame()) == Hit::caption;
}

void FramelessWindowFrame::toggleMaximized(QWidget* window) {
  if (window->isMaximized()) {
    window->showNormal();
  } else {
    window->showMaximized();
  }
}

void FramelessWindowFrame::showEdgeCursor(Hit hit, QPoint position) {
  const bool overEdge = bool(WindowFrameHitTest::edges(hit));
  if (overEdge) {
    _native->setCursor(resizeShape(hit));
    _showsEdgeCursor = true;
    return;
  }
  if (!_showsEdgeCursor) return;
  // Back to the cursor of whatever is under the pointer.
  _showsEdgeCursor = false;
  QWidget* under = _window->childAt(position);
  _native->setCursor((under ? under : _window)->cursor());
}
