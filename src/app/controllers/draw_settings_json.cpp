/*
 * Small readers that take one value from a JSON settings object and supply a fallback when it is
 * absent.
 */
#include "controllers/draw_settings_json.h"

namespace draw_settings_json {

namespace {

// Treats a missing key and a null value alike. The pointer refers into object, so it is valid only
// while object lives unchanged.
const tk::Json* valueAt(const tk::Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

double realOr(const tk::Json& object, std::string_view key, double fallback) {
  return tk::json::optionalRealAt(object, key).value_or(fallback);
}

qint64 integerOr(const tk::Json& object, std::string_view key, qint64 fallback) {
  return tk::json::optionalIntegerAt(object, key).value_or(fallback);
}

bool flagOr(const tk::Json& object, std::string_view key, bool fallback) {
  return tk::json::optionalBooleanAt(object, key).value_or(fallback);
}

// The number is cut to 32 bits, so 4278190080 and -16777216 both give 0xFF000000, opaque black.
QRgb colorOr(const tk::Json& object, std::string_view key, QRgb fallback) {
  return static_cast<QRgb>(integerOr(object, key, fallback));
}

// With count 3, 0 to 2 pass, while -1, 3, 2.0 and "1" give nothing. The range is checked before
// narrowing to int.
std::optional<int> indexAt(const tk::Json& object, std::string_view key, int count) {
  const tk::Json* value = valueAt(object, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  const auto index = value->get<qint64>();
  if (index < 0 || index >= count) return std::nullopt;
  return static_cast<int>(index);
}

}  // namespace draw_settings_json
