#include "folira/drawpath/draw_point.h"

namespace {

// Error texts name the value's kind, never its text: a stored value may be
// nested deeper than writing it out can go.
double numberOr(const tk::Json& map, const char* key, double fallback) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw tk::JsonError(std::string("point \"") + key + "\" is a " + it->type_name() + ", not a number");
  return it->get<double>();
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
  if (!map.is_object()) throw tk::JsonError(std::string("a point is a ") + map.type_name() + ", not an object");
  return {numberOr(map, "x", 0.0), numberOr(map, "y", 0.0), numberOr(map, "pressure", 0.5)};
}

DrawPoint DrawPoint::copyWith(std::optional<double> newX, std::optional<double> newY) const {
  return {newX.value_or(x), newY.value_or(y), pressure};
}
