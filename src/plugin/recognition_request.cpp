/*
 * Turns loosely typed channel arguments into a RecognitionRequest. The outer shape is strict: a
 * missing map, stroke list or writing area refuses the call with a message. Inside the list
 * strokeOf is lenient and drops unusable points and strokes one by one, so the call is refused
 * only when no stroke is left.
 */
#include "plugin/recognition_request.h"

#include <algorithm>
#include <cmath>

namespace {

double numberOr(const tk::ChannelValue& map, const char* key, double fallback) {
  return map.value(key).toNumber().value_or(fallback);
}

std::optional<RecognitionStroke> strokeOf(const tk::ChannelValue& entry) {
  const auto* points = entry.is<tk::ChannelMap>() ? entry.value("points").getIf<tk::ChannelList>() : nullptr;
  if (!points) return std::nullopt;
  RecognitionStroke stroke;
  for (const tk::ChannelValue& point : *points) {
    if (!point.is<tk::ChannelMap>()) continue;
    const double x = numberOr(point, "x", 0);
    const double y = numberOr(point, "y", 0);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    // A pressure that is not a number stands above the range.
    double pressure = numberOr(point, "pressure", 0.8);
    // NaN has to be caught first, because std::clamp would pass it through. Otherwise 0 becomes
    // 0.01 and 1.7 becomes 1.
    pressure = std::isnan(pressure) ? 1.0 : std::clamp(pressure, 0.01, 1.0);
    stroke.push_back({float(x), float(y), float(pressure)});
  }
  if (stroke.empty()) return std::nullopt;
  return stroke;
}

}  // namespace

std::variant<RecognitionRequest, QString> RecognitionRequest::parse(const tk::ChannelValue& arguments) {
  if (!arguments.is<tk::ChannelMap>()) return QStringLiteral("arguments must be a map");
  const auto* strokes = arguments.value("strokes").getIf<tk::ChannelList>();
  if (!strokes || strokes->empty()) return QStringLiteral("strokes must not be empty");
  const tk::ChannelValue& area = arguments.value("writingArea");
  if (!area.is<tk::ChannelMap>()) return QStringLiteral("writingArea is required");
  RecognitionRequest request;
  // With 1.0 as the first argument std::max also yields 1 for NaN.
  request.width = std::max(1.0, numberOr(area, "width", 1));
  request.height = std::max(1.0, numberOr(area, "height", 1));
  for (const tk::ChannelValue& entry : *strokes) {
    if (auto stroke = strokeOf(entry)) request.strokes.push_back(std::move(*stroke));
  }
  if (request.strokes.empty()) return QStringLiteral("strokes contain no valid points");
  return request;
}
