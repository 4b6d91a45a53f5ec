/*
 * Tracks whether the on-screen keyboard is on its way out, using a flag and a single-shot timer. A
 * hide request or a shrinking keyboard opens a window, and the timer's timeout closes it through
 * finish. Height changes are followed only after the first hide request, which calls start.
 */
#include "widgets/stylus/keyboard_transition_guard.h"

#include <QGuiApplication>
#include <QInputMethod>

#include <cmath>

namespace {

constexpr double kKeyboardUpHeight = 8;

}  // namespace

KeyboardTransitionGuard& KeyboardTransitionGuard::instance() {
  static KeyboardTransitionGuard guard;
  return guard;
}

KeyboardTransitionGuard::KeyboardTransitionGuard() {
  _timer.setSingleShot(true);
  QObject::connect(&_timer, &QTimer::timeout, [this] { finish(); });
}

// The on-screen keyboard's height in logical pixels.
double KeyboardTransitionGuard::keyboardHeight() {
  const QInputMethod* input = QGuiApplication::inputMethod();
  return input ? input->keyboardRectangle().height() : 0;
}

void KeyboardTransitionGuard::start() {
  // Connecting twice would handle each height change twice.
  if (_started) return;
  _started = true;
  _lastHeight = keyboardHeight();
  QObject::connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, [this] { heightChanged(); });
}

void KeyboardTransitionGuard::markHideRequested() {
  start();
  _lastHeight = keyboardHeight();
  if (_lastHeight > kKeyboardUpHeight) {
    openHideWindow(420);
  } else {
    finish();
  }
}

void KeyboardTransitionGuard::heightChanged() {
  const double height = keyboardHeight();
  // _lastHeight is kept for changes this small, so slow movement adds up: two steps of 0.3 count
  // as 0.6.
  if (std::abs(height - _lastHeight) < 0.5) return;
  const bool shrankFromUp = _lastHeight > kKeyboardUpHeight && height < _lastHeight;
  // Besides shrinking from an up position, movement at or below the threshold also renews a window
  // that is already open.
  if (shrankFromUp || (height <= kKeyboardUpHeight && _hiding)) openHideWindow(180);
  _lastHeight = height;
}

void KeyboardTransitionGuard::openHideWindow(int millis) {
  _hiding = true;
  // Restarting replaces the time left, so a 180 ms window can cut a 420 ms one short.
  _timer.start(millis);
}

void KeyboardTransitionGuard::finish() {
  _hiding = false;
  _timer.stop();
}
