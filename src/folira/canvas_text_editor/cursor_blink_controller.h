#pragma once

#include "folira/canvas_text_editor/periodic_timer.h"
#include "toolkit/rx/signal.h"

#include <memory>

// The caret's blink: shown at once on every start, then flipped every
// 500 ms until disposed.
class CursorBlinkController {
 public:
  static constexpr std::chrono::milliseconds period{500};

  explicit CursorBlinkController(std::unique_ptr<PeriodicTimer> timer);

  bool isVisible() const { return _isVisible; }
  void start();
  void dispose();

  // The phase changed.
  tk::Signal<> notifier;

 private:
  std::unique_ptr<PeriodicTimer> _timer;
  bool _isVisible = false;
};
