#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <optional>

// The update answer's readers: any value is taken in its text form, and
// numbers may come as reals, which are cut to integers.
namespace app_update_json {

// Empty when the key is missing or null.
QString textFormOr(const tk::Json& map, const char* key);
// None when the key is missing or null; raises tk::JsonError for a value
// that is not a number.
std::optional<qint64> truncatedIntegerAt(const tk::Json& map, const char* key);

}  // namespace app_update_json
