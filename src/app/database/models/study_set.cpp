#include "database/models/study_set.h"

#include "database/models/row_values.h"
#include "toolkit/storage/stored_path.h"
#include "utils/app_paths.h"

namespace {

tk::Json optionalText(const std::optional<QString>& text) { return text ? tk::toJson(*text) : tk::Json(); }

QStringList tagsFromRow(const tk::Json& map) {
  QStringList tags;
  if (RowValues::isAbsentOrNull(map, "tags")) return tags;
  const tk::Json list = RowValues::jsonTextAt(map, "tags");
  if (!list.is_array()) throw tk::JsonError("\"tags\" is not a list: " + list.dump());
  for (const auto& tag : list) tags << tk::json::textForm(tag);
  return tags;
}

}  // namespace

tk::Json StudySet::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["dir"] = dir.toStdString();
  map["ownerAccountId"] = ownerAccountId.toStdString();
  map["coverPath"] = optionalText(coverPath);
  map["description"] = optionalText(description);
  map["tags"] = RowValues::jsonText(RowValues::textListJson(tags)).toStdString();
  map["isProtected"] = isProtected ? 1 : 0;
  map["passwordSalt"] = optionalText(passwordSalt);
  map["passwordHash"] = optionalText(passwordHash);
  map["creationTime"] = RowValues::millis(creationTime);
  map["lastOpenTime"] = RowValues::millis(lastOpenTime);
  map["trashedAt"] = RowValues::optionalMillis(trashedAt);
  return map;
}

StudySet StudySet::fromMap(const tk::Json& map) {
  return {
      .id = tk::json::textAt(map, "id"),
      .name = tk::json::textAt(map, "name"),
      .dir = tk::json::textAt(map, "dir"),
      .ownerAccountId = RowValues::textOr(map, "ownerAccountId", {}),
      .coverPath = tk::json::optionalTextAt(map, "coverPath"),
      .description = tk::json::optionalTextAt(map, "description"),
      .tags = tagsFromRow(map),
      .isProtected = tk::json::flagAt(map, "isProtected"),
      .passwordSalt = tk::json::optionalTextAt(map, "passwordSalt"),
      .passwordHash = tk::json::optionalTextAt(map, "passwordHash"),
      .creationTime = RowValues::timeAt(map, "creationTime"),
      .lastOpenTime = RowValues::timeAt(map, "lastOpenTime"),
      .trashedAt = RowValues::optionalTimeAt(map, "trashedAt"),
  };
}

StudySet StudySet::copyWith(const Changes& changes) const {
  StudySet copy = *this;
  copy.name = changes.name.value_or(name);
  copy.dir = changes.dir.value_or(dir);
  copy.ownerAccountId = changes.ownerAccountId.value_or(ownerAccountId);
  if (changes.coverPath) copy.coverPath = changes.coverPath;
  if (changes.tags) copy.tags = *changes.tags;
  copy.isProtected = changes.isProtected.value_or(isProtected);
  if (changes.passwordSalt) copy.passwordSalt = changes.passwordSalt;
  if (changes.passwordHash) copy.passwordHash = changes.passwordHash;
  copy.lastOpenTime = changes.lastOpenTime.value_or(lastOpenTime);
  if (changes.trashedAt) copy.trashedAt = changes.trashedAt;
  if (changes.clearCoverPath) copy.coverPath.reset();
  if (changes.clearProtection) {
    copy.isProtected = false;
    copy.passwordSalt.reset();
    copy.passwordHash.reset();
  }
  if (changes.clearTrashedAt) copy.trashedAt.reset();
  return copy;
}

QCoro::Task<QString> StudySet::directoryAsync() const { return AppPaths::studySetDirectoryAsync(id); }

bool StudySet::hasBuiltInCover() const { return coverPath && coverPath->startsWith(QStringLiteral("assets/")); }

QCoro::Task<std::optional<QString>> StudySet::coverFileAsync() const {
  if (!coverPath || hasBuiltInCover()) co_return std::nullopt;
  const QString stored = *coverPath;
  const QString folder = co_await directoryAsync();
  co_return tk::StoredPath::resolve(folder, stored);
}
