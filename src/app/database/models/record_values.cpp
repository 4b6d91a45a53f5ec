/*
 * Converts single values between record fields and JSON row maps, for the models' toMap and
 * fromMap methods. Most readers fetch the member through memberOrNull or a tk::json accessor, then
 * convert it or raise an error naming the key. The "Or" readers replace an absent or null member
 * with the caller's fallback but still fail on a mistyped one. Nothing keeps state apart from one
 * constant null value.
 */
#include "database/models/record_values.h"

#include <cmath>

namespace {

// The same instant in UTC: a local-time QDateTime consults the time-zone
// files on every conversion, which a load of thousands of rows cannot pay.
// Whoever shows a time converts it to local time.
QDateTime timeFromMillis(qint64 ms, std::string_view key) {
  QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  // A count of milliseconds beyond what QDateTime can represent gives an invalid time, which is
  // stopped here so that no record carries it.
  if (!time.isValid()) throw std::out_of_range("time \"" + std::string(key) + "\" is out of range");
  return time;
}

}  // namespace

tk::Json RecordValues::optionalMillis(const std::optional<QDateTime>& time) {
  return time ? tk::Json(millis(*time)) : tk::Json();
}

QDateTime RecordValues::timeAt(const tk::Json& map, std::string_view key) {
  return timeFromMillis(tk::json::integerAt(map, key), key);
}

std::optional<QDateTime> RecordValues::optionalTimeAt(const tk::Json& map, std::string_view key) {
  const auto ms = tk::json::optionalIntegerAt(map, key);
  if (!ms) return std::nullopt;
  return timeFromMillis(*ms, key);
}

QDateTime RecordValues::truncatedTimeAt(const tk::Json& map, std::string_view key) {
  return timeFromMillis(truncatedAt(map, key), key);
}

tk::Json RecordValues::optionalText(const std::optional<QString>& text) {
  return text ? tk::toJson(*text) : tk::Json();
}

QRgb RecordValues::colorAt(const tk::Json& map, std::string_view key) {
  // The mask keeps the low 32 bits, so a colour stored as a signed number also works: -16777216
  // becomes 0xFF000000, opaque black.
  return static_cast<QRgb>(static_cast<quint64>(tk::json::integerAt(map, key)) & 0xFFFFFFFFu);
}

double RecordValues::realOr(const tk::Json& map, std::string_view key, double fallback) {
  const tk::Json& value = memberOrNull(map, key);
  return value.is_null() ? fallback : tk::json::toReal(value, key);
}

qint64 RecordValues::truncatedAt(const tk::Json& map, std::string_view key) {
  const tk::Json& value = memberOrNull(map, key);
  // Integers skip the detour through double, which would round large ones: 9007199254740993 would
  // come back as 9007199254740992.
  if (value.is_number_integer()) return value.get<qint64>();
  return static_cast<qint64>(tk::json::toReal(value, key));
}

std::optional<qint64> RecordValues::lenientInteger(const tk::Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  // Cut towards zero, so 2.7 gives 2 and -2.7 gives -2.
  if (value.is_number()) return static_cast<qint64>(std::trunc(value.get<double>()));
  if (!value.is_string()) return std::nullopt;
  bool ok = false;
  // The whole text has to be an integer: "12" gives 12, while "12.5" or an empty text gives none.
  const qint64 parsed = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
  return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

qint64 RecordValues::truncatedOr(const tk::Json& map, std::string_view key, qint64 fallback) {
  return isAbsentOrNull(map, key) ? fallback : truncatedAt(map, key);
}

qint64 RecordValues::integerOr(const tk::Json& map, std::string_view key, qint64 fallback) {
  const tk::Json& value = memberOrNull(map, key);
  return value.is_null() ? fallback : tk::json::toInteger(value, key);
}

QString RecordValues::textOr(const tk::Json& map, std::string_view key, const QString& fallback) {
  const tk::Json& value = memberOrNull(map, key);
  return value.is_null() ? fallback : tk::json::toText(value, key);
}

QString RecordValues::textFormAt(const tk::Json& map, std::string_view key) {
  const tk::Json& value = memberOrNull(map, key);
  return value.is_null() ? QString() : tk::json::textForm(value);
}

tk::Json RecordValues::jsonTextAt(const tk::Json& map, std::string_view key) {
  return tk::json::parse(tk::json::textAt(map, key));
}

const tk::Json& RecordValues::memberOrNull(const tk::Json& map, std::string_view key) {
  // Static because a reference to it is returned. A found member is instead a reference into the
  // map, valid only while the map lives and keeps that member.
  static const tk::Json missing;
  auto it = map.find(key);
  return it == map.end() ? missing : *it;
}

bool RecordValues::isAbsentOrNull(const tk::Json& map, std::string_view key) { return memberOrNull(map, key).is_null(); }

tk::Json RecordValues::jsonListAt(const tk::Json& map, std::string_view key) {
  tk::Json array = jsonTextAt(map, key);
  if (!array.is_array()) throw tk::JsonError("\"" + std::string(key) + "\" is not a list: " + array.dump());
  return array;
}

QStringList RecordValues::textListAt(const tk::Json& map, std::string_view key) {
  const tk::Json array = jsonListAt(map, key);
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(array.size()));
  for (const auto& element : array) texts << tk::json::toText(element, key);
  return texts;
}

tk::Json RecordValues::textListJsonText(const QStringList& texts) {
  tk::Json array = tk::Json::array();
  for (const auto& text : texts) array.push_back(text.toStdString());
  // The result is a JSON string holding the array, not the array itself: the texts a and b become
  // the text ["a","b"], which textListAt decodes again.
  return array.dump();
}
