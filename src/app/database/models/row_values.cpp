#include "database/models/row_values.h"

#include <cmath>

namespace RowValues {

namespace {

const tk::Json& memberOrNull(const tk::Json& map, std::string_view key) {
  static const tk::Json null;
  const auto it = map.find(key);
  return it == map.end() ? null : *it;
}

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

}  // namespace

qint64 msOf(const QDateTime& time) { return time.toMSecsSinceEpoch(); }

tk::Json optionalMs(const std::optional<QDateTime>& time) { return time ? tk::Json(msOf(*time)) : tk::Json(); }

QDateTime timeAt(const tk::Json& map, std::string_view key) {
  return QDateTime::fromMSecsSinceEpoch(tk::json::integerAt(map, key));
}

std::optional<QDateTime> optionalTimeAt(const tk::Json& map, std::string_view key) {
  const auto ms = tk::json::optionalIntegerAt(map, key);
  if (!ms) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*ms);
}

qint64 truncatedIntegerAt(const tk::Json& map, std::string_view key, qint64 fallback) {
  if (memberOrNull(map, key).is_null()) return fallback;
  return truncatedIntegerAt(map, key);
}

qint64 truncatedIntegerAt(const tk::Json& map, std::string_view key) {
  const tk::Json& value = memberOrNull(map, key);
  if (value.is_number_integer()) return value.get<qint64>();
  return static_cast<qint64>(std::trunc(tk::json::toReal(value, key)));
}

QDateTime truncatedTimeAt(const tk::Json& map, std::string_view key) {
  return QDateTime::fromMSecsSinceEpoch(truncatedIntegerAt(map, key));
}

int flag(bool value) { return value ? 1 : 0; }

tk::Json optionalText(const std::optional<QString>& text) { return text ? tk::toJson(*text) : tk::Json(); }

tk::Json textListJson(const QStringList& texts) {
  tk::Json list = tk::Json::array();
  for (const auto& text : texts) list.push_back(text.toStdString());
  return list.dump();
}

QStringList textListAt(const tk::Json& map, std::string_view key) {
  const tk::Json list = jsonTextAt(map, key);
  if (!list.is_array()) throw FormatError(keyText(key) + QStringLiteral(" 不是文本列表"));
  QStringList texts;
  for (const auto& item : list) texts << tk::json::toText(item, key);
  return texts;
}

tk::Json jsonTextAt(const tk::Json& map, std::string_view key) { return tk::json::parse(tk::json::textAt(map, key)); }

int indexFromMap(const tk::Json& map, std::string_view key, int count) {
  const qint64 index = tk::json::integerAt(map, key);
  if (index < 0 || index >= count) {
    throw FormatError(QStringLiteral("%1 的取值 %2 超出范围").arg(keyText(key)).arg(index));
  }
  return static_cast<int>(index);
}

}  // namespace RowValues
