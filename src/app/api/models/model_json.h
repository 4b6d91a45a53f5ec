#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// Lenient readers shared by the server's records: a missing or null key takes
// the fallback, a value of the wrong JSON type raises tk::JsonError.
namespace model_json {

QString textOr(const tk::Json& map, const char* key, const QString& fallback = {});
// The value or nothing when the key is missing or null.
const tk::Json* present(const tk::Json& map, const char* key);

// An integer is milliseconds since the epoch (local time), a non-empty text
// is ISO 8601; anything else, or text that does not parse, gives the
// fallback.
QDateTime dateTimeOr(const tk::Json& value, const QDateTime& fallback);
QDateTime dateTimeAtOr(const tk::Json& map, const char* key, const QDateTime& fallback);
// ISO 8601 with milliseconds.
std::string dateTimeText(const QDateTime& time);

}  // namespace model_json
