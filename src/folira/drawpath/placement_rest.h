#pragma once

#include "folira/drawpath/device_placement.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <optional>

// Tells whether the placement that paints want has held for a while: a
// backing is laid again at a new zoom or sub-pixel scroll once the view
// rests, not on every frame of a zoom animation, which meanwhile draws the
// old backing transformed. The host is asked to repaint when the wait is
// over. UI thread only.
class PlacementRest {
 public:
  static constexpr int restMs = 120;

  explicit PlacementRest(std::function<void()> onRested);

  // Whether wanted has been asked for over restMs; another placement
  // starts the wait again.
  bool rested(const DevicePlacement& wanted);

 private:
  std::optional<DevicePlacement> _wanted;
  QElapsedTimer _since;
  QTimer _timer;
};
