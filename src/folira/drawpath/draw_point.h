#pragma once

#include "toolkit/json/json.h"

#include <optional>

// One sample of a stroke: its position relative to the stroke's offset (in
// the stroke's own units) and the pressure stored for it.
struct DrawPoint {
  double x = 0.0;
  double y = 0.0;
  double pressure = 0.5;

  // {"x": x, "y": y, "pressure": pressure}, in this order.
  tk::Json toMap() const;
  // Any number is read as a double; a missing (or null) "x" or "y" reads 0
  // and a missing "pressure" 0.5. Any other value raises tk::JsonError.
  static DrawPoint fromMap(const tk::Json& map);
  DrawPoint copyWith(std::optional<double> newX = std::nullopt, std::optional<double> newY = std::nullopt) const;

  // By value: a NaN never equals anything, so a point holding one never
  // matches a cached encoding.
  friend bool operator==(const DrawPoint&, const DrawPoint&) = default;
};
