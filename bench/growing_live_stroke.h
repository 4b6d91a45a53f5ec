#pragma once

// A live fountain stroke that grows by one point of handwriting per frame up
// to 2,000 points, then starts again as a new stroke.
#include "handwriting_strokes.h"

class GrowingLiveStroke {
 public:
  // The stroke one point longer.
  DrawPathInfo next() {
    if (_points->size() == _input.size()) {
      _points = StrokePointList::make();
      ++_number;
    }
    _points->append(_input[_points->size()]);
    return fountainStroke(QStringLiteral("live-%1-%2").arg(_run).arg(_number), _points, true);
  }

 private:
  std::vector<StrokePoint> _input = handwriting(2000, {20, 150}, 0.0);
  std::shared_ptr<StrokePointList> _points = StrokePointList::make();
  int _number = 0;
  // Each benchmark run draws strokes of its own, never warmed by a run before.
  int _run = nextRun();

  static int nextRun() {
    static int runs = 0;
    return runs++;
  }
};
