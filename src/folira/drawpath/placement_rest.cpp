#include "folira/drawpath/placement_rest.h"

#include <utility>

PlacementRest::PlacementRest(std::function<void()> onRested) {
  _timer.setSingleShot(true);
  QObject::connect(&_timer, &QTimer::timeout, [onRested = std::move(onRested)] {
    if (onRested) onRested();
  });
}

bool PlacementRest::rested(const DevicePlacement& wanted) {
  if (_wanted != wanted) {
    _wanted = wanted;
    _since.start();
    _timer.start(restMs);
    return false;
  }
  return _since.elapsed() >= restMs;
}
