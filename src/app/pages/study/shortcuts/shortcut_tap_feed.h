#pragma once

#include "services/shortcuts/shortcut_tap_recognizer.h"
#include "utils/drawing_pointer_event.h"

// A canvas's two- and three-finger taps: it reads every pointer event of
// the canvas before its tools and hands a recognised tap to the shortcut
// gestures of the workspace.
class ShortcutTapFeed {
 public:
  // True while the event belongs to a shortcut tap and must not reach the
  // canvas's tools.
  bool keepsFromTools(const DrawingPointerEvent& event);

 private:
  ShortcutTapRecognizer _recognizer;
};
