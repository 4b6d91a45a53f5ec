#include "pages/command/card_canvas_delete_support.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/tape_controller.h"
#include "database/db_helper.h"
#include "database/models/e_draw_type.h"
#include "database/models/e_pick_type.h"
#include "pages/command/registered_controller.h"
#include "pages/command/row_batches.h"
#include "pages/command/rows_with_values_in.h"
#include "pages/command/synced_row.h"
#include "services/files/file_operations.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "toolkit/storage/stored_path.h"
#include "utils/app_paths.h"
#include "utils/card_canvas_file_name.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The tables of a canvas in the order rows are read, deleted and restored.
struct CanvasTable {
  const char* name;
  tk::SqlRows CardCanvasDeleteSnapshot::*rows;
};

const CanvasTable kTables[] = {
    {"DrawPaths", &CardCanvasDeleteSnapshot::drawPaths},
    {"BeautifiedHandwritingGlyphs", &CardCanvasDeleteSnapshot::glyphs},
    {"TextOrPictureInfos", &CardCanvasDeleteSnapshot::textOrPictureInfos},
    {"Tapes", &CardCanvasDeleteSnapshot::tapes},
    {"DocumentLayers", &CardCanvasDeleteSnapshot::layers},
};

// The order in which the journal hears of them, after the configuration.
const CanvasTable kJournalOrder[] = {
    {"DocumentLayers", &CardCanvasDeleteSnapshot::layers},
    {"DrawPaths", &CardCanvasDeleteSnapshot::drawPaths},
    {"BeautifiedHandwritingGlyphs", &CardCanvasDeleteSnapshot::glyphs},
    {"TextOrPictureInfos", &CardCanvasDeleteSnapshot::textOrPictureInfos},
    {"Tapes", &CardCanvasDeleteSnapshot::tapes},
};

void recordRows(const CardCanvasDeleteSnapshot& snapshot, bool deleted) {
  const auto record = [deleted](const QString& table, const tk::SqlRow& row) {
    const QString studySetId = SyncedRow::textOf(row, "studySetId");
    deleted ? SyncedRow::recordDelete(table, row, studySetId) : SyncedRow::recordUpsert(table, row, studySetId);
  };
  for (const auto& config : snapshot.canvasConfigs) record(QStringLiteral("InfiniteCanvasConfigs"), config);
  for (const auto& table : kJournalOrder) {
    for (const auto& row : snapshot.*table.rows) record(table.name, row);
  }
}

bool isPicture(const tk::SqlRow& row) {
  return row.contains("type") && row.at("type") == static_cast<qint64>(EDrawType::picture);
}

QCoro::Task<std::optional<QString>> picturePathOf(const tk::SqlRow& object) {
  const auto folder =
      co_await tk::awaitOutcome(AppPaths::studySetDirectoryPathAsync(SyncedRow::textOf(object, "studySetId")));
  if (!folder) co_return std::nullopt;
  co_return tk::StoredPath::resolve(folder.value(), SyncedRow::textOf(object, "data"));
}

void logFailure(const char* text, const std::exception_ptr& error) {
  qWarning().noquote() << QString::fromUtf8(text) + tk::ErrorRouter::describe(error);
}

}  // namespace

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
  const QStringList names(snapshot.canvasNames.begin(), snapshot.canvasNames.end());
  for (const auto& table : kTables) {
    snapshot.*table.rows = co_await rowsWithValuesIn(*database, table.name, QStringLiteral("filePathName"), names);
  }
  snapshot.canvasConfigs = co_await rowsWithValuesIn(*database, QStringLiteral("InfiniteCanvasConfigs"),
                                                     QStringLiteral("filePathName"), names);
  for (const auto& object : snapshot.textOrPictureInfos) {
    if (!isPicture(object)) continue;
    const auto path = co_await picturePathOf(object);
    QFile file(path.value_or(QString()));
    if (path && file.open(QIODevice::ReadOnly)) snapshot.pictureBytes[SyncedRow::textOf(object, "id")] = file.readAll();
  }
  co_return snapshot;
}

QCoro::Task<bool> CardCanvasDeleteSupport::deleteAsync(std::optional<CardCanvasDeleteSnapshot> snapshot) {
  if (!snapshot || snapshot->isEmpty()) co_return true;
  const auto database = co_await DBHelper::instance().database();
  const auto deleted =
      co_await tk::awaitOutcome(database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
        for (const auto& table : kTables)
          co_await RowBatches::deleteAllByIdAsync(txn, table.name, *snapshot.*table.rows);
        for (const auto& config : snapshot->canvasConfigs) {
          co_await txn.execute(
              QStringLiteral("DELETE FROM InfiniteCanvasConfigs WHERE studySetId = ? AND filePathName = ?"),
              {config["studySetId"], config["filePathName"]});
        }
      }));
  if (!deleted) {
    logFailure("删除卡片画布对象失败: ", deleted.error());
    co_return false;
  }
  const auto finished = co_await tk::awaitOutcome(_deletePicturesAsync(*snapshot));
  if (!finished) logFailure("删除卡片画布对象失败: ", finished.error());
  recordRows(*snapshot, true);
  const auto refreshed = co_await tk::awaitOutcome(refreshRuntimeAsync(snapshot->canvasNames));
  if (!refreshed) logFailure("删除卡片画布对象失败: ", refreshed.error());
  co_return true;
}

// A picture another object still names stays: objects may share a file.
QCoro::Task<void> CardCanvasDeleteSupport::_deletePicturesAsync(const CardCanvasDeleteSnapshot& snapshot) {
  const auto database = co_await DBHelper::instance().database();
  for (const auto& object : snapshot.textOrPictureInfos) {
    if (!isPicture(object)) continue;
    const auto path = co_await picturePathOf(object);
    if (!path) continue;
    const auto users = co_await database->query(
        QStringLiteral("SELECT id FROM TextOrPictureInfos WHERE studySetId = ? AND type = ? AND data = ? LIMIT 1"),
        {object["studySetId"], static_cast<qint64>(EDrawType::picture), object["data"]});
    if (users.empty()) FileOperations::current()->removeFile(*path);
  }
}

QCoro::Task<bool> CardCanvasDeleteSupport::restoreAsync(std::optional<CardCanvasDeleteSnapshot> snapshot) {
  if (!snapshot || snapshot->isEmpty()) co_return true;
  const auto database = co_await DBHelper::instance().database();
  const auto restored =
      co_await tk::awaitOutcome(database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
        co_await RowBatches::insertAllAsync(txn, QStringLiteral("InfiniteCanvasConfigs"), snapshot->canvasConfigs,
                                            QStringLiteral("REPLACE"));
        co_await RowBatches::insertAllAsync(txn, QStringLiteral("DocumentLayers"), snapshot->layers,
                                            QStringLiteral("REPLACE"));
        for (const auto& table : kTables) {
          if (QLatin1String(table.name) == QLatin1String("DocumentLayers")) continue;
          co_await RowBatches::insertAllAsync(txn, table.name, *snapshot.*table.rows, QStringLiteral("REPLACE"));
        }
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
  recordRows(*snapshot, false);
  co_await refreshRuntimeAsync(snapshot->canvasNames);
  co_return true;
}

QCoro::Task<void> CardCanvasDeleteSupport::_restorePicturesAsync(const CardCanvasDeleteSnapshot& snapshot) {
  for (const auto& object : snapshot.textOrPictureInfos) {
    const auto bytes = snapshot.pictureBytes.find(SyncedRow::textOf(object, "id"));
    if (bytes == snapshot.pictureBytes.end()) continue;
    const auto path = co_await picturePathOf(object);
    if (!path) continue;
    QDir().mkpath(QFileInfo(*path).absolutePath());
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes->second) != bytes->second.size()) {
      throw std::runtime_error("picture not written: " + path->toStdString());
    }
  }
}

QCoro::Task<void> CardCanvasDeleteSupport::refreshRuntimeAsync(QSet<QString> canvasNames) {
  if (auto strokes = registeredController<DrawController>()) co_await strokes->reloadAsync();
  if (auto objects = registeredController<DrawObjectController>()) co_await objects->reloadAsync();
  if (auto tapes = registeredController<TapeController>()) co_await tapes->reloadAsync();
  if (auto layers = registeredController<DocumentLayerController>()) co_await layers->reloadAsync();
  if (auto glyphs = registeredController<BeautifiedHandwritingController>()) co_await glyphs->reloadAsync();
  if (auto canvases = registeredController<InfiniteCanvasController>()) {
    co_await canvases->reloadAsync();
    for (const QString& name : canvasNames) canvases->refreshDocument(name);
  }
}

QCoro::Task<bool> CardCanvasDeleteSupport::hasRenderableContentAsync(DocCardContent content) {
  if (content.type != EPickType::canvas) co_return false;
  const auto database = co_await DBHelper::instance().database();
  const std::string name = CardCanvasFileName::fromContentId(content.id).toStdString();
  for (const char* table : {"DrawPaths", "BeautifiedHandwritingGlyphs", "TextOrPictureInfos", "Tapes"}) {
    const auto rows = co_await database->query(
        QStringLiteral("SELECT id FROM %1 WHERE filePathName = ? LIMIT 1").arg(QString::fromLatin1(table)), {name});
    if (!rows.empty()) co_return true;
  }
  co_return false;
}
