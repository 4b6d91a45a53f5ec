/*
 * Converts single values between fields and JSON row maps: times, colours, numbers, texts and
 * lists. Required members go through the tk::json accessors, which fail when one is absent; the
 * "Or" readers look it up with memberOrNull and use the fallback for absent or null. Times read
 * here are in local time, unlike those from RecordValues.
 */
#include "database/models/row_values.h"

namespace {

QDateTime timeFromMillis(qint64 ms, std::string_view key) {
  QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
  // Stops a millisecond count outside QDateTime's range, naming the member at fault.
  if (!time.isValid()) throw std::out_of_range("time \"" + std::string(key) + "\" is out of range");
  return time;
}

}  // namespace

tk::Json RowValues::optionalMillis(const std::optional<QDateTime>& time) {
  return time ? tk::Json(millis(*time)) : tk::Json();
}

QDateTime RowValues::timeAt(const tk::Json& map, std::string_view key) {
  return timeFromMillis(tk::json::integerAt(map, key), key);
}

std::optional<QDateTime> RowValues::optionalTimeAt(const tk::Json& map, std::string_view key) {
  const auto ms = tk::json::optionalIntegerAt(map, key);
  // None is only for an absent or null time; one out of range still throws below.
  if (!ms) return std::nullopt;
  return timeFromMillis(*ms, key);
}

QRgb RowValues::colorAt(const tk::Json& map, std::string_view key) {
  // Going through quint64 makes negative numbers usable: -1 has all bits set, and its low 32 give
  // 0xFFFFFFFF, opaque white.
  return static_cast<QRgb>(static_cast<quint64>(tk::json::integerAt(map, key)) & 0xFFFFFFFFu);
}

double RowValues::realOr(const tk::Json& map, std::string_view key, double fallback) {
  const tk::Json& value = memberOrNull(map, key);
  return value.is_null() ? fallback : tk::json::toReal(value, key);
}

qint64 RowValues::truncatedOr(const tk::Json& map, std::string_view key, qint64 fallback) {
  const tk::Json& value = memberOrNull(map, key);
  if (value.is_null()) return fallback;
  // Returned directly so that large integers keep every digit; only other numbers pass through
  // double and lose their fraction, 2.9 becoming 2.
  if (value.is_number_integer()) return value.get<qint64>();
  return static_cast<qint64>(tk::json::toReal(value, key));
}

qint64 RowValues::integerOr(const tk::Json& map, std::string_view key, qint64 fallback) {
  const tk::Json& value = memberOrNull(map, key);
  return value.is_null() ? fallback : tk::json::toInteger(value, key);
}

QString RowValues::textOr(const tk::Json& map, std::string_view key, const QString& fallback) {
  const tk::Json& value = memberOrNull(map, key);
  return value.is_null() ? fallback : tk::json::toText(value, key);
}

tk::Json RowValues::jsonTextAt(const tk::Json& map, std::string_view key) {
  return tk::json::parse(tk::json::textAt(map, key));
}

const tk::Json& RowValues::memberOrNull(const tk::Json& map, std::string_view key) {
  // Shared by all failed lookups and static so that the returned reference stays valid; a found
  // member is tied to the map's lifetime.
  static const tk::Json missing;
  auto it = map.find(key);
  return it == map.end() ? missing : *it;
}

bool RowValues::isAbsentOrNull(const tk::Json& map, std::string_view key) { return memberOrNull(map, key).is_null(); }

// Takes an array that is already decoded; the key serves only the error messages. An empty array
// gives an empty list, but null fails.
QStringList RowValues::textList(const tk::Json& array, std::string_view key) {
  if (!array.is_array()) throw tk::JsonError("\"" + std::string(key) + "\" is not a list: " + array.dump());
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(array.size()));
  for (const auto& element : array) texts << tk::json::toText(element, key);
  return texts;
}

tk::Json RowValues::textListJson(const QStringList& texts) {
  tk::Json array = tk::Json::array();
  for (const auto& text : texts) array.push_back(text.toStdString());
  // Returns the array itself, ready to nest in a larger document, where
  // RecordValues::textListJsonText returns it encoded as text.
  return array;
}
