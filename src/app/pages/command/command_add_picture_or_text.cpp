/*
 * Adds a text box or picture and deletes it again. For a picture the file matters as well: undo
 * keeps its bytes in pictureBytes before the file may go, and redo hands them to the add.
 */
#include "pages/command/command_add_picture_or_text.h"

#include "controllers/draw_object_controller.h"
#include "pages/command/card_canvas_repaint.h"
#include "pages/command/command_picture_file.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"
#include "pages/command/restored_picture_object.h"

#include <QDebug>
#include <QFileInfo>

QCoro::Task<bool> CommandAddPictureOrText::excuteAsync() {
  const TextOrPictureInfo& object = textOrPictureInfo;
  if (object.type == EDrawType::picture) {
    const auto path = co_await CommandPictureFile::resolvePathAsync(object);
    if (!path) {
      qDebug().noquote()
          << QStringLiteral("添加图片对象失败：无法解析图片路径，studySetId=%1, filePathName=%2, objectId=%3, data=%4")
                 .arg(object.studySetId, object.filePathName, object.id, object.data);
      co_return false;
    }
    // A missing file is acceptable while its bytes are held, which is the usual state after an
    // undo.
    if (!QFileInfo::exists(*path) && !pictureBytes) {
      qDebug().noquote() << QStringLiteral(
                                "添加图片对象失败：图片文件不存在且没有可恢复字节，studySetId=%1, filePathName=%2, "
                                "objectId=%3, path=%4")
                                .arg(object.studySetId, object.filePathName, object.id, *path);
      co_return false;
    }
  }
  if (!co_await addRestoredPictureObjectAsync(object, pictureBytes)) co_return false;
  repaintScope(object.filePathName);
  co_return true;
}

QCoro::Task<bool> CommandAddPictureOrText::undoAsync() {
  const auto objects = registeredController<DrawObjectController>();
  const TextOrPictureInfo& object = textOrPictureInfo;
  // The object goes first; if that fails, the picture file has not been touched.
  if (!objects || !co_await objects->deleteDrawInfoAsync(object.filePathName, object.id)) co_return false;
  refreshViewersOf(object.filePathName);
  if (object.type == EDrawType::picture) {
    // Has to run before the deletion below. Bytes from an earlier undo are reused, so the file is
    // read only while none are held.
    if (!pictureBytes) pictureBytes = co_await CommandPictureFile::readBytesAsync(object);
    co_await CommandPictureFile::deleteUnlessSharedAsync(object);
  }
  refreshMindMapCardCanvasIfNeeded(object.filePathName);
  co_return true;
}
