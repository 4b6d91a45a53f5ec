/*
 * Reads and writes canvas configurations by study set and file path together instead of by id.
 * Writes go through the unreported paths of ReposBase and, once these return true, are handed to
 * the sync journal here. A failed write is logged by the base, returns false and is not reported.
 */
#include "database/repos/infinite_canvas_config_repos.h"

#include "database/repos/sync_change_recorder.h"

namespace {
const QString kCanvasConfigTable = QStringLiteral("InfiniteCanvasConfigs");
// Arguments must come in this order: study set, then file path.
const QString kByKey = QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?");
}  // namespace

void InfiniteCanvasConfigRepos::_recordUpsertAsync(const InfiniteCanvasConfig& config) {
  SyncChangeRecorder::recordUpsertAsync(config.syncObjectId(), QStringLiteral("InfiniteCanvasConfig"), config.toMap(),
                                        config.studySetId);
}

QCoro::Task<std::vector<InfiniteCanvasConfig>> InfiniteCanvasConfigRepos::getListAsync(QString studySetId) {
  const auto rows =
      co_await readRowsAsync(kCanvasConfigTable, QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()}, {}, nullptr);
  // A damaged row is skipped here, whereas getAsync() lets the exception of fromMap() reach its
  // caller.
  co_return RecordRows::read<InfiniteCanvasConfig>(kCanvasConfigTable, rows);
}

QCoro::Task<std::optional<InfiniteCanvasConfig>> InfiniteCanvasConfigRepos::getAsync(QString studySetId,
                                                                                     QString filePathName) {
  // LIMIT can ride on the condition because no ORDER BY follows it.
  const auto rows = co_await readRowsAsync(kCanvasConfigTable, kByKey + QStringLiteral(" LIMIT 1"),
                                           {studySetId.toStdString(), filePathName.toStdString()}, {}, nullptr);
  if (rows.empty()) co_return std::nullopt;
  co_return InfiniteCanvasConfig::fromMap(rows.front());
}

QCoro::Task<bool> InfiniteCanvasConfigRepos::insertAsync(InfiniteCanvasConfig config) {
  // The empty journal type keeps insertRowAsync() from reporting, so the upsert is recorded once,
  // below.
  const bool inserted = co_await insertRowAsync(kCanvasConfigTable, {}, config.toMap(), config.syncObjectId(), config.studySetId,
                                                QStringLiteral("添加zeri配置失败: "), nullptr);
  if (inserted) _recordUpsertAsync(config);
  co_return inserted;
}

QCoro::Task<bool> InfiniteCanvasConfigRepos::updateAsync(InfiniteCanvasConfig config) {
  // False also when no row has this key; the update never inserts one.
  const bool updated = co_await updateColumnsAsync(kCanvasConfigTable, config.toMap(), kByKey,
                                                   {config.studySetId.toStdString(), config.filePathName.toStdString()},
                                                   QStringLiteral("更新zeri配置失败: "), nullptr);
  if (updated) _recordUpsertAsync(config);
  co_return updated;
}
