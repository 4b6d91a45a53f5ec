/*
 * Extends the cached control points and smoothed points at their tail while the same list grows,
 * and rebuilds both when the list is another one, has shrunk, or held two points or fewer before
 * or now.
 */
#include "utils/live_stroke_smoothing.h"

#include "utils/stroke_smoothing.h"

#include <algorithm>

const std::vector<StrokePoint>& LiveStrokeSmoothing::update(const DrawPath::Points& source) {
  const std::vector<StrokePoint>& points = source->points();
  const std::size_t length = points.size();
  if (source != _source || length < _sourceLength || _sourceLength <= 2 || length <= 2) {
    _source = source;
    _sourceLength = length;
    _control.clear();
    for (std::size_t i = 0; i < length; ++i) _control.push_back(StrokeSmoothing::controlPoint(points, i));
    _smoothed = StrokeSmoothing::smooth(points);
    return _smoothed;
  }
  // The control points before the old last one keep their neighbours.
  const std::size_t from = std::max<std::size_t>(_sourceLength - 2, 1);
  _control.resize(from);
  for (std::size_t i = from; i < length; ++i) _control.push_back(StrokeSmoothing::controlPoint(points, i));
  // Segments reach two control points ahead.
  const std::size_t start = from >= 2 ? from - 2 : 0;
  // One point opens the result and each segment adds two: growing from 5 points gives from 3 and
  // start 1, so 3 smoothed points stay.
  _smoothed.resize(2 * start + 1);
  for (std::size_t i = start; i + 1 < _control.size(); ++i) StrokeSmoothing::appendSegment(_control, i, _smoothed);
  _sourceLength = length;
  return _smoothed;
}
