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
// epoch, enums by index, colours as 32-bit ARGB, nested lists and maps as
// JSON text. Readers raise tk::JsonError for a missing or mistyped value and
// std::out_of_range for an index or time out of range.
class RowValues {
 public:
  static qint64 millis(const QDateTime& time) { return time.toMSecsSinceEpoch(); }
  static tk::Json optionalMillis(const std::optional<QDateTime>& time);
  static QDateTime timeAt(const tk::Json& map, std::string_view key);
  static std::optional<QDateTime> optionalTimeAt(const tk::Json& map, std::string_view key);

  template <typename E>
  static E indexAt(const tk::Json& map, std::string_view key, int count) {
    const qint64 index = tk::json::integerAt(map, key);
    if (index < 0 || index >= count) {
      throw std::out_of_range("index " + std::to_string(index) + " of \"" + std::string(key) + "\" is out of range");
    }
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
  // The same, cut towards zero to an integer.
  static qint64 truncatedOr(const tk::Json& map, std::string_view key, qint64 fallback);
  // Absent or null gives the fallback; any other value must be an integer.
  static qint64 integerOr(const tk::Json& map, std::string_view key, qint64 fallback);
  // Absent or null gives the fallback; any other value must be a text.
  static QString textOr(const tk::Json& map, std::string_view key, const QString& fallback);

  // A text member that holds JSON, decoded.
  static tk::Json jsonTextAt(const tk::Json& map, std::string_view key);
  static bool isAbsentOrNull(const tk::Json& map, std::string_view key);
  // The member, or null when it is absent.
  static const tk::Json& memberOrNull(const tk::Json& map, std::string_view key);

  static QStringList textList(const tk::Json& array, std::string_view key);
  static tk::Json textListJson(const QStringList& texts);
  static QString jsonText(const tk::Json& value) { return tk::json::dump(value); }
};
