/*
 * Puts a drawing object back into the store, restoring its picture file beforehand when that is
 * missing.
 */
#include "pages/command/restored_picture_object.h"

#include "controllers/draw_object_controller.h"
#include "pages/command/command_picture_file.h"
#include "base/registered_controller.h"

#include <QFileInfo>

QCoro::Task<bool> addRestoredPictureObjectAsync(TextOrPictureInfo object, std::optional<QByteArray> pictureBytes) {
  const auto objects = registeredController<DrawObjectController>();
  if (!objects) co_return false;
  // Stays false for a file that was already there, so a refused object removes only what this call
  // wrote.
  bool wroteFile = false;
  if (object.type == EDrawType::picture && pictureBytes) {
    const auto path = co_await CommandPictureFile::resolvePathAsync(object);
    if (path && !QFileInfo::exists(*path)) wroteFile = co_await CommandPictureFile::restoreAsync(object, *pictureBytes);
  }
  if (co_await objects->addDrawInfoAsync(object)) co_return true;
  if (wroteFile) co_await CommandPictureFile::deleteUnlessSharedAsync(object);
  co_return false;
}
