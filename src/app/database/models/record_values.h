#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QRgb>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// How row maps hold the values of records: times as milliseconds since the
// epoch (read back as that instant, in UTC), flags as 1/0, enums by index,
// colours as 32-bit ARGB, nested lists and maps as JSON text. Readers raise
// tk::JsonError for a missing or mistyped value and std::out_of_range for an
// index or time out of range.
class RecordValues {
 public:
  static qint64 millis(const QDateTime& time) { return time.toMSecsSinceEpoch(); }
  static tk::Json optionalMillis(const std::optional<QDateTime>& time);
  static QDateTime timeAt(const tk::Json& map, std::string_view key);
  // Null or missing reads as none.
  static std::optional<QDateTime> optionalTimeAt(const tk::Json& map, std::string_view key);
  // A time given as any number of milliseconds, its fraction dropped.
  static QDateTime truncatedTimeAt(const tk::Json& map, std::string_view key);

  static int flag(bool value) { return value ? 1 : 0; }
  static tk::Json optionalText(const std::optional<QString>& text);

  template <typename E>
  static E indexAt(const tk::Json& map, std::string_view key, int count) {
    const qint64 index = tk::json::integerAt(map, key);
    if (index < 0 || index >= count) {
      throw std::out_of_range("index " + std::to_string(index) + " of \"" + std::string(key) + "\" is out of range");
    }
    return static_cast<E>(index);
  }
  // Lenient: anything but an integer in 0..count-1 (absent, null, a real, a
  // text, out of range) reads as none.
  template <typename E>
  static std::optional<E> optionalIndexAt(const tk::Json& map, std::string_view key, int count) {
    const tk::Json& value = memberOrNull(map, key);
    if (!value.is_number_integer()) return std::nullopt;
    const qint64 index = value.get<qint64>();
    if (index < 0 || index >= count) return std::nullopt;
    return static_cast<E>(index);
  }
  template <typename E>
  static qint64 index(E value) {
    return static_cast<qint64>(value);
  }

  static QRgb colorAt(const tk::Json& map, std::string_view key);
  static qint64 color(QRgb argb) { return static_cast<qint64>(argb); }

  // Absent or null gives the fallback; any other value must be a number.
  static double realOr(const tk::Json& map, std::string_view key, double fallback);
  // Any number, cut towards zero to an integer; anything else fails.
  static qint64 truncatedAt(const tk::Json& map, std::string_view key);
  // An integer as it is, another number truncated, a text parsed as an
  // integer; nothing for any other value.
  static std::optional<qint64> lenientInteger(const tk::Json& value);
  // The same, but absent or null gives the fallback.
  static qint64 truncatedOr(const tk::Json& map, std::string_view key, qint64 fallback);
  // Absent or null gives the fallback; any other value must be an integer.
  static qint64 integerOr(const tk::Json& map, std::string_view key, qint64 fallback);
  // Absent or null gives the fallback; any other value must be a text.
  static QString textOr(const tk::Json& map, std::string_view key, const QString& fallback);
  // Any value as its text form (see tk::json::textForm); absent or null gives
  // an empty text.
  static QString textFormAt(const tk::Json& map, std::string_view key);

  // A text member that holds JSON, decoded.
  static tk::Json jsonTextAt(const tk::Json& map, std::string_view key);
  // The same, but it fails unless the JSON is an array.
  static tk::Json jsonListAt(const tk::Json& map, std::string_view key);
  static bool isAbsentOrNull(const tk::Json& map, std::string_view key);
  // The member, or null when it is absent.
  static const tk::Json& memberOrNull(const tk::Json& map, std::string_view key);

  // A list of texts as the JSON text of an array, and back; the reader fails
  // unless the member is a text holding an array of texts.
  static tk::Json textListJsonText(const QStringList& texts);
  static QStringList textListAt(const tk::Json& map, std::string_view key);
};
