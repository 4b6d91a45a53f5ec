/*
 * Takes a snapshot of canvases, deletes their rows and later writes them back from that same
 * snapshot. Collecting must come first, because the picture bytes are read from disk then and the
 * deletion may remove the files. Deletion and restoration follow the same path: a transaction for
 * the rows, then the picture files, then the sync journal, then a reload of the stores. The
 * journal is written only after the transaction has succeeded, so it does not report rows that
 * were rolled back.
 */
#include "pages/command/card_canvas_delete_support.h"

#include "database/db_helper.h"
#include "database/models/e_pick_type.h"
#include "pages/command/synced_row.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "utils/card_canvas_file_name.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void logFailure(const char* text, const std::exception_ptr& error) {
  qWarning().noquote() << QString::fromUtf8(text) + tk::ErrorRouter::describe(error);
}

}  // namespace

// Null entries are skipped. The records are copied before the call returns, so the task does not
// depend on the objects the pointers lead to.
QCoro::Task<std::optional<CardCanvasDeleteSnapshot>> CardCanvasDeleteSupport::collectForContentsAsync(
    std::vector<std::shared_ptr<DocCardContentEx>> contents) {
  std::vector<DocCardContent> records;
  for (const auto& content : contents) {
    if (content) records.push_back(content->content);
  }
  return collectForContentModelsAsync(std::move(records));
}

QCoro::Task<std::optional<CardCanvasDeleteSnapshot>> CardCanvasDeleteSupport::collectForContentModelsAsync(
    std::vector<DocCardContent> contents) {
  CardCanvasDeleteSnapshot snapshot;
  for (const auto& content : contents) {
    if (content.type == EPickType::canvas) snapshot.canvasNames.insert(CardCanvasFileName::fromContentId(content.id));
  }
  if (snapshot.canvasNames.isEmpty()) co_return std::nullopt;
  const auto database = co_await DBHelper::instance().database();
  // Only the row part is assigned; the canvas names gathered above stay as they are.
  static_cast<CanvasRows&>(snapshot) =
      co_await canvas_rows::readAsync(*database, QStringList(snapshot.canvasNames.begin(), snapshot.canvasNames.end()));
  for (const auto& object : snapshot.textOrPictureInfos) {
    if (!canvas_rows::isPicture(object)) continue;
    const auto path = co_await canvas_rows::picturePathOf(object);
    QFile file(path.value_or(QString()));
    // A file that cannot be found or opened leaves no entry, and the restore then leaves that path
    // alone.
    if (path && file.open(QIODevice::ReadOnly)) snapshot.pictureBytes[SyncedRow::textOf(object, "id")] = file.readAll();
  }
  co_return snapshot;
}

QCoro::Task<bool> CardCanvasDeleteSupport::deleteAsync(std::optional<CardCanvasDeleteSnapshot> snapshot) {
  if (!snapshot || snapshot->isEmpty()) co_return true;
  const auto database = co_await DBHelper::instance().database();
  // The lambda captures the snapshot by reference, which holds because the transaction is awaited
  // here while this coroutine's frame keeps it alive.
  const auto deleted =
      co_await tk::awaitOutcome(database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
        co_await canvas_rows::deleteAsync(txn, *snapshot);
      }));
  if (!deleted) {
    logFailure("删除卡片画布对象失败: ", deleted.error());
    co_return false;
  }
  // The row deletion is already complete and picture files are not part of the transaction, so a
  // failure here is logged and the answer stays true.
  const auto finished = co_await tk::awaitOutcome(canvas_rows::deleteUnsharedPicturesAsync(*snapshot));
  if (!finished) logFailure("删除卡片画布对象失败: ", finished.error());
  canvas_rows::recordDeletes(*snapshot, CanvasConfigTombstone::scopeName);
  const auto refreshed = co_await tk::awaitOutcome(refreshRuntimeAsync(snapshot->canvasNames));
  if (!refreshed) logFailure("删除卡片画布对象失败: ", refreshed.error());
  co_return true;
}

QCoro::Task<bool> CardCanvasDeleteSupport::restoreAsync(std::optional<CardCanvasDeleteSnapshot> snapshot) {
  if (!snapshot || snapshot->isEmpty()) co_return true;
  const auto database = co_await DBHelper::instance().database();
  const auto restored =
      co_await tk::awaitOutcome(database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
        co_await canvas_rows::insertAsync(txn, *snapshot);
      }));
  if (!restored) {
    logFailure("恢复卡片画布对象失败: ", restored.error());
    co_return false;
  }
  const auto finished = co_await tk::awaitOutcome(_restorePicturesAsync(*snapshot));
  if (!finished) {
    logFailure("恢复卡片画布对象失败: ", finished.error());
    co_return false;
  }
  canvas_rows::recordUpserts(*snapshot);
  co_await refreshRuntimeAsync(snapshot->canvasNames);
  co_return true;
}

QCoro::Task<void> CardCanvasDeleteSupport::_restorePicturesAsync(const CardCanvasDeleteSnapshot& snapshot) {
  for (const auto& object : snapshot.textOrPictureInfos) {
    const auto bytes = snapshot.pictureBytes.find(SyncedRow::textOf(object, "id"));
    if (bytes == snapshot.pictureBytes.end()) continue;
    const auto path = co_await canvas_rows::picturePathOf(object);
    if (!path) continue;
    // Opening a QFile does not create folders, so missing ones are made first.
    QDir().mkpath(QFileInfo(*path).absolutePath());
    QFile file(*path);
    // WriteOnly empties a file already there. A short write counts as a failure too: 900 of 1000
    // bytes written throws, and restoreAsync then answers false.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes->second) != bytes->second.size()) {
      throw std::runtime_error("picture not written: " + path->toStdString());
    }
  }
}

QCoro::Task<void> CardCanvasDeleteSupport::refreshRuntimeAsync(QSet<QString> canvasNames) {
  return canvas_rows::refreshRuntimeAsync(std::move(canvasNames));
}

QCoro::Task<bool> CardCanvasDeleteSupport::hasRenderableContentAsync(DocCardContent content) {
  if (content.type != EPickType::canvas) co_return false;
  const auto database = co_await DBHelper::instance().database();
  const std::string name = CardCanvasFileName::fromContentId(content.id).toStdString();
  // Stops at the first table with a row, so a canvas with strokes costs one query and an empty one
  // four.
  for (const char* table : {"DrawPaths", "BeautifiedHandwritingGlyphs", "TextOrPictureInfos", "Tapes"}) {
    const auto rows = co_await database->query(
        QStringLiteral("SELECT id FROM %1 WHERE filePathName = ? LIMIT 1").arg(QString::fromLatin1(table)), {name});
    if (!rows.empty()) co_return true;
  }
  co_return false;
}
