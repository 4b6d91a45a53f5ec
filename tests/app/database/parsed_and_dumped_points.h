#pragma once

#include "toolkit/json/json.h"

#include <optional>
#include <string>

namespace tk::test {

inline constexpr double kMillimetresPerPoint = 0.35277777777777775;

// What converting a stored points text the plain way gives: parsed, x and
// y of each object scaled to millimetres (a missing or null one taken as
// missingAs, when given), dumped. None for text that is no JSON list.
inline std::optional<std::string> parsedAndDumped(const std::string& text, std::optional<double> missingAs) {
  auto points = json::tryParse(text);
  if (!points || !points->is_array()) return std::nullopt;
  for (Json& point : *points) {
    if (!point.is_object()) continue;
    for (const char* key : {"x", "y"}) {
      const Json value = point.value(key, Json());
      if (value.is_number()) {
        point[key] = value.get<double>() * kMillimetresPerPoint;
      } else if (value.is_null() && missingAs) {
        point[key] = *missingAs * kMillimetresPerPoint;
      }
    }
  }
  return points->dump();
}

}  // namespace tk::test
