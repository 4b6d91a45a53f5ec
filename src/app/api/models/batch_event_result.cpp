/*
 * Reads the upload's counts; an absent count stays unset, so it can be told apart from a reported
 * zero.
 */
#include "api/models/batch_event_result.h"

#include "api/models/model_json.h"

namespace {

std::optional<qint64> truncatedCount(const tk::Json& map, const char* key) {
  const tk::Json* value = model_json::present(map, key);
  if (!value) return std::nullopt;
  if (!value->is_number()) throw tk::JsonError(std::string("a count is not a number: ") + key);
  // Integers are read directly, avoiding a double's rounding above 2^53; 3.7 becomes 3.
  return value->is_number_integer() ? value->get<qint64>() : static_cast<qint64>(value->get<double>());
}

}  // namespace

BatchEventResult BatchEventResult::fromJson(const tk::Json& map) {
  return {truncatedCount(map, "acceptedCount"), truncatedCount(map, "duplicateCount")};
}
