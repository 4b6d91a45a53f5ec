/*
 * Converts the package manifest between its C++ structs and JSON, checking each field on the way
 * in. ExportManifest::fromJson first settles whether the format is supported, then reads its own
 * fields and hands the nested objects to StudySetManifest and EncryptedDatabaseSection. The small
 * helpers decide what absent, null, empty or mistyped values mean, and raise FormatError with the
 * message their caller supplies. The toJson methods must write the same keys that the fromJson
 * methods read.
 */
#include "import_export/export_manifest.h"

#include "base/format_error.h"

namespace {

// valueAt returns a reference, so the null it gives for a missing key has to be an object that
// outlives the call.
const tk::Json kNull = nullptr;

// Callers cannot tell a missing key from an explicit null; both arrive as null.
const tk::Json& valueAt(const tk::Json& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? kNull : *found;
}

bool isSupportedFormat(const tk::Json& map) {
  const tk::Json& version = valueAt(map, "format_version");
  // The type is tested before the number is read, so a version written as "1" or 1.0 is refused
  // instead of converted. Lower versions than the current one pass.
  return valueAt(map, "format") == ExportManifest::packageFormat.toStdString() && version.is_number_integer() &&
         version.get<qint64>() <= ExportManifest::packageFormatVersion;
}

QStringList textForms(const tk::Json& array) {
  QStringList texts;
  for (const auto& element : array) texts << tk::json::textForm(element);
  return texts;
}

QDateTime parseIsoDateTime(const QString& text) {
  const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  // An unreadable date yields an invalid QDateTime and no error, so it has to be tested here.
  if (!parsed.isValid()) throw FormatError(QStringLiteral("Invalid date format: ") + text);
  return parsed;
}

tk::Json nullableText(const std::optional<QString>& text) { return text ? tk::Json(text->toStdString()) : kNull; }

// Absent or null gives none, text gives that text even when it is empty, and other types raise the
// caller's message.
std::optional<QString> readNullableText(const tk::Json& map, const char* key, const QString& failure) {
  const tk::Json& value = valueAt(map, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw FormatError(failure);
  return tk::json::toText(value);
}

QString requireNonEmptyText(const tk::Json& map, const char* key, const QString& failure) {
  const tk::Json& value = valueAt(map, key);
  // The type test comes first, as get_ref on a value that is not a string would raise the JSON
  // library's own error in place of FormatError.
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) throw FormatError(failure);
  return tk::json::toText(value);
}

}  // namespace

StudySetManifest StudySetManifest::fromJson(const tk::Json& map) {
  const QString incomplete = QStringLiteral("学习集导出包学习集信息不完整");
  StudySetManifest manifest;
  // Checked before the other fields, so a missing name gets its own message; the rest share the
  // general one.
  manifest.name = requireNonEmptyText(map, "name", QStringLiteral("学习集导出包缺少学习集名称"));
  const tk::Json& tags = valueAt(map, "tags");
  const tk::Json& isProtected = valueAt(map, "is_protected");
  if (!tags.is_array() || !isProtected.is_boolean()) throw FormatError(incomplete);
  manifest.tags = textForms(tags);
  manifest.isProtected = isProtected.get<bool>();
  manifest.coverPath = readNullableText(map, "cover_path", incomplete);
  manifest.passwordSalt = readNullableText(map, "password_salt", incomplete);
  manifest.passwordHash = readNullableText(map, "password_hash", incomplete);
  return manifest;
}

tk::Json StudySetManifest::toJson() const {
  // The explicit array keeps an empty tag list an array, which fromJson insists on.
  tk::Json tagList = tk::Json::array();
  for (const QString& tag : tags) tagList.push_back(tag.toStdString());
  // Unset optional fields are written as null and not left out; readNullableText reads either as
  // none.
  return {{"name", name.toStdString()},       {"tags", tagList},
          {"cover_path", nullableText(coverPath)}, {"is_protected", isProtected},
          {"password_salt", nullableText(passwordSalt)}, {"password_hash", nullableText(passwordHash)}};
}

EncryptedDatabaseSection EncryptedDatabaseSection::fromJson(const tk::Json& map) {
  EncryptedDatabaseSection section;
  section.file = requireNonEmptyText(map, "file", QStringLiteral("学习集导出包缺少加密数据库文件路径"));
  // Only presence is checked here; the vector stays base64 text and is not decoded.
  section.initializationVector =
      requireNonEmptyText(map, "initialization_vector", QStringLiteral("学习集导出包缺少数据库加密向量"));
  return section;
}

tk::Json EncryptedDatabaseSection::toJson() const {
  return {{"file", file.toStdString()}, {"initialization_vector", initializationVector.toStdString()}};
}

QString ExportManifest::_requireString(const tk::Json& map, const char* key) {
  return requireNonEmptyText(map, key, QStringLiteral("学习集导出包缺少必需字段: ") + QLatin1String(key));
}

// The result refers into the given map, so that map must outlive it. The shared null is never
// returned, because it fails the object test.
const tk::Json& ExportManifest::_requireMap(const tk::Json& map, const char* key) {
  const tk::Json& value = valueAt(map, key);
  if (!value.is_object()) throw FormatError(QStringLiteral("学习集导出包字段格式错误: ") + QLatin1String(key));
  return value;
}

// Falls back to 1 for whatever is not a positive integer: 7 and "7" give 7, while 0, -3, 2.5,
// "abc" and a missing value give 1.
qint64 ExportManifest::_parseIntWithDefault(const tk::Json& value) {
  if (value.is_number_integer()) return value.get<qint64>() > 0 ? value.get<qint64>() : 1;
  if (value.is_string()) {
    bool ok = false;
    const qint64 parsed = tk::json::toText(value).toLongLong(&ok);
    if (ok && parsed > 0) return parsed;
  }
  return 1;
}

ExportManifest ExportManifest::fromJson(const tk::Json& map) {
  // Comes before the field checks, so that a foreign or newer package is reported as unsupported
  // and not as lacking some field.
  if (!map.is_object() || !isSupportedFormat(map)) throw FormatError(QStringLiteral("不支持的学习集导出包格式或版本"));
  const tk::Json& tables = valueAt(map, "database_tables");
  if (!tables.is_array()) throw FormatError(QStringLiteral("学习集导出包缺少数据库表清单"));
  ExportManifest manifest;
  // at() cannot fail for these two keys, since isSupportedFormat has already found both with
  // fitting values.
  manifest.format = tk::json::toText(map.at("format"));
  manifest.formatVersion = map.at("format_version").get<qint64>();
  manifest.version = _requireString(map, "version");
  manifest.generatedAt = parseIsoDateTime(_requireString(map, "generated_at"));
  manifest.generator = _requireString(map, "generator");
  manifest.projectId = _requireString(map, "project_id");
  manifest.projectName = _requireString(map, "project_name");
  manifest.studySet = StudySetManifest::fromJson(_requireMap(map, "study_set"));
  manifest.database = EncryptedDatabaseSection::fromJson(_requireMap(map, "database"));
  manifest.documents = _requireString(map, "documents");
  manifest.databaseTables = textForms(tables);
  // Required and non-empty, so a draft without its checksum cannot be read back.
  manifest.md5Checksum = _requireString(map, "md5Checksum");
  // The one lenient field: a manifest without it is taken as content schema 1 instead of being
  // refused.
  manifest.contentSchemaVersion = _parseIntWithDefault(valueAt(map, "content_schema_version"));
  return manifest;
}

tk::Json ExportManifest::toJson() const {
  tk::Json tables = tk::Json::array();
  for (const QString& table : databaseTables) tables.push_back(table.toStdString());
  // The time is converted to UTC before writing, so the text does not depend on the time zone of
  // the exporting machine.
  return {{"version", version.toStdString()},
          {"format", format.toStdString()},
          {"format_version", formatVersion},
          {"generated_at", generatedAt.toUTC().toString(Qt::ISODateWithMs).toStdString()},
          {"generator", generator.toStdString()},
          {"project_id", projectId.toStdString()},
          {"project_name", projectName.toStdString()},
          {"study_set", studySet.toJson()},
          {"database", database.toJson()},
          {"documents", documents.toStdString()},
          {"database_tables", tables},
          {"md5Checksum", md5Checksum.toStdString()},
          {"content_schema_version", contentSchemaVersion}};
}

// Replaces only the checksum, in a copy; the draft it is called on stays unchanged.
ExportManifest ExportManifest::copyWith(const QString& checksum) const {
  ExportManifest copy = *this;
  copy.md5Checksum = checksum;
  return copy;
}
