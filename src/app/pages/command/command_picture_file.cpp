/*
 * Reads, restores and deletes the file behind a picture object. Every operation first resolves the
 * path from the study set's folder and stops when there is none.
 */
#include "pages/command/command_picture_file.h"

#include "database/db_helper.h"
#include "database/models/study_set.h"
#include "pages/command/replace_file_bytes.h"
#include "toolkit/json/json.h"

#include <QFile>

QCoro::Task<std::optional<QString>> CommandPictureFile::resolvePathAsync(TextOrPictureInfo object) {
  // Objects of other types have no picture file, so callers get nullopt.
  if (object.type != EDrawType::picture) co_return std::nullopt;
  const QString folder = co_await StudySet{.id = object.studySetId, .name = {}, .dir = {}}.directoryAsync();
  co_return object.resolvePicturePath(folder);
}

QCoro::Task<std::optional<QByteArray>> CommandPictureFile::readBytesAsync(TextOrPictureInfo object) {
  const auto path = co_await resolvePathAsync(std::move(object));
  if (!path) co_return std::nullopt;
  QFile file(*path);
  // A file that cannot be opened gives nullopt, while an empty file gives empty bytes.
  if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
  co_return file.readAll();
}

QCoro::Task<bool> CommandPictureFile::restoreAsync(TextOrPictureInfo object, QByteArray bytes) {
  const auto path = co_await resolvePathAsync(std::move(object));
  if (!path) co_return false;
  replaceFileBytes(*path, bytes);
  co_return true;
}

QCoro::Task<void> CommandPictureFile::deleteUnlessSharedAsync(TextOrPictureInfo object) {
  const auto path = co_await resolvePathAsync(object);
  if (!path) co_return;
  const auto database = co_await DBHelper::instance().database();
  // Looks for another picture in the same study set with the same data; one row is enough to keep
  // the file. The object's own id is left out, so its row may still exist.
  const tk::SqlRows others = co_await database->query(
      QStringLiteral("SELECT 1 FROM \"TextOrPictureInfos\" WHERE \"studySetId\" = ? AND \"type\" = ? AND \"data\" = ? "
                     "AND \"id\" <> ? LIMIT 1"),
      {object.studySetId.toStdString(), int(EDrawType::picture), object.data.toStdString(), object.id.toStdString()});
  if (others.empty()) QFile::remove(*path);
}
