#pragma once

#include "database/models/text_or_picture_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// The picture file of a picture object, for commands that take it away and
// bring it back. Its stored name is resolved inside the study set's own
// folder only; a name that leaves it gives no path, so nothing outside is
// ever read, written or deleted.
class CommandPictureFile {
 public:
  // None for a text object or a name that leaves the folder.
  static QCoro::Task<std::optional<QString>> resolvePathAsync(TextOrPictureInfo object);
  // None when the file cannot be resolved or is missing.
  static QCoro::Task<std::optional<QByteArray>> readBytesAsync(TextOrPictureInfo object);
  // Writes the bytes to the resolved path, replacing it. Raises when the
  // write fails; false when the path cannot be resolved.
  static QCoro::Task<bool> restoreAsync(TextOrPictureInfo object, QByteArray bytes);
  // Deletes the file unless another object row of the study set names it.
  static QCoro::Task<void> deleteUnlessSharedAsync(TextOrPictureInfo object);
};
