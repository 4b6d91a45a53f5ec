#pragma once

#include "toolkit/json/json.h"
#include "utils/format_error.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <string_view>

// The encodings that every row map shares: times as milliseconds since the
// epoch, flags as 1/0, enums as their index, nested lists as JSON text.
// Readers raise tk::JsonError or FormatError naming the key.
namespace RowValues {

qint64 msOf(const QDateTime& time);
tk::Json optionalMs(const std::optional<QDateTime>& time);
QDateTime timeAt(const tk::Json& map, std::string_view key);
// Null or missing reads as none.
std::optional<QDateTime> optionalTimeAt(const tk::Json& map, std::string_view key);
// Any number, its fraction dropped; null or missing reads as fallback.
qint64 truncatedIntegerAt(const tk::Json& map, std::string_view key, qint64 fallback);
// Any number, its fraction dropped; anything else fails.
qint64 truncatedIntegerAt(const tk::Json& map, std::string_view key);
// A time given as any number of milliseconds.
QDateTime truncatedTimeAt(const tk::Json& map, std::string_view key);
int flag(bool value);

tk::Json optionalText(const std::optional<QString>& text);
// A list of texts as the JSON text of an array, and back; the reader fails
// unless the member is a text holding an array of texts.
tk::Json textListJson(const QStringList& texts);
QStringList textListAt(const tk::Json& map, std::string_view key);
// The JSON document held as text in a member; fails when it is no JSON.
tk::Json jsonTextAt(const tk::Json& map, std::string_view key);

// The index of an enum value and back; an index outside 0..count-1 fails.
int indexFromMap(const tk::Json& map, std::string_view key, int count);
template <typename E>
E enumAt(const tk::Json& map, std::string_view key, int count) {
  return static_cast<E>(indexFromMap(map, key, count));
}
template <typename E>
int indexOf(E value) {
  return static_cast<int>(value);
}

}  // namespace RowValues
