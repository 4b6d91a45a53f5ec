/*
 * Gives record readers one rule for absent values: a missing key and a null both take the
 * fallback. The keyed readers go through the same lookup, which raises tk::JsonError for a record
 * that is no object.
 */
#include "api/models/model_json.h"

namespace model_json {

const tk::Json* present(const tk::Json& map, const char* key) {
  if (!map.is_object()) throw tk::JsonError(std::string("a record is not a JSON object, reading ") + key);
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  // Points into the map, so it is valid only while the map lives unchanged.
  return &*it;
}

QString textOr(const tk::Json& map, const char* key, const QString& fallback) {
  const tk::Json* value = present(map, key);
  return value ? tk::json::toText(*value, key) : fallback;
}

QDateTime dateTimeOr(const tk::Json& value, const QDateTime& fallback) {
  if (value.is_number_integer()) return QDateTime::fromMSecsSinceEpoch(value.get<qint64>());
  // A fraction, a boolean or an empty text stops here, before the ISO 8601 parser.
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return fallback;
  const QDateTime parsed = QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
  return parsed.isValid() ? parsed : fallback;
}

QDateTime dateTimeAtOr(const tk::Json& map, const char* key, const QDateTime& fallback) {
  const tk::Json* value = present(map, key);
  return value ? dateTimeOr(*value, fallback) : fallback;
}

std::string dateTimeText(const QDateTime& time) { return time.toString(Qt::ISODateWithMs).toStdString(); }

}  // namespace model_json
