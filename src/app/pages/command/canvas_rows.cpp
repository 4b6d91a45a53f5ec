/*
 * Moves the drawing rows of canvases between their tables and a CanvasRows value, reports them to
 * the sync journal, and looks after the picture files and stores that depend on them. Two table
 * lists drive the loops through member pointers, while configurations are handled apart. Rows must
 * be deleted before unshared pictures are, since a file counts as shared while a stored picture
 * row of its study set names it.
 */
#include "pages/command/canvas_rows.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/tape_controller.h"
#include "database/db_helper.h"
#include "database/models/e_draw_type.h"
#include "base/registered_controller.h"
#include "pages/command/row_batches.h"
#include "pages/command/rows_with_values_in.h"
#include "pages/command/synced_row.h"
#include "services/files/file_operations.h"
#include "database/repos/sync_change_recorder.h"
#include "toolkit/async/outcome.h"
#include "toolkit/storage/stored_path.h"
#include "base/app_paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Kept out of the table lists because its rows are deleted by study set and scope name, not by id.
const QString kConfigs = QStringLiteral("InfiniteCanvasConfigs");

// Pairs a table with the CanvasRows member holding its rows, so that one loop serves all listed
// tables. A table belongs in both lists below: in the first alone it would be deleted but neither
// restored nor journalled.
struct CanvasTable {
  const char* name;
  tk::SqlRows CanvasRows::*rows;
};

// The order in which rows are read and deleted.
const CanvasTable kTables[] = {
    {"DrawPaths", &CanvasRows::drawPaths},
    {"BeautifiedHandwritingGlyphs", &CanvasRows::glyphs},
    {"TextOrPictureInfos", &CanvasRows::textOrPictureInfos},
    {"Tapes", &CanvasRows::tapes},
    {"DocumentLayers", &CanvasRows::layers},
};

// The order in which rows are written back and the journal hears of them,
// after the configurations: layers before what lies on them.
const CanvasTable kRestoreOrder[] = {
    {"DocumentLayers", &CanvasRows::layers},
    {"DrawPaths", &CanvasRows::drawPaths},
    {"BeautifiedHandwritingGlyphs", &CanvasRows::glyphs},
    {"TextOrPictureInfos", &CanvasRows::textOrPictureInfos},
    {"Tapes", &CanvasRows::tapes},
};

QString studySetOf(const tk::SqlRow& row) { return SyncedRow::textOf(row, "studySetId"); }

using StoredPathResolver = std::optional<QString> (*)(const QString& folder, const QString& stored);

// A file that may be removed: a regular file inside the folder, reached
// from it without passing any symbolic link, itself included.
std::optional<QString> removableFileOf(const QString& folder, const QString& stored) {
  const std::optional<QString> resolved = tk::StoredPath::resolve(folder, stored);
  if (!resolved) return std::nullopt;
  // cleanPath drops a trailing slash, so root.size() + 1 skips exactly the folder and one
  // separator. With the folder /data/set1 and the file /data/set1/img/a.png, the walk tests
  // /data/set1/img and then the file itself.
  const QString root = QDir::cleanPath(QDir(folder).absolutePath());
  QString current = root;
  for (const QString& segment : resolved->mid(root.size() + 1).split(u'/')) {
    current += u'/' + segment;
    if (QFileInfo(current).isSymLink()) return std::nullopt;
  }
  return QFileInfo(current).isFile() ? resolved : std::nullopt;
}

// The file an object's "data" names inside its study set's folder.
QCoro::Task<std::optional<QString>> storedFileOf(tk::SqlRow object, StoredPathResolver resolve) {
  // A failed folder lookup becomes an outcome without a value here, and so means no file instead
  // of an exception for the caller.
  const auto folder = co_await tk::awaitOutcome(AppPaths::studySetDirectoryPathAsync(studySetOf(object)));
  if (!folder) co_return std::nullopt;
  // The resolver decides how strict the match is: plain resolution for picturePathOf, the one that
  // refuses links for removal.
  co_return resolve(folder.value(), SyncedRow::textOf(object, "data"));
}

}  // namespace

namespace canvas_rows {

QCoro::Task<CanvasRows> readAsync(tk::SqlExecutor& executor, QStringList names, QString extraWhere,
                                  tk::SqlArgs extraArgs) {
  CanvasRows rows;
  const QString column = QStringLiteral("filePathName");
  for (const auto& table : kTables) {
    // The same names and extra condition apply to each table, so extraWhere may only use columns
    // that all six tables have.
    rows.*table.rows = co_await rowsWithValuesIn(executor, table.name, column, names, extraWhere, extraArgs);
  }
  rows.canvasConfigs = co_await rowsWithValuesIn(executor, kConfigs, column, names, extraWhere, extraArgs);
  co_return rows;
}

// Works on the caller's executor, so the deletion is all or nothing only when that executor is a
// transaction.
QCoro::Task<void> deleteAsync(tk::SqlExecutor& executor, const CanvasRows& rows) {
  for (const auto& table : kTables) co_await RowBatches::deleteAllByIdAsync(executor, table.name, rows.*table.rows);
  for (const auto& config : rows.canvasConfigs) {
    co_await executor.execute(
        QStringLiteral("DELETE FROM InfiniteCanvasConfigs WHERE studySetId = ? AND filePathName = ?"),
        {config["studySetId"], config["filePathName"]});
  }
}

QCoro::Task<void> insertAsync(tk::SqlExecutor& executor, const CanvasRows& rows) {
  const QString replace = QStringLiteral("REPLACE");
  co_await RowBatches::insertAllAsync(executor, kConfigs, rows.canvasConfigs, replace);
  for (const auto& table : kRestoreOrder) {
    co_await RowBatches::insertAllAsync(executor, table.name, rows.*table.rows, replace);
  }
}

void recordDeletes(const CanvasRows& rows, CanvasConfigTombstone tombstone) {
  for (const auto& config : rows.canvasConfigs) {
    const QString studySetId = studySetOf(config);
    const QString scopeName = SyncedRow::textOf(config, "filePathName");
    // For study set s1 and scope c7 the id is c7 under scopeName and s1::c7 otherwise.
    const QString objectId =
        tombstone == CanvasConfigTombstone::scopeName ? scopeName : studySetId + QStringLiteral("::") + scopeName;
    SyncChangeRecorder::recordDeleteAsync(objectId, SyncedRow::objectTypeOf(kConfigs), studySetId);
  }
  for (const auto& table : kRestoreOrder) {
    for (const auto& row : rows.*table.rows) SyncedRow::recordDelete(table.name, row, studySetOf(row));
  }
}

void recordUpserts(const CanvasRows& rows) {
  for (const auto& config : rows.canvasConfigs) SyncedRow::recordUpsert(kConfigs, config, studySetOf(config));
  for (const auto& table : kRestoreOrder) {
    for (const auto& row : rows.*table.rows) SyncedRow::recordUpsert(table.name, row, studySetOf(row));
  }
}

bool isPicture(const tk::SqlRow& object) {
  return object.contains("type") && object.at("type") == static_cast<qint64>(EDrawType::picture);
}

QCoro::Task<std::optional<QString>> picturePathOf(tk::SqlRow object) {
  co_return co_await storedFileOf(std::move(object), &tk::StoredPath::resolve);
}

// Call it after the rows are gone from the table, otherwise each object finds itself as a user and
// its file stays. If two deleted objects shared a file, the second is skipped once the first has
// removed it, as no regular file is found at its path any more.
QCoro::Task<void> deleteUnsharedPicturesAsync(const CanvasRows& rows) {
  const auto database = co_await DBHelper::instance().database();
  for (const auto& object : rows.textOrPictureInfos) {
    if (!isPicture(object)) continue;
    // A synced row names the file: never what a link leads to, never a folder.
    const auto path = co_await storedFileOf(object, &removableFileOf);
    if (!path) continue;
    // A single match is enough to keep the file, hence LIMIT 1. The search stays inside the study
    // set because data is resolved against that set's folder.
    const auto users = co_await database->query(
        QStringLiteral("SELECT id FROM TextOrPictureInfos WHERE studySetId = ? AND type = ? AND data = ? LIMIT 1"),
        {object["studySetId"], static_cast<qint64>(EDrawType::picture), object["data"]});
    if (users.empty()) FileOperations::current()->removeFile(*path);
  }
}

// Each store is optional and is passed over while not registered. The documents are refreshed
// last, after the strokes, objects, tapes, layers and glyphs they show have been reloaded.
QCoro::Task<void> refreshRuntimeAsync(QSet<QString> canvasNames) {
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

}  // namespace canvas_rows
