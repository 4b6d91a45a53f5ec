/*
 * Converts backup record values of differing JSON kinds, falling back where a value cannot be
 * read.
 */
#include "api/models/study_set_backup_json.h"

#include "api/models/model_json.h"

#include <cmath>
#include <limits>

namespace study_set_backup_json {

QString textAt(const tk::Json& map, const char* key) {
  const tk::Json* value = model_json::present(map, key);
  return value ? tk::json::textForm(*value) : QString();
}

qint64 parseInt(const tk::Json* value) {
  if (!value) return 0;
  // Integers skip the double path, which would lose digits above 2^53.
  if (value->is_number_integer()) return value->get<qint64>();
  if (value->is_number_float()) {
    const double number = std::trunc(value->get<double>());
    // The limit rounds up to 2^63 as a double, so the strict comparison keeps out the first value
    // that would overflow the cast.
    const bool fits = std::isfinite(number) && std::abs(number) < static_cast<double>(std::numeric_limits<qint64>::max());
    return fits ? static_cast<qint64>(number) : 0;
  }
  if (!value->is_string()) return 0;
  bool parsed = false;
  // " 42 " gives 42, but "12.9" gives 0.
  const qint64 number = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&parsed);
  return parsed ? number : 0;
}

QDateTime parseLocalDateTime(const tk::Json* value, const QDateTime& fallback) {
  if (!value || value->is_null()) return fallback;
  const QDateTime parsed = QDateTime::fromString(tk::json::textForm(*value), Qt::ISODateWithMs);
  return parsed.isValid() ? parsed.toLocalTime() : fallback;
}

}  // namespace study_set_backup_json
