/*
 * Reads, deletes and cleans up the drawing rows of one mind map by passing a snapshot through
 * three stages. The snapshot is the only state they share, and an empty one ends the later two at
 * once.
 */
#include "pages/command/mind_map_canvas_delete_support.h"

#include "database/db_helper.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"

#include <QDebug>

namespace {

// Logs the step's failure; the steps after it run all the same.
QCoro::Task<void> runLogged(const char* failureText, QCoro::Task<void> step) {
  const auto outcome = co_await tk::awaitOutcome(std::move(step));
  if (!outcome) qWarning().noquote() << QString::fromUtf8(failureText) + tk::ErrorRouter::describe(outcome.error());
}

// A coroutine around a plain call, so that what recordDeletes raises is kept in the task and
// reaches runLogged.
QCoro::Task<void> recordTombstones(const MindMapCanvasDeleteSnapshot& snapshot) {
  canvas_rows::recordDeletes(snapshot, CanvasConfigTombstone::studySetAndScopeName);
  co_return;
}

}  // namespace

QCoro::Task<MindMapCanvasDeleteSnapshot> MindMapCanvasDeleteSupport::collectAsync(MindMapCanvasScope scope) {
  const auto database = co_await DBHelper::instance().database();
  MindMapCanvasDeleteSnapshot snapshot;
  // Fills only the CanvasRows part; the scope follows afterwards, because this call still reads it
  // and the next statement moves it away.
  static_cast<CanvasRows&>(snapshot) = co_await canvas_rows::readAsync(
      *database, {scope.filePathName()}, QStringLiteral("studySetId = ?"), {scope.studySetId.toStdString()});
  snapshot.scope = std::move(scope);
  co_return snapshot;
}

QCoro::Task<void> MindMapCanvasDeleteSupport::deleteInTransactionAsync(tk::SqlExecutor& transaction,
                                                                       const MindMapCanvasDeleteSnapshot& snapshot) {
  if (snapshot.isEmpty()) co_return;
  co_await canvas_rows::deleteAsync(transaction, snapshot);
}

// Taken by value, so the rows stay in this coroutine's frame while the steps refer to them.
QCoro::Task<void> MindMapCanvasDeleteSupport::completeDeleteAsync(MindMapCanvasDeleteSnapshot snapshot) {
  if (snapshot.isEmpty()) co_return;
  co_await runLogged("删除脑图画布图片文件失败: ", canvas_rows::deleteUnsharedPicturesAsync(snapshot));
  co_await runLogged("登记脑图画布同步删除失败: ", recordTombstones(snapshot));
  co_await runLogged("刷新脑图画布删除缓存失败: ", canvas_rows::refreshRuntimeAsync({snapshot.scope.filePathName()}));
}
