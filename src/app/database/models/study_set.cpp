/*
 * Maps a study set to and from its row, makes changed copies and locates its folder and cover.
 * Reading is strict for most fields but lenient for tags, whose damage costs the set its tags and
 * not its place in the list. File lookups start from the id through directoryAsync, and a cover
 * name is then resolved against that folder.
 */
#include "database/models/study_set.h"

#include "database/models/record_values.h"
#include "toolkit/storage/stored_path.h"
#include "base/app_paths.h"

#include <QDebug>

namespace {

// Tags only sort and filter the list: a set whose tags are damaged is
// still shown, without them, rather than hidden with all it holds.
QStringList tagsFromRow(const tk::Json& map) {
  QStringList tags;
  if (RecordValues::isAbsentOrNull(map, "tags")) return tags;
  try {
    // Entries are taken by their text form, so a tag need not be stored as a JSON string.
    for (const auto& tag : RecordValues::jsonListAt(map, "tags")) tags << tk::json::textForm(tag);
  } catch (const tk::JsonError& error) {
    qWarning().noquote() << QStringLiteral("学习集标签无法读取，按无标签显示：id=%1, error=%2")
                                .arg(tk::json::textForm(map.value("id", tk::Json())), QString::fromUtf8(error.what()));
    // Returns a fresh list, not the one being filled, so that a failure part of the way through
    // gives no tags instead of some of them. Errors other than tk::JsonError still reach the
    // caller.
    return {};
  }
  return tags;
}

}  // namespace

tk::Json StudySet::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["dir"] = dir.toStdString();
  map["ownerAccountId"] = ownerAccountId.toStdString();
  map["coverPath"] = RecordValues::optionalText(coverPath);
  map["description"] = RecordValues::optionalText(description);
  map["tags"] = RecordValues::textListJsonText(tags);
  map["isProtected"] = RecordValues::flag(isProtected);
  map["passwordSalt"] = RecordValues::optionalText(passwordSalt);
  map["passwordHash"] = RecordValues::optionalText(passwordHash);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastOpenTime"] = RecordValues::millis(lastOpenTime);
  map["trashedAt"] = RecordValues::optionalMillis(trashedAt);
  return map;
}

// A row without an owner reads with an empty ownerAccountId, not with guestOwnerId.
StudySet StudySet::fromMap(const tk::Json& map) {
  return {
      .id = tk::json::textAt(map, "id"),
      .name = tk::json::textAt(map, "name"),
      .dir = tk::json::textAt(map, "dir"),
      .ownerAccountId = RecordValues::textOr(map, "ownerAccountId", {}),
      .coverPath = tk::json::optionalTextAt(map, "coverPath"),
      .description = tk::json::optionalTextAt(map, "description"),
      .tags = tagsFromRow(map),
      .isProtected = tk::json::flagAt(map, "isProtected"),
      .passwordSalt = tk::json::optionalTextAt(map, "passwordSalt"),
      .passwordHash = tk::json::optionalTextAt(map, "passwordHash"),
      .creationTime = RecordValues::timeAt(map, "creationTime"),
      .lastOpenTime = RecordValues::timeAt(map, "lastOpenTime"),
      .trashedAt = RecordValues::optionalTimeAt(map, "trashedAt"),
  };
}

// Sets new values first and applies the clear flags last, so a flag wins over a value given for
// the same field. The flags exist because an unset optional already means "keep".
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
  // Flag, salt and hash go together, so no leftover salt or hash stays on an unprotected set. This
  // overrides isProtected = true in the same Changes.
  if (changes.clearProtection) {
    copy.isProtected = false;
    copy.passwordSalt.reset();
    copy.passwordHash.reset();
  }
  if (changes.clearTrashedAt) copy.trashedAt.reset();
  return copy;
}

QCoro::Task<QString> StudySet::directoryAsync() const { return AppPaths::studySetDirectoryAsync(id); }

// A set without a cover gives false; "assets/a.png" gives true and "cover.png" false.
bool StudySet::hasBuiltInCover() const { return coverPath && coverPath->startsWith(QStringLiteral("assets/")); }

QCoro::Task<std::optional<QString>> StudySet::coverFileAsync() const {
  // A built-in picture is not a file of the set's folder, so it must be ruled out before the path
  // is resolved there.
  if (!coverPath || hasBuiltInCover()) co_return std::nullopt;
  // Copied before the wait, as this object may no longer exist when the coroutine resumes.
  const QString stored = *coverPath;
  const QString folder = co_await directoryAsync();
  co_return tk::StoredPath::resolve(folder, stored);
}
