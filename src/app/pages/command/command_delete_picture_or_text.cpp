/*
 * Deletes one picture or text object and keeps its record and, for a picture, the file's bytes,
 * from which undo rebuilds it. The viewers are repainted only after success.
 */
#include "pages/command/command_delete_picture_or_text.h"

#include "controllers/draw_object_controller.h"
#include "pages/command/command_picture_file.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"
#include "pages/command/restored_picture_object.h"

QCoro::Task<bool> CommandDeletePictureOrText::excuteAsync() {
  const auto objects = registeredController<DrawObjectController>();
  if (!objects) co_return false;
  textOrPictureInfoToDelete = objects->getDrawInfo(filePathName, objectId);
  if (!textOrPictureInfoToDelete) co_return false;
  const TextOrPictureInfo object = *textOrPictureInfoToDelete;
  const bool isPicture = object.type == EDrawType::picture;
  // Read while the file is still there, and only if no earlier run has the bytes already.
  if (isPicture && !pictureBytes) pictureBytes = co_await CommandPictureFile::readBytesAsync(object);
  if (!co_await objects->deleteDrawInfoAsync(filePathName, objectId)) co_return false;
  // The file goes after the record, so a failed delete leaves the picture intact.
  if (isPicture) co_await CommandPictureFile::deleteUnlessSharedAsync(object);
  repaintScope(filePathName, ViewerRefresh::invalidate);
  co_return true;
}

QCoro::Task<bool> CommandDeletePictureOrText::undoAsync() {
  // Empty until a run has found the object, so undo has nothing to add before that.
  if (!textOrPictureInfoToDelete) co_return false;
  if (!co_await addRestoredPictureObjectAsync(*textOrPictureInfoToDelete, pictureBytes)) co_return false;
  repaintScope(textOrPictureInfoToDelete->filePathName, ViewerRefresh::invalidate);
  co_return true;
}
