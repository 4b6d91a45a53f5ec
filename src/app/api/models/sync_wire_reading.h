#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The lenient readers of sync records: missing or malformed numbers read as
// 0, versions below 1 as 1, missing texts as the default, malformed lists
// as empty. None of them fails.
namespace sync_wire_reading {

// Integers unchanged, other numbers truncated toward zero, anything else
// parsed as a decimal integer (white space, a sign, "0x" for hexadecimal).
qint64 integer(const tk::Json& value);
qint64 version(const tk::Json& value);
const tk::Json& memberOrNull(const tk::Json& map, const char* key);
qint64 integerAt(const tk::Json& map, const char* key);
qint64 versionAt(const tk::Json& map, const char* key);
QString textAt(const tk::Json& map, const char* key, const QString& fallback = {});
// True only for the JSON value true: 1 and "true" are false.
bool flagAt(const tk::Json& map, const char* key);
// An ISO 8601 date-time, with or without zone; none when missing or
// unreadable.
std::optional<QDateTime> isoDateAt(const tk::Json& map, const char* key);
// Milliseconds since the epoch as a local date-time; none for anything but
// an integer.
std::optional<QDateTime> dateFromMillis(const tk::Json& value);
// Object type to version in the object's order; empty keys dropped, values
// read as versions; anything but an object reads as empty.
std::vector<std::pair<QString, qint64>> schemaVersionMap(const tk::Json& value);
tk::Json schemaVersionMapToJson(const std::vector<std::pair<QString, qint64>>& versions);
// A list of objects as maps of texts, each key's first character in lower
// case; anything else in the list is skipped.
std::vector<QMap<QString, QString>> blobRefsValue(const tk::Json& value);
std::vector<QMap<QString, QString>> blobRefs(const QString& jsonText);

// The objects of an array, each read by the record's reader, in array
// order; elements that are no objects are skipped, no array reads as empty.
template <typename Record>
std::vector<Record> objectListAt(const tk::Json& map, const char* key) {
  std::vector<Record> records;
  const tk::Json& list = memberOrNull(map, key);
  if (!list.is_array()) return records;
  for (const auto& element : list) {
    if (element.is_object()) records.push_back(Record::fromJson(element));
  }
  return records;
}

}  // namespace sync_wire_reading

// The payload as an object; anything else reads as an empty one.
tk::Json _decodePayload(const QString& text);
