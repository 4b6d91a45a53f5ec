#pragma once

#include "folira/drawpath/fountain_geometry_loader.h"
#include "toolkit/rx/signal.h"

#include <functional>

// Calls onArrived whenever workers have built stroke outlines that a
// painter drew as stand-ins, for as long as it lives: the host repaints.
class ReviewStrokeGeometryArrivals {
 public:
  explicit ReviewStrokeGeometryArrivals(std::function<void()> onArrived);

 private:
  FountainGeometryLoader::Listening _fountain;
  tk::Subscription _segment;
};
