#pragma once

#include <optional>
#include <string>
#include <string_view>

// Scales x and y of every object in a stored JSON list of points and gives
// the list back as text: exactly the text that parsing it, scaling those
// members and dumping it gives, as upgraded rows must not depend on the
// route they took. An upgrade passes millions of points through here, so
// the usual shape (a flat list of flat objects in plain ASCII) is rewritten
// in one pass without building any values.
class PointTextScaler {
 public:
  // missingAs is what a missing or null x or y stands for; without it they
  // stay as they are. Gives nothing for text of any other shape (or not
  // JSON at all), which the caller then converts through the parser.
  static std::optional<std::string> scaled(std::string_view text, double factor, std::optional<double> missingAs);
};
