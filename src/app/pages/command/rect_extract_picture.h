#pragma once

#include "database/models/doc_card_content.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// The picture file of a rectangle extraction. A re-cut rewrites it in place
// under the same name; every write drops the decoded images of the file.
class RectExtractPicture {
 public:
  // None without a picture name, or when the name leaves the study set's
  // folder: nothing outside it is ever written or deleted.
  static QCoro::Task<std::optional<QString>> resolvePathAsync(DocCardContent content);
  // The same for a rectangle extraction only; none for other contents.
  static QCoro::Task<std::optional<QString>> resolveExtractionPathAsync(DocCardContent content);
  // The file's bytes; none when it does not exist.
  static std::optional<QByteArray> read(const QString& path);
  // False when the file could not be written.
  static bool write(const QString& path, const QByteArray& bytes);
  // Writes the backup back, or deletes the file when there was none.
  static bool restore(const QString& path, const std::optional<QByteArray>& backup);
  // Deletes the file of the content unless another content row of its study
  // set names the same picture: contents may share one file. True when the
  // file is gone.
  static QCoro::Task<bool> removeUnlessSharedAsync(DocCardContent content, QString path);

 private:
  static void dropDecodedImages(const QString& path);
};
