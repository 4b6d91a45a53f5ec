#pragma once

#include "toolkit/json/json.h"

#include <QRgb>

#include <optional>
#include <string_view>

// Reading the drawing-settings documents: a missing or null value takes the
// default, a value of the wrong JSON type raises tk::JsonError, and an index
// out of range (or of any other type) falls back without failing.
namespace draw_settings_json {

double realOr(const tk::Json& object, std::string_view key, double fallback);
qint64 integerOr(const tk::Json& object, std::string_view key, qint64 fallback);
bool flagOr(const tk::Json& object, std::string_view key, bool fallback);
QRgb colorOr(const tk::Json& object, std::string_view key, QRgb fallback);
// The integer at key when it lies in 0..count-1.
std::optional<int> indexAt(const tk::Json& object, std::string_view key, int count);

}  // namespace draw_settings_json
