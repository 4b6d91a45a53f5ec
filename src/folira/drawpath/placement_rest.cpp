#include "folira/drawpath/placement_rest.h"

#include <utility>

PlacementRest::PlacementRest(std::function<void()> onRested) {
  _timer.setSingleShot(true);
  QObject::connect(&_timer, &QTimer::timeout, [onRested = std::move(onRested)] {
    if (onRested) onRested();
  });
}

// Placements are followed during a gesture too, so that the frame after it
// ends knows whether the view still moves.
PlacementRest::Hold PlacementRest::hold(const DevicePlacement& wanted, bool interactionActive) {
  if (_wanted != wanted) {
    _wanted = wanted;
    _since.start();
    _timer.start(restMs());
    return Hold::moving;
  }
  if (interactionActive) return Hold::moving;
  return _since.elapsed() >= restMs() ? Hold::rested : Hold::still;
}
