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
  // How long a placement holds before the view counts as resting. Tests of
  // the frames in between lengthen it, so that the slow frames of a loaded
  // machine do not count as a rest.
  static int restMs() { return _restMs; }
  static void setRestMs(int ms) { _restMs = ms; }

  // A frame of a view in motion (a new placement, or any while a gesture
  // is active) draws its backing quickly; one that repeats the last
  // placement draws it as well as it can; one that has held it over
  // restMs lays the backing again there.
  enum class Hold { moving, still, rested };

  explicit PlacementRest(std::function<void()> onRested);

  // Another placement than the last one asked for starts the wait again.
  Hold hold(const DevicePlacement& wanted, bool interactionActive);

 private:
  static inline int _restMs = 120;

  std::optional<DevicePlacement> _wanted;
  QElapsedTimer _since;
  QTimer _timer;
};
