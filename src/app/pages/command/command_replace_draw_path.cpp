/*
 * Swaps erased strokes for their remaining pieces through one replacePathAsync call, then repaints
 * the document. The run first copies the stored strokes into removedPaths; undo calls the same
 * helper with the two lists exchanged, so it relies on those copies.
 */
#include "pages/command/command_replace_draw_path.h"

#include "controllers/draw_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"

#include <QDebug>

QCoro::Task<bool> CommandReplaceDrawPath::excuteAsync() {
  // Rebuilt on each run, so a redo removes the strokes as they are stored then.
  removedPaths.clear();
  const auto store = registeredController<DrawController>();
  if (!store) co_return false;
  for (const auto& erased : deletePaths) {
    const auto stored = co_await store->getDrawPathAsync(erased->filePathName, erased->id);
    if (!stored) {
      qDebug().noquote() << QStringLiteral("[CommandReplaceDrawPath] 擦除提交失败：找不到待删除笔迹 file=%1, id=%2")
                                .arg(erased->filePathName, erased->id);
      co_return false;
    }
    // Undo adds these copies back, so they must be visible whatever the stored flag says.
    removedPaths.push_back(std::make_shared<DrawPath>(stored->copyWith({.visable = true})));
  }
  if (!co_await _replaceAsync(addPaths, removedPaths)) {
    qDebug().noquote()
        << QStringLiteral("[CommandReplaceDrawPath] 擦除提交失败：数据库批量替换返回 false file=%1, delete=%2, add=%3")
               .arg(filePathName)
               .arg(removedPaths.size())
               .arg(addPaths.size());
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> CommandReplaceDrawPath::undoAsync() {
  if (removedPaths.empty() && addPaths.empty()) co_return false;
  co_return co_await _replaceAsync(removedPaths, addPaths);
}

QCoro::Task<bool> CommandReplaceDrawPath::_replaceAsync(DrawPathList added, DrawPathList removed) {
  const auto store = registeredController<DrawController>();
  if (!store || !co_await store->replacePathAsync(filePathName, std::move(added), std::move(removed))) co_return false;
  repaintScope(filePathName);
  co_return true;
}
