#pragma once

#include <QTimer>

// Follows the on-screen keyboard while it hides after a text editor closes:
// a hide window of 420 ms opens when a hide is asked for with the keyboard
// up, and of 180 ms while the keyboard shrinks. A desktop has no on-screen
// keyboard: its height stays 0 and every request finishes at once.
class KeyboardTransitionGuard {
 public:
  static KeyboardTransitionGuard& instance();

  void markHideRequested();
  bool isHiding() const { return _hiding; }

 private:
  KeyboardTransitionGuard();
  void start();
  static double keyboardHeight();
  void heightChanged();
  void openHideWindow(int millis);
  void finish();

  bool _started = false;
  bool _hiding = false;
  QTimer _timer;
  double _lastHeight = 0;
};
