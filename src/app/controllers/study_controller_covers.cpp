/*
 * Gives a study set a new cover, either copied from an image file or written from bytes. Both
 * routes put the image under a fresh random name in the set's ".meta" folder and pass its path to
 * _storeManagedCoverAsync, which records it through the repository, removes the cover it replaces
 * and updates the shown set. The new file is complete before the record points to it, and the old
 * one goes only after the record has changed.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>
#include <filesystem>

#include "controllers/study_controller.h"
#include "utils/path_segments.h"

namespace {

// The suffix may come with or without its dot and in any case: "PNG" and ".png" both give ".png",
// while an empty one or a lone dot falls back to ".jpg".
QString normalizeCoverExtension(const QString& extension) {
  const QString lower = extension.trimmed().toLower();
  if (lower.isEmpty() || lower == QStringLiteral(".")) return QStringLiteral(".jpg");
  return lower.startsWith(QLatin1Char('.')) ? lower : QLatin1Char('.') + lower;
}

// A new managed cover file in the set's ".meta" folder, created with it.
QString newManagedCoverPath(const QString& directory, const QString& extension) {
  const QString meta = QDir(directory).filePath(QStringLiteral(".meta"));
  std::filesystem::create_directories(meta.toStdU16String());
  return QDir(meta).filePath(QStringLiteral("cover_") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                             normalizeCoverExtension(extension));
}

[[noreturn]] void raiseFileError(const char* what, const QString& path) {
  throw std::filesystem::filesystem_error(what, path.toStdU16String(), std::make_error_code(std::errc::io_error));
}

}  // namespace

bool StudyController::usesDefaultCover(const StudySet& studySet) {
  return !studySet.coverPath || studySet.coverPath->trimmed().isEmpty() || studySet.hasBuiltInCover();
}

void StudyController::_deleteManagedCoverIfNeeded(const std::optional<QString>& oldPath, const QString& newPath,
                                                  const QString& directory) {
  if (!oldPath || oldPath->isEmpty() || !QFileInfo(*oldPath).isAbsolute()) return;
  const auto style = PathSegments::platformStyle();
  const PathSegments old = PathSegments::parse(*oldPath, style);
  const PathSegments meta = PathSegments::parse(QDir(directory).filePath(QStringLiteral(".meta")), style);
  // A cover outside this set's ".meta" folder is not managed here and stays on disk. An old path
  // equal to the new one is the cover now in use.
  if (!old.isInside(meta) || old.equals(PathSegments::parse(newPath, style))) return;
  QFile::remove(old.normalized());
}

QCoro::Task<bool> StudyController::_storeManagedCoverAsync(StudySet studySet, QString coverPath) {
  if (!co_await _studySetRepos.updateCoverPathAsync(studySet.id, coverPath)) co_return false;
  // studySet was read before the update, so its coverPath still names the previous image.
  _deleteManagedCoverIfNeeded(studySet.coverPath, coverPath, co_await studySet.directoryAsync());
  _upsertVisibleStudySet(studySet.copyWith({.coverPath = coverPath}));
  co_return true;
}

QCoro::Task<bool> StudyController::updateStudySetCoverAsync(QString id, QString imageFilePath) {
  const auto self = shared_from_this();
  const auto stored = co_await _studySetRepos.getAsync(id);
  if (!stored || !QFileInfo(imageFilePath).isFile()) co_return false;
  const QString target = newManagedCoverPath(co_await stored->directoryAsync(), QFileInfo(imageFilePath).suffix());
  if (!QFile::copy(imageFilePath, target)) raiseFileError("复制封面失败", target);
  co_return co_await _storeManagedCoverAsync(*stored, target);
}

QCoro::Task<bool> StudyController::updateStudySetCoverFromBytesAsync(QString id, QByteArray bytes) {
  const auto self = shared_from_this();
  const auto stored = co_await _studySetRepos.getAsync(id);
  if (!stored || bytes.isEmpty()) co_return false;
  const QString target = newManagedCoverPath(co_await stored->directoryAsync(), QStringLiteral(".png"));
  // QSaveFile puts the data at target only on commit(), so a short write leaves no partial image
  // there.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    raiseFileError("写入封面失败", target);
  }
  co_return co_await _storeManagedCoverAsync(*stored, target);
}
