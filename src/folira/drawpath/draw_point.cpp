#include "folira/drawpath/draw_point.h"

namespace {

double numberOr(const tk::Json& map, const char* key, double fallback) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  return tk::json::toReal(*it, key);
}

}  // namespace

tk::Json DrawPoint::toMap() const {
  tk::Json map;
  map["x"] = x;
  map["y"] = y;
  map["pressure"] = pressure;
  return map;
}

DrawPoint DrawPoint::fromMap(const tk::Json& map) {
  if (!map.is_object()) throw tk::JsonError("a point is not an object: " + map.dump());
  return {numberOr(map, "x", 0.0), numberOr(map, "y", 0.0), numberOr(map, "pressure", 0.5)};
}

DrawPoint DrawPoint::copyWith(std::optional<double> newX, std::optional<double> newY) const {
  return {newX.value_or(x), newY.value_or(y), pressure};
}
