/*
 * Reads sync records without raising over a missing key or an unexpected kind of value. The keyed
 * readers look a member up through memberOrNull, which gives a null value for anything absent, and
 * then convert it, so each reader has one place that decides its fallback. Versions build on the
 * integer reader, and the blob references and payload text have readers of their own.
 */
#include "api/models/sync_wire_reading.h"

#include <cmath>

namespace sync_wire_reading {

namespace {

qint64 parsedInteger(const QString& text) {
  QString trimmed = text.trimmed();
  bool negative = false;
  // The sign comes off first so that the prefix test sees "0x" at the start: " -0x1F " becomes
  // "0x1F", is read as 31 and returned as -31.
  if (trimmed.startsWith(u'+') || trimmed.startsWith(u'-')) {
    negative = trimmed.startsWith(u'-');
    trimmed.remove(0, 1);
  }
  bool ok = false;
  const qint64 value = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? trimmed.mid(2).toLongLong(&ok, 16)
                                                                                     : trimmed.toLongLong(&ok, 10);
  // The whole text must be a number, so "12abc" gives 0, not 12.
  if (!ok) return 0;
  return negative ? -value : value;
}

}  // namespace

const tk::Json& memberOrNull(const tk::Json& map, const char* key) {
  // Static because a reference to it is returned. A found member is a reference into the map,
  // which must outlive its use.
  static const tk::Json absent;
  if (!map.is_object()) return absent;
  const auto it = map.find(key);
  return it == map.end() ? absent : *it;
}

qint64 integer(const tk::Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number()) {
    const double real = value.get<double>();
    // Truncates towards zero: 3.9 gives 3 and -3.9 gives -3.
    return std::isfinite(real) ? static_cast<qint64>(std::trunc(real)) : 0;
  }
  if (value.is_null()) return 0;
  return parsedInteger(tk::json::textForm(value));
}

qint64 version(const tk::Json& value) {
  const qint64 read = integer(value);
  // Versions start at 1, so a missing, unreadable, zero or negative one reads as 1.
  return read < 1 ? 1 : read;
}

qint64 integerAt(const tk::Json& map, const char* key) { return integer(memberOrNull(map, key)); }

qint64 versionAt(const tk::Json& map, const char* key) { return version(memberOrNull(map, key)); }

bool flagAt(const tk::Json& map, const char* key) {
  const tk::Json& value = memberOrNull(map, key);
  // Only a JSON true counts; the number 1 and the text "true" read as false.
  return value.is_boolean() && value.get<bool>();
}

std::optional<QDateTime> isoDateAt(const tk::Json& map, const char* key) {
  const tk::Json& value = memberOrNull(map, key);
  if (value.is_null()) return std::nullopt;
  const QString text = tk::json::textForm(value);
  QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
  // A second try in the format without milliseconds, before the date counts as absent.
  if (!date.isValid()) date = QDateTime::fromString(text, Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date;
}

std::optional<QDateTime> dateFromMillis(const tk::Json& value) {
  // A fraction or a text gives nothing, unlike integer(), which converts both.
  if (!value.is_number_integer()) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(value.get<qint64>());
}

std::vector<std::pair<QString, qint64>> schemaVersionMap(const tk::Json& object) {
  std::vector<std::pair<QString, qint64>> versions;
  if (!object.is_object()) return versions;
  for (const auto& [type, value] : object.items()) {
    // Entries without a type name are dropped; a version below 1 is raised to 1.
    if (!type.empty()) versions.emplace_back(QString::fromStdString(type), version(value));
  }
  return versions;
}

tk::Json schemaVersionMapToJson(const std::vector<std::pair<QString, qint64>>& versions) {
  tk::Json object = tk::Json::object();
  for (const auto& [type, version] : versions) object[type.toStdString()] = version;
  return object;
}

QString textAt(const tk::Json& map, const char* key, const QString& fallback) {
  const tk::Json& value = memberOrNull(map, key);
  return value.is_null() ? fallback : tk::json::textForm(value);
}

std::vector<QMap<QString, QString>> blobRefs(const QString& jsonText) {
  // Text that does not parse becomes a null value, which blobRefsValue reads as an empty list.
  return blobRefsValue(tk::json::tryParse(jsonText.toStdString()).value_or(tk::Json()));
}

std::vector<QMap<QString, QString>> blobRefsValue(const tk::Json& value) {
  std::vector<QMap<QString, QString>> refs;
  if (!value.is_array()) return refs;
  for (const auto& element : value) {
    if (!element.is_object()) continue;
    QMap<QString, QString> ref;
    for (const auto& [key, value] : element.items()) {
      QString name = QString::fromStdString(key);
      // Lowers the first letter, so "BlobId" and "blobId" reach the same key. When an element has
      // both, the one visited later replaces the other.
      if (!name.isEmpty()) name[0] = name[0].toLower();
      ref.insert(name, tk::json::textForm(value));
    }
    refs.push_back(ref);
  }
  return refs;
}

}  // namespace sync_wire_reading

tk::Json _decodePayload(const QString& text) {
  const auto decoded = tk::json::tryParse(text.toStdString());
  // Valid JSON of another kind, such as [1], also gives an empty object, so callers can look up
  // keys without checking the kind.
  return decoded && decoded->is_object() ? *decoded : tk::Json::object();
}
