/*
 * Finds, reads, replaces and deletes the picture file behind an extraction. Callers resolve the
 * path first and pass it to the other methods. Writing and deleting both end in dropDecodedImages,
 * because the path stays the same and cached images would otherwise show the old picture.
 */
#include "pages/command/rect_extract_picture.h"

#include "controllers/mind_map_controller.h"
#include "database/db_helper.h"
#include "database/models/study_set.h"
#include "base/registered_controller.h"
#include "pages/command/replace_file_bytes.h"
#include "utils/image_helper.h"

#include <QDebug>
#include <QFile>

#include <exception>

QCoro::Task<std::optional<QString>> RectExtractPicture::resolvePathAsync(DocCardContent content) {
  if (content.extractPicture.isEmpty()) co_return std::nullopt;
  const QString folder = co_await StudySet{.id = content.studysetId, .name = {}, .dir = {}}.directoryAsync();
  co_return content.resolveExtractPicturePath(folder);
}

QCoro::Task<std::optional<QString>> RectExtractPicture::resolveExtractionPathAsync(DocCardContent content) {
  if (content.type != EPickType::rectangleExtract) co_return std::nullopt;
  co_return co_await resolvePathAsync(std::move(content));
}

std::optional<QByteArray> RectExtractPicture::read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

bool RectExtractPicture::write(const QString& path, const QByteArray& bytes) {
  try {
    replaceFileBytes(path, bytes);
  } catch (const std::exception& error) {
    qWarning().noquote() << error.what();
    return false;
  }
  // Reached only after a successful write; a failed one leaves the old file, which the decoded
  // images still match.
  dropDecodedImages(path);
  return true;
}

bool RectExtractPicture::restore(const QString& path, const std::optional<QByteArray>& backup) {
  if (backup) return write(path, *backup);
  // A file that is already missing counts as gone, so repeating the deletion still answers true.
  const bool gone = !QFile::exists(path) || QFile::remove(path);
  dropDecodedImages(path);
  return gone;
}

QCoro::Task<bool> RectExtractPicture::removeUnlessSharedAsync(DocCardContent content, QString path) {
  const auto database = co_await DBHelper::instance().database();
  // The content's own id is excluded, so the answer is the same whether or not its row still
  // exists. One hit is enough to keep the file.
  const auto sharing = co_await database->query(
      QStringLiteral("SELECT id FROM DocCardContents WHERE studysetId = ? AND extractPicture = ? AND id != ? LIMIT 1"),
      {content.studysetId.toStdString(), content.extractPicture.toStdString(), content.id.toStdString()});
  co_return sharing.empty() && restore(path, std::nullopt);
}

void RectExtractPicture::dropDecodedImages(const QString& path) {
  ImageHelper::instance().evictImage(path);
  // The mind map controller may not be registered; then only the image helper's copy is dropped.
  if (const auto mindMaps = registeredController<MindMapController>()) mindMaps->invalidateExtractImage(path);
}
