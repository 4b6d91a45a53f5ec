#pragma once

#include "database/models/draw_path.h"

#include <vector>

// The smoothing of a growing live stroke of algorithm version 0, kept from
// frame to frame: a frame recomputes only the last segments, and the result
// is what StrokeSmoothing::smooth gives for the whole list.
class LiveStrokeSmoothing {
 public:
  // The smoothed points of the list as it is now; another list, or one
  // that shrank, starts over.
  const std::vector<StrokePoint>& update(const DrawPath::Points& source);

 private:
  DrawPath::Points _source;
  std::size_t _sourceLength = 0;
  std::vector<StrokePoint> _control;
  std::vector<StrokePoint> _smoothed;
};
