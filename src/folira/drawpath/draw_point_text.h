#pragma once

#include "folira/drawpath/draw_point.h"
#include "folira/drawpath/stroke_point_list.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The text form in which strokes store their points: a JSON array with one
// {"x", "y", "pressure"} object per point, each number written so that it
// reads back as exactly the same double. Long documents hold megabytes of
// it, so the usual shape is written and read by hand; any other valid JSON
// is read by the general parser. Plain data only: safe on any thread.
class DrawPointText {
 public:
  static std::string encode(std::span<const DrawPoint> points);
  static std::string encode(const StrokePointList& list);
  // The same text from x, y and pressure of each point in a row.
  static std::string encodeSamples(std::span<const double> samples);
  // Raises tk::JsonError for text that is no JSON, is not an array, or holds
  // an element that DrawPoint::fromMap refuses.
  static std::vector<DrawPoint> decode(std::string_view text);
  // The same points as a fresh list, read without a copy in between.
  static std::shared_ptr<StrokePointList> decodeList(std::string_view text);
};
