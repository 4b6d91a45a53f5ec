/*
 * Reads loosely typed values for the update models; reals are cut towards zero, so 2.9 gives 2 and
 * -2.9 gives -2.
 */
#include "api/models/app_update_json.h"

#include "api/models/model_json.h"

#include <cmath>
#include <limits>

namespace app_update_json {

QString textFormOr(const tk::Json& map, const char* key) {
  const tk::Json* value = model_json::present(map, key);
  return value ? tk::json::textForm(*value) : QString();
}

std::optional<qint64> truncatedIntegerAt(const tk::Json& map, const char* key) {
  const tk::Json* value = model_json::present(map, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return tk::json::toInteger(*value, key);
  if (!value->is_number_float()) throw tk::JsonError(std::string("\"") + key + "\" is not a number");
  const double number = std::trunc(value->get<double>());
  // Casting a real outside the qint64 range is undefined. The maximum itself rounds up to 2^63 as
  // a double, so the limit is half of it, about 4.6e18.
  if (!std::isfinite(number) || std::abs(number) > static_cast<double>(std::numeric_limits<qint64>::max() / 2)) {
    throw tk::JsonError(std::string("\"") + key + "\" is out of range");
  }
  return static_cast<qint64>(number);
}

}  // namespace app_update_json
