#pragma once

#include "toolkit/json/json.h"

#include <QMap>
#include <QString>

#include <vector>

// The lenient readers of sync records: missing or malformed numbers read as
// 0, versions below 1 as 1, missing texts as the default, malformed lists
// as empty. None of them fails.
namespace sync_wire_reading {

// Integers unchanged, other numbers truncated toward zero, anything else
// parsed as a decimal integer (white space, a sign, "0x" for hexadecimal).
qint64 integer(const tk::Json& value);
qint64 version(const tk::Json& value);
qint64 integerAt(const tk::Json& map, const char* key);
QString textAt(const tk::Json& map, const char* key, const QString& fallback = {});
// A list of objects as maps of texts, each key's first character in lower
// case; anything else in the list is skipped.
std::vector<QMap<QString, QString>> blobRefs(const QString& jsonText);

}  // namespace sync_wire_reading

// The payload as an object; anything else reads as an empty one.
tk::Json _decodePayload(const QString& text);
