#pragma once

// While it lives, a placement that holds never counts as a rest: the frames
// a test looks at between a zoom's end and the backing laid again stay
// those frames however slowly a loaded machine paints them.
#include "folira/drawpath/placement_rest.h"

#include <limits>

namespace tk::test {

class PlacementNeverRests {
 public:
  PlacementNeverRests() { PlacementRest::setRestMs(std::numeric_limits<int>::max()); }
  ~PlacementNeverRests() { PlacementRest::setRestMs(_before); }
  PlacementNeverRests(const PlacementNeverRests&) = delete;
  PlacementNeverRests& operator=(const PlacementNeverRests&) = delete;

 private:
  const int _before = PlacementRest::restMs();
};

}  // namespace tk::test
