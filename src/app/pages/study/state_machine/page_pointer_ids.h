#pragma once

#include "utils/drawing_pointer_event.h"

#include <limits>
#include <map>
#include <tuple>

// Gives every press of a pointer an id of its own, never 0: Qt reuses the
// ids of mouse, tablet and touch points from press to press, and 0 names
// the made-up cancel that follows a native link tap. Moves and the release
// of a press carry its id; samples of a pointer that is not down keep 0.
class PagePointerIds {
 public:
  DrawingPointerEvent assign(DrawingPointerEvent event);

 private:
  using Source = std::tuple<PointerKind, qint64, int>;

  std::map<Source, int> _pressed;
  int _next = 1;
};
