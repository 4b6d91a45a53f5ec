/*
 * Deletes a document with the rows and files that belong to it, and brings them back. The rows are
 * collected once into a snapshot, and both directions work from it instead of searching again. A
 * deletion moves the files into the backup folder and then removes the rows in one transaction; a
 * restore inserts the rows first and moves the files afterwards. When the second half fails, the
 * first is taken back. After a success the registered controllers reload, and the changed rows are
 * recorded for sync.
 */
#include "pages/command/document_delete_support.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/review_controller.h"
#include "controllers/tape_controller.h"
#include "controllers/text_search_controller.h"
#include "database/database_schema.h"
#include "database/db_helper.h"
#include "database/models/e_draw_type.h"
#include "database/models/e_pick_type.h"
#include "base/registered_controller.h"
#include "pages/command/row_batches.h"
#include "pages/command/rows_with_values_in.h"
#include "pages/command/synced_row.h"
#include "services/document_delete_backup.h"
#include "services/files/file_mover.h"
#include "services/files/file_operations.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "toolkit/storage/stored_path.h"
#include "base/state_error.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>

namespace {

using Rows = tk::SqlRows;

QString textOf(const tk::SqlRow& row, const char* column) { return SyncedRow::textOf(row, column); }

// The values of one column as text, in row order and without repeats: contents owned by cards A, B
// and A give A, B.
QStringList idsOf(const Rows& rows, const char* column = "id") {
  QStringList ids;
  ids.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& row : rows) ids << textOf(row, column);
  ids.removeDuplicates();
  return ids;
}

// A JSON list of ids stored in a text column; empty for anything else.
QStringList idListOf(const tk::SqlRow& row, const char* column) {
  const auto parsed = tk::json::tryParse(textOf(row, column).toStdString());
  QStringList ids;
  if (!parsed || !parsed->is_array()) return ids;
  for (const auto& id : *parsed) {
    // Elements that are not strings are passed over, so ["a", 3, "b"] gives a and b.
    if (id.is_string()) ids << tk::json::toText(id);
  }
  return ids;
}

// Works on its own copy of the row, so the snapshot keeps the full list for the restore. With b
// among the removed ids, ["a", "b"] becomes ["a"]; a column that holds no list becomes an empty
// one.
tk::SqlRow withIdListWithout(tk::SqlRow row, const char* column, const QSet<QString>& removed) {
  tk::Json kept = tk::Json::array();
  for (const QString& id : idListOf(row, column)) {
    if (!removed.contains(id)) kept.push_back(id.toStdString());
  }
  row[column] = tk::json::dump(kept).toStdString();
  return row;
}

// A missing column or a value that is not stored as an integer counts as no match and never
// reaches get.
bool hasIntegerValue(const tk::SqlRow& row, const char* column, qint64 value) {
  return row.contains(column) && row.at(column).is_number_integer() && row.at(column).get<qint64>() == value;
}

// The study-set column is looked up per table because its spelling differs: the queries below use
// studysetId for HyperLinks but studySetId for MindMapNodes. Callers bind the study-set id first
// and the path second.
QString documentWhere(const QString& table) {
  return ReposBase::studySetColumn(table) + QStringLiteral(" = ? AND filePathName = ?");
}

// table and orderBy are taken by value, so the coroutine owns them across its suspensions, while
// executor and document must outlive the task. orderBy goes into the statement as it is, so it has
// to be a fixed column list.
QCoro::Task<Rows> rowsOfDocument(tk::SqlExecutor& executor, const StudyDocument& document, QString table,
                                 QString orderBy = {}) {
  QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(DatabaseSchema::quoted(table), documentWhere(table));
  if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
  co_return co_await executor.query(sql, {document.studysetId.toStdString(), document.filePathName.toStdString()});
}

// For tables that are cleared by study set and path instead of by the ids of the snapshot's rows.
QCoro::Task<void> deleteRowsOfDocument(tk::SqlExecutor& executor, const StudyDocument& document, QString table) {
  co_await executor.execute(
      QStringLiteral("DELETE FROM %1 WHERE %2").arg(DatabaseSchema::quoted(table), documentWhere(table)),
      {document.studysetId.toStdString(), document.filePathName.toStdString()});
}

// Rows of `found` whose id is not among the known ones, each once.
Rows rowsNotIn(const Rows& found, const QSet<QString>& known) {
  Rows rows;
  // Starting from the known ids lets one set filter both known and repeated rows: with 1 known,
  // the ids 1, 2, 2 leave a single row 2.
  QSet<QString> seen = known;
  for (const auto& row : found) {
    const QString id = textOf(row, "id");
    if (seen.contains(id)) continue;
    seen.insert(id);
    rows.push_back(row);
  }
  return rows;
}

QSet<QString> setOf(const QStringList& ids) { return {ids.begin(), ids.end()}; }

// Adds one stored path to the backup list. known holds resolved paths, so a picture that several
// rows share is listed, and later moved, once.
void addFile(std::vector<DocumentDeleteFileBackup>& backups, QSet<QString>& known, const QString& folder,
             const QString& stored) {
  if (stored.trimmed().isEmpty()) return;
  const auto path = tk::StoredPath::resolve(folder, stored);
  // A path that does not resolve within the folder is logged and left out; the deletion goes on
  // and that file stays where it is.
  if (!path) {
    qWarning().noquote() << "[DocumentDelete] 文件不在学习集目录内，跳过:" << stored;
    return;
  }
  if (known.contains(*path)) return;
  known.insert(*path);
  // The path inside the backup is derived from the resolved path, and the stored text serves only
  // when that derivation gives nothing.
  backups.push_back({*path, tk::StoredPath::toStored(folder, *path).value_or(stored)});
}

// Reloads the controllers one after another in the order of the template arguments and passes over
// those that are not registered.
template <typename Controller, typename... Rest>
QCoro::Task<void> reloadIfRegistered() {
  if (auto controller = registeredController<Controller>()) co_await controller->reloadAsync();
  // The recursion has to stop at compile time, because a call with an empty list would leave
  // Controller without an argument.
  if constexpr (sizeof...(Rest) > 0) co_await reloadIfRegistered<Rest...>();
}

}  // namespace

// Reads what a later deletion and restore need, without changing a row or a file. Gives nullopt
// when no document controller is registered or the document has no row. The folder and the visual
// info come from the controller's current study set, so the document has to belong to that one.
QCoro::Task<std::optional<DocumentDeleteSnapshot>> DocumentDeleteSupport::collectSnapshotAsync(StudyDocument document) {
  const auto documents = registeredController<DocumentController>();
  if (!documents) co_return std::nullopt;
  // Awaited before the controller is asked for its study set and visual info below.
  co_await documents->initAsync();
  const auto database = co_await DBHelper::instance().database();
  tk::SqlExecutor& executor = *database;

  const Rows documentRows = co_await executor.query(
      QStringLiteral("SELECT * FROM StudyDocuments WHERE studysetId = ? AND filePathName = ? LIMIT 1"),
      {document.studysetId.toStdString(), document.filePathName.toStdString()});
  if (documentRows.empty()) co_return std::nullopt;

  // Both visual-info states are fixed now, while the document still exists: a deletion writes the
  // After state and a restore writes the Before state.
  DocumentDeleteSnapshot snapshot{.document = StudyDocument::fromMap(documentRows.front()),
                                  .documentRow = documentRows.front(),
                                  .studySetDir = co_await documents->currentStudySet().directoryAsync(),
                                  .visualInfoBefore = documents->currentVisualInfoSnapshot(),
                                  .visualInfoAfter = documents->buildVisualInfoAfterDelete(document.filePathName)};
  snapshot.drawPaths = co_await rowsOfDocument(executor, document, QStringLiteral("DrawPaths"));
  snapshot.glyphs = co_await rowsOfDocument(executor, document, QStringLiteral("BeautifiedHandwritingGlyphs"));
  snapshot.textOrPictureInfos = co_await rowsOfDocument(executor, document, QStringLiteral("TextOrPictureInfos"));
  snapshot.tapes = co_await rowsOfDocument(executor, document, QStringLiteral("Tapes"));
  snapshot.layers = co_await rowsOfDocument(executor, document, QStringLiteral("DocumentLayers"),
                                            QStringLiteral("sortIndex ASC, creationTime ASC"));
  snapshot.exPages = co_await rowsOfDocument(executor, document, QStringLiteral("ExPages"),
                                             QStringLiteral("pageNumber ASC, creationTime ASC"));
  snapshot.bookmarks = co_await rowsOfDocument(executor, document, QStringLiteral("StudyDocumentBookmarks"),
                                               QStringLiteral("pageNumber ASC, creationTime ASC, id ASC"));
  snapshot.outlines = co_await rowsOfDocument(executor, document, QStringLiteral("StudyDocumentOutlines"),
                                              QStringLiteral("sortIndex ASC, creationTime ASC"));
  snapshot.outlineViewStates =
      co_await rowsOfDocument(executor, document, QStringLiteral("StudyDocumentOutlineViewStates"));
  snapshot.outlineImportStates =
      co_await rowsOfDocument(executor, document, QStringLiteral("StudyDocumentOutlineImportStates"));
  const Rows configs = co_await rowsOfDocument(executor, document, QStringLiteral("InfiniteCanvasConfigs"));
  // Without a config row the member stays empty, and both deletion and restore leave that table
  // alone.
  if (!configs.empty()) snapshot.canvasConfig = configs.front();
  // The order matters: links, nodes and review data are looked up through the cards collected
  // here, and the file list reads the card contents.
  co_await _collectCardsAsync(executor, snapshot);
  co_await _collectLinksAndNodesAsync(executor, snapshot);
  co_await _collectReviewDataAsync(executor, snapshot);
  snapshot.fileBackups = _buildFileBackupList(snapshot);
  // A new id for each snapshot gives it a backup folder of its own.
  snapshot.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  co_return snapshot;
}

// Goes from the document's contents to their cards, and from those cards to all their contents. If
// a card holds c1 from this document and c2 from another, the first query finds c1 and the last
// one adds c2.
QCoro::Task<void> DocumentDeleteSupport::_collectCardsAsync(tk::SqlExecutor& executor,
                                                            DocumentDeleteSnapshot& snapshot) {
  const Rows documentContents = co_await rowsOfDocument(executor, snapshot.document, QStringLiteral("DocCardContents"),
                                                        QStringLiteral("sortIndex ASC, creationTime ASC"));
  snapshot.cards = co_await rowsWithValuesIn(executor, QStringLiteral("DocCards"), QStringLiteral("id"),
                                             idsOf(documentContents, "cardId"));
  // The cards' contents cut from other documents go with their card
  // instead of staying behind without one.
  const Rows otherContents = co_await rowsWithValuesIn(executor, QStringLiteral("DocCardContents"),
                                                       QStringLiteral("cardId"), idsOf(snapshot.cards));
  snapshot.cardContents = documentContents;
  // The second query also returns the document's own contents. They are filtered out, or the
  // restore would insert the same id twice.
  for (auto& row : rowsNotIn(otherContents, setOf(idsOf(documentContents)))) snapshot.cardContents.push_back(row);
}

// Collects the links that go, the surviving cards and contents that list them, and the mind-map
// nodes of the deleted cards. Needs cards and cardContents to be filled already.
QCoro::Task<void> DocumentDeleteSupport::_collectLinksAndNodesAsync(tk::SqlExecutor& executor,
                                                                    DocumentDeleteSnapshot& snapshot) {
  const std::string studySetId = snapshot.document.studysetId.toStdString();
  const QSet<QString> cardIds = setOf(idsOf(snapshot.cards));
  const QSet<QString> contentIds = setOf(idsOf(snapshot.cardContents));
  // A link belongs here when it lies in the document or leads to a card with a content in it. The
  // four placeholders take the study-set id and the path, twice in turn.
  const Rows links = co_await executor.query(
      QStringLiteral("SELECT * FROM HyperLinks WHERE studysetId = ? AND (filePathName = ? OR linkCardId IN "
                     "(SELECT cardId FROM DocCardContents WHERE studysetId = ? AND filePathName = ?)) ORDER BY rowid"),
      {studySetId, snapshot.document.filePathName.toStdString(), studySetId,
       snapshot.document.filePathName.toStdString()});
  QStringList linkedCardIds;
  QStringList containerIds;
  for (const auto& link : links) {
    snapshot.hyperLinks.push_back(link);
    snapshot.hyperLinkIds.insert(textOf(link, "id"));
    // Only cards that stay need their link list shortened; a card that is deleted itself takes its
    // list with it.
    if (!cardIds.contains(textOf(link, "linkCardId"))) linkedCardIds << textOf(link, "linkCardId");
    for (const QString& id : idListOf(link, "containerCardContents")) {
      // The same holds for contents: those that go with their cards are left out, and the others
      // have the link id removed from their list.
      if (!contentIds.contains(id)) containerIds << id;
    }
  }
  snapshot.linkedCards =
      co_await rowsWithValuesIn(executor, QStringLiteral("DocCards"), QStringLiteral("id"), linkedCardIds);
  snapshot.linkedCardContents =
      co_await rowsWithValuesIn(executor, QStringLiteral("DocCardContents"), QStringLiteral("id"), containerIds);
  // Nodes are found by the card they show, and the extra condition keeps the search within this
  // study set.
  snapshot.mindMapNodes = co_await rowsWithValuesIn(executor, QStringLiteral("MindMapNodes"), QStringLiteral("cardId"),
                                                    cardIds.values(), QStringLiteral("studySetId = ?"), {studySetId});
  const Rows children =
      co_await rowsWithValuesIn(executor, QStringLiteral("MindMapNodes"), QStringLiteral("parentId"),
                                idsOf(snapshot.mindMapNodes), QStringLiteral("studySetId = ?"), {studySetId});
  // A child that shows a deleted card is already among the deleted nodes. Leaving it out here
  // keeps the two lists apart, so no node is both updated and deleted, or both inserted and
  // updated.
  snapshot.childMindMapNodes = rowsNotIn(children, setOf(idsOf(snapshot.mindMapNodes)));
}

// Follows the deleted cards to their review cards, and those to the records, draw paths and
// objects stored under the review card ids.
QCoro::Task<void> DocumentDeleteSupport::_collectReviewDataAsync(tk::SqlExecutor& executor,
                                                                 DocumentDeleteSnapshot& snapshot) {
  snapshot.reviewCards = co_await rowsWithValuesIn(
      executor, QStringLiteral("ReviewCards"), QStringLiteral("studyCardId"), idsOf(snapshot.cards),
      QStringLiteral("studySetId = ?"), {snapshot.document.studysetId.toStdString()});
  // Noted now because the groups keep their rows but change their card count, and after the
  // deletion no review card is left to name them.
  for (const auto& card : snapshot.reviewCards) snapshot.reviewGroupIds.insert(textOf(card, "groupId"));
  const QStringList reviewCardIds = idsOf(snapshot.reviewCards);
  snapshot.reviewRecords = co_await rowsWithValuesIn(executor, QStringLiteral("ReviewRecords"),
                                                     QStringLiteral("reviewCardId"), reviewCardIds);
  snapshot.reviewDrawPaths = co_await rowsWithValuesIn(executor, QStringLiteral("ReviewDrawPaths"),
                                                       QStringLiteral("reviewCardId"), reviewCardIds);
  snapshot.reviewObjects = co_await rowsWithValuesIn(executor, QStringLiteral("ReviewObjects"),
                                                     QStringLiteral("reviewCardId"), reviewCardIds);
}

// Lists the files that move with the document: its own file first, then the pictures of contents,
// objects and extra pages. addFile drops blank and repeated paths.
std::vector<DocumentDeleteFileBackup> DocumentDeleteSupport::_buildFileBackupList(
    const DocumentDeleteSnapshot& snapshot) {
  std::vector<DocumentDeleteFileBackup> backups;
  QSet<QString> known;
  const QString& folder = snapshot.studySetDir;
  addFile(backups, known, folder, snapshot.document.filePathName);
  for (const auto& content : snapshot.cardContents) {
    // Only a rectangle extraction gives its extractPicture to the list; the column is not read for
    // other contents.
    if (hasIntegerValue(content, "type", static_cast<qint64>(EPickType::rectangleExtract))) {
      addFile(backups, known, folder, textOf(content, "extractPicture"));
    }
  }
  for (const auto& object : snapshot.textOrPictureInfos) {
    // data is taken as a path for picture objects only, so the data of other objects is never
    // mistaken for a file name.
    if (hasIntegerValue(object, "type", static_cast<qint64>(EDrawType::picture))) {
      addFile(backups, known, folder, textOf(object, "data"));
    }
  }
  for (const auto& page : snapshot.exPages) addFile(backups, known, folder, textOf(page, "picturePath"));
  return backups;
}

// Detaches the viewers, moves the files and removes the rows, in this order. A failed move or
// transaction is logged, taken back and reported as false. The database is opened first, so an
// exception from there comes before anything was touched.
QCoro::Task<bool> DocumentDeleteSupport::deleteAsync(const DocumentDeleteSnapshot& snapshot) {
  const auto database = co_await DBHelper::instance().database();
  co_await _detachDocumentRuntimeBeforeDeleteAsync(snapshot);
  const auto moved = co_await tk::awaitOutcome(_moveFilesToBackupAsync(snapshot));
  // The mover has already tried to put back what it moved, so only the controller's state is left
  // to restore.
  if (!moved) {
    qWarning().noquote() << "删除文档移动文件失败: " + tk::ErrorRouter::describe(moved.error());
    co_await _restoreRuntimeAfterDeleteFailureAsync();
    co_return false;
  }
  // The lambda is a coroutine that reaches the snapshot through its capture, so it has to be
  // awaited here, while both are still alive.
  const auto applied = co_await tk::awaitOutcome(database->transaction(
      [&snapshot](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await _applyDeleteAsync(txn, snapshot); }));
  if (!applied) {
    qWarning().noquote() << "删除文档事务失败: " + tk::ErrorRouter::describe(applied.error());
    // Takes the list of files that really moved: if one of three was missing on disk, the two
    // others go back. This comes before the reload, so that the documents find their files in
    // place.
    co_await _restoreFilesFromBackupInternalAsync(snapshot, moved.value());
    co_await _restoreRuntimeAfterDeleteFailureAsync();
    co_return false;
  }
  co_await refreshControllersAfterDeleteAsync(false);
  // The groups are read after the commit, so the recorded rows carry the new card counts.
  _recordSyncChangesAfterDelete(snapshot, co_await _readReviewGroupsAsync(snapshot));
  co_return true;
}

// The rows come back before the files: a kill in between leaves the rows
// with their files still in the backup, which the next start puts back
// because the document row exists. The other way round it would find files
// without rows and could not tell them from a finished deletion.
QCoro::Task<bool> DocumentDeleteSupport::restoreAsync(const DocumentDeleteSnapshot& snapshot) {
  const auto database = co_await DBHelper::instance().database();
  // Checked before the first row is written, so a refused restore leaves the database and the
  // files as they were.
  if (!_canRestoreFiles(snapshot)) co_return false;
  const auto applied = co_await tk::awaitOutcome(database->transaction(
      [&snapshot](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await _applyRestoreAsync(txn, snapshot); }));
  if (!applied) {
    qWarning().noquote() << "恢复文档事务失败: " + tk::ErrorRouter::describe(applied.error());
    co_return false;
  }
  // The whole backup list is passed, since the snapshot does not note which files the deletion
  // moved; entries without a file in the backup are skipped.
  const auto movedBack =
      co_await tk::awaitOutcome(_restoreFilesFromBackupInternalAsync(snapshot, snapshot.fileBackups));
  if (!movedBack) {
    qWarning().noquote() << "恢复文档移动文件失败: " + tk::ErrorRouter::describe(movedBack.error());
    // The file step moves what it brought back into the backup again before it throws, so the rows
    // are all that is left to withdraw.
    co_await _withdrawRestoredRowsAsync(*database, snapshot);
    co_return false;
  }
  co_await refreshControllersAfterDeleteAsync(false);
  _recordSyncChangesAfterRestore(snapshot, co_await _readReviewGroupsAsync(snapshot));
  co_return true;
}

// A restore whose files could not all come back, with those that did
// moved into the backup again: its rows go again, so that it changed nothing.
QCoro::Task<void> DocumentDeleteSupport::_withdrawRestoredRowsAsync(tk::SqliteWorker& database,
                                                                    const DocumentDeleteSnapshot& snapshot) {
  // The deletion's own routine serves as the reverse of the restore. A failure is only logged, as
  // the caller returns false in either case.
  const auto withdrawn = co_await tk::awaitOutcome(database.transaction(
      [&snapshot](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await _applyDeleteAsync(txn, snapshot); }));
  if (!withdrawn) {
    qWarning().noquote() << "[DocumentDelete] 撤回恢复的行失败: " + tk::ErrorRouter::describe(withdrawn.error());
  }
}

// The backup goes only once the document row is gone; while it exists the
// backup gives its files back first.
QCoro::Task<void> DocumentDeleteSupport::cleanupBackupAsync(const DocumentDeleteSnapshot& snapshot) {
  // The outcome tells whether the query ran, its value whether the row exists. If the query
  // failed, settle is not called and the backup stays, because it is unknown whether its files are
  // still wanted.
  const auto rowExists = co_await tk::awaitOutcome(_documentRowExistsAsync(snapshot));
  if (!rowExists || !DocumentDeleteBackup::settle(snapshot.studySetDir, snapshot.backupFolder(), snapshot.journal(),
                                                  rowExists.value())) {
    qWarning().noquote() << "[DocumentDelete] 删除备份目录失败:" << snapshot.backupFolder();
  }
}

QCoro::Task<bool> DocumentDeleteSupport::_documentRowExistsAsync(const DocumentDeleteSnapshot& snapshot) {
  const auto database = co_await DBHelper::instance().database();
  const auto rows = co_await database->query(
      QStringLiteral("SELECT 1 FROM StudyDocuments WHERE studysetId = ? AND filePathName = ? LIMIT 1"),
      {snapshot.document.studysetId.toStdString(), snapshot.document.filePathName.toStdString()});
  co_return !rows.empty();
}

// Repairs the rows that stay, then removes those that go. Has to run in a transaction, because an
// update that finds no row throws halfway through.
QCoro::Task<void> DocumentDeleteSupport::_applyDeleteAsync(tk::SqlExecutor& executor,
                                                           const DocumentDeleteSnapshot& snapshot) {
  // Surviving contents and cards lose the ids of the deleted links, so their lists do not name
  // links that are gone.
  for (const auto& content : snapshot.linkedCardContents) {
    co_await _updateByIdAsync(executor, QStringLiteral("DocCardContents"),
                              withIdListWithout(content, "includeHyperLinks", snapshot.hyperLinkIds));
  }
  for (const auto& card : snapshot.linkedCards) {
    co_await _updateByIdAsync(executor, QStringLiteral("DocCards"),
                              withIdListWithout(card, "linkBy", snapshot.hyperLinkIds));
  }
  // Written back unchanged: parentId still names the deleted parent, so the children hang on it
  // again once a restore inserts that node.
  for (const auto& node : snapshot.childMindMapNodes) {
    co_await _updateByIdAsync(executor, QStringLiteral("MindMapNodes"), node);
  }
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("ReviewRecords"), snapshot.reviewRecords);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("ReviewDrawPaths"), snapshot.reviewDrawPaths);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("ReviewObjects"), snapshot.reviewObjects);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("ReviewCards"), snapshot.reviewCards);
  // Has to follow the removal of the review cards, because it counts the rows still in that table.
  co_await _recountReviewGroupsAsync(executor, snapshot);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("HyperLinks"), snapshot.hyperLinks);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("DocCardContents"), snapshot.cardContents);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("DocCards"), snapshot.cards);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("MindMapNodes"), snapshot.mindMapNodes);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("DrawPaths"), snapshot.drawPaths);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("BeautifiedHandwritingGlyphs"), snapshot.glyphs);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("TextOrPictureInfos"), snapshot.textOrPictureInfos);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("Tapes"), snapshot.tapes);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("DocumentLayers"), snapshot.layers);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("ExPages"), snapshot.exPages);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("StudyDocumentBookmarks"), snapshot.bookmarks);
  co_await RowBatches::deleteAllByIdAsync(executor, QStringLiteral("StudyDocumentOutlines"), snapshot.outlines);
  // Both outline state tables are cleared by document, so the snapshot's rows for them are needed
  // only by the restore.
  co_await deleteRowsOfDocument(executor, snapshot.document, QStringLiteral("StudyDocumentOutlineImportStates"));
  co_await deleteRowsOfDocument(executor, snapshot.document, QStringLiteral("StudyDocumentOutlineViewStates"));
  if (snapshot.canvasConfig) {
    co_await deleteRowsOfDocument(executor, snapshot.document, QStringLiteral("InfiniteCanvasConfigs"));
  }
  co_await deleteRowsOfDocument(executor, snapshot.document, QStringLiteral("StudyDocuments"));
  co_await _writeVisualInfoAsync(executor, snapshot.visualInfoAfter);
}

// The reverse of _applyDeleteAsync: inserts the snapshot's rows whole and gives the surviving rows
// their earlier values. Also runs in a transaction, so that a row that cannot be written fails the
// restore as a whole.
QCoro::Task<void> DocumentDeleteSupport::_applyRestoreAsync(tk::SqlExecutor& executor,
                                                            const DocumentDeleteSnapshot& snapshot) {
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("StudyDocuments"), {snapshot.documentRow});
  co_await _writeVisualInfoAsync(executor, snapshot.visualInfoBefore);
  if (snapshot.canvasConfig) {
    co_await RowBatches::insertAllAsync(executor, QStringLiteral("InfiniteCanvasConfigs"), {*snapshot.canvasConfig});
  }
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("ExPages"), snapshot.exPages);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("StudyDocumentBookmarks"), snapshot.bookmarks);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("StudyDocumentOutlines"), snapshot.outlines);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("StudyDocumentOutlineViewStates"),
                                      snapshot.outlineViewStates);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("StudyDocumentOutlineImportStates"),
                                      snapshot.outlineImportStates);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("DocumentLayers"), snapshot.layers);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("DrawPaths"), snapshot.drawPaths);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("BeautifiedHandwritingGlyphs"), snapshot.glyphs);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("TextOrPictureInfos"), snapshot.textOrPictureInfos);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("Tapes"), snapshot.tapes);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("DocCardContents"), snapshot.cardContents);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("DocCards"), snapshot.cards);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("HyperLinks"), snapshot.hyperLinks);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("MindMapNodes"), snapshot.mindMapNodes);
  for (const auto& node : snapshot.childMindMapNodes) {
    co_await _updateByIdAsync(executor, QStringLiteral("MindMapNodes"), node);
  }
  // The snapshot still has the unshortened lists, because the deletion changed copies; writing
  // these rows brings the link ids back.
  for (const auto& card : snapshot.linkedCards) co_await _updateByIdAsync(executor, QStringLiteral("DocCards"), card);
  for (const auto& content : snapshot.linkedCardContents) {
    co_await _updateByIdAsync(executor, QStringLiteral("DocCardContents"), content);
  }
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("ReviewCards"), snapshot.reviewCards);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("ReviewRecords"), snapshot.reviewRecords);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("ReviewDrawPaths"), snapshot.reviewDrawPaths);
  co_await RowBatches::insertAllAsync(executor, QStringLiteral("ReviewObjects"), snapshot.reviewObjects);
  // Comes after the review cards are inserted, so that they are counted again.
  co_await _recountReviewGroupsAsync(executor, snapshot);
}

// Counts the cards anew instead of adding or subtracting, so the same code serves deletion and
// restore. A group of five that loses two gets 3, and 5 again after the restore; a group left
// without cards keeps its row with 0.
QCoro::Task<void> DocumentDeleteSupport::_recountReviewGroupsAsync(tk::SqlExecutor& executor,
                                                                   const DocumentDeleteSnapshot& snapshot) {
  for (const QString& groupId : snapshot.reviewGroupIds) {
    co_await executor.execute(
        QStringLiteral("UPDATE ReviewCardGroups SET cardCount = (SELECT COUNT(*) FROM ReviewCards WHERE groupId = ?) "
                       "WHERE id = ?"),
        {groupId.toStdString(), groupId.toStdString()});
  }
}

// A study set that never stored its tabs has no visual-info row yet: the
// state after the deletion becomes its first row.
QCoro::Task<void> DocumentDeleteSupport::_writeVisualInfoAsync(tk::SqlExecutor& executor,
                                                               const StudyDocumentVisualInfo& visualInfo) {
  tk::Json columns = visualInfo.toMap();
  // The update must not change the id of the stored row; the insert below builds its row from a
  // fresh map that still has it.
  columns.erase("id");
  QStringList assignments;
  tk::SqlArgs args;
  // Names and values are gathered in one pass, so the placeholders and arguments stay in the same
  // order. The study-set id is added last, for the WHERE clause.
  for (const auto& [key, value] : columns.items()) {
    assignments << DatabaseSchema::checkedColumn(QStringLiteral("StudyDocumentVisualInfos"),
                                                 QString::fromStdString(key)) +
                       QStringLiteral(" = ?");
    args.push_back(value);
  }
  args.push_back(visualInfo.studySetId.toStdString());
  const auto updated = co_await executor.execute(
      QStringLiteral("UPDATE StudyDocumentVisualInfos SET %1 WHERE studySetId = ?").arg(assignments.join(", ")),
      std::move(args));
  // SQLite counts a matched row as changed even when its values stay the same, so zero means that
  // the study set has no row yet.
  if (updated.changes > 0) co_return;
  tk::Json row = visualInfo.toMap();
  // An id that is already set is kept, and a new one is made only for an empty id.
  if (visualInfo.id.isEmpty()) row["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  const auto statement = insertStatement(QStringLiteral("StudyDocumentVisualInfos"), row);
  co_await executor.execute(statement.sql, statement.args);
}

// Writes one row over the stored row with its id. Throws StateError when there is none, for
// example when a linked card has vanished since the snapshot, and this fails the surrounding
// transaction.
QCoro::Task<void> DocumentDeleteSupport::_updateByIdAsync(tk::SqlExecutor& executor, const QString& table,
                                                          const tk::SqlRow& row) {
  const QString id = textOf(row, "id");
  const auto statement = updateByIdStatement(table, row, id);
  const auto result = co_await executor.execute(statement.sql, statement.args);
  if (result.changes < 1) throw StateError(QStringLiteral("更新") + table + QStringLiteral(" 失败: ") + id);
}

// Moves the listed files into the backup and returns those that moved. On a failure it puts the
// earlier ones back and throws the error on, so the caller gets either a full result or an
// exception.
QCoro::Task<std::vector<DocumentDeleteFileBackup>> DocumentDeleteSupport::_moveFilesToBackupAsync(
    const DocumentDeleteSnapshot& snapshot) {
  const auto files = FileOperations::current();
  _writeJournal(snapshot);
  std::vector<DocumentDeleteFileBackup> moved;
  for (const auto& backup : snapshot.fileBackups) {
    // A file that is already missing does not stop the deletion. It is not added to the result
    // either, so nobody tries to put it back.
    if (!files->exists(backup.sourcePath)) continue;
    // The error is taken as a value because C++ allows no co_await inside a catch block, and the
    // files have to be moved back with one.
    const auto outcome =
        co_await tk::awaitOutcome(FileMover::moveIntoPlaceAsync(backup.sourcePath, snapshot.backupPathOf(backup)));
    if (!outcome) {
      // If the third of three files fails, the first two return to their places before the error
      // goes on.
      co_await _restoreFilesFromBackupInternalAsync(snapshot, moved);
      std::rethrow_exception(outcome.error());
    }
    moved.push_back(backup);
  }
  co_return moved;
}

// Moves the given files from the backup to their old places and returns those that moved. Serves
// both a restore and the taking back of a deletion that failed.
QCoro::Task<std::vector<DocumentDeleteFileBackup>> DocumentDeleteSupport::_restoreFilesFromBackupInternalAsync(
    const DocumentDeleteSnapshot& snapshot, const std::vector<DocumentDeleteFileBackup>& backups) {
  const auto files = FileOperations::current();
  std::vector<DocumentDeleteFileBackup> movedBack;
  for (const auto& backup : backups) {
    const QString backupPath = snapshot.backupPathOf(backup);
    // Covers files that were missing when the document was deleted and so never reached the
    // backup.
    if (!files->exists(backupPath)) continue;
    const auto outcome = co_await tk::awaitOutcome(FileMover::moveIntoPlaceAsync(backupPath, backup.sourcePath));
    if (!outcome) {
      // The files that already came back go into the backup again, so it is complete for another
      // attempt.
      co_await _moveFilesBackToBackupAsync(snapshot, movedBack);
      std::rethrow_exception(outcome.error());
    }
    movedBack.push_back(backup);
  }
  co_return movedBack;
}

// Before the first file moves, so that a kill at any later point leaves
// the next start knowing whose files the backup holds.
void DocumentDeleteSupport::_writeJournal(const DocumentDeleteSnapshot& snapshot) {
  const auto files = FileOperations::current();
  // The parent of the backup folder: for .undo/document_delete/x this is .undo/document_delete.
  // Only this level is created here.
  const QString folder = QFileInfo(snapshot.backupFolder()).absolutePath();
  const QByteArray text = tk::json::dump(snapshot.journal().toMap()).toUtf8();
  // Throwing here keeps the files in place, since the caller moves its first file only after the
  // journal is written.
  if (!files->makeDirectories(folder) ||
      !files->writeFileAtomically(DocumentDeleteBackupJournal::pathFor(snapshot.backupFolder()), text)) {
    throw StateError(QStringLiteral("删除文档备份记录无法写入：") + snapshot.backupFolder());
  }
}

// Takes back a restore that stopped partway, moving the files it had returned into the backup
// again.
QCoro::Task<void> DocumentDeleteSupport::_moveFilesBackToBackupAsync(
    const DocumentDeleteSnapshot& snapshot, const std::vector<DocumentDeleteFileBackup>& backups) {
  const auto files = FileOperations::current();
  for (const auto& backup : backups) {
    if (!files->exists(backup.sourcePath)) continue;
    const QString backupPath = snapshot.backupPathOf(backup);
    // Clears the target before the move. The check above comes first, so a file in the backup is
    // not removed unless there is one to take its place.
    files->removeFile(backupPath);
    co_await FileMover::moveIntoPlaceAsync(backup.sourcePath, backupPath);
  }
}

// Refuses when a file exists in the backup and at its old place at once, since both would claim
// the same path. A file found in only one of the two places, or in neither, does not stand in the
// way.
bool DocumentDeleteSupport::_canRestoreFiles(const DocumentDeleteSnapshot& snapshot) {
  const auto files = FileOperations::current();
  for (const auto& backup : snapshot.fileBackups) {
    if (files->exists(snapshot.backupPathOf(backup)) && files->exists(backup.sourcePath)) return false;
  }
  return true;
}

// Gives the viewers a frame and a little more to close the document's file
// before it is moved; renames retry for what is still held after that.
QCoro::Task<void> DocumentDeleteSupport::_detachDocumentRuntimeBeforeDeleteAsync(
    const DocumentDeleteSnapshot& snapshot) {
  const auto documents = registeredController<DocumentController>();
  // Without a document controller there is nothing to detach, and the waits are skipped as well.
  if (!documents) co_return;
  documents->detachDocumentRuntimeBeforeDelete(snapshot.document.filePathName, snapshot.visualInfoAfter);
  const auto files = FileOperations::current();
  co_await files->waitAsync(std::chrono::milliseconds(0));
  co_await files->waitAsync(std::chrono::milliseconds(80));
}

// Loads the documents from the database again after a failed deletion, which replaces the state
// left by detaching the document.
QCoro::Task<void> DocumentDeleteSupport::_restoreRuntimeAfterDeleteFailureAsync() {
  if (const auto documents = registeredController<DocumentController>())
    co_await documents->reloadFromPersistenceAsync();
}

// Reloads the registered controllers from the changed database. Deletion and restore both pass
// false for a full reload; true limits the document controller to its page metadata and also
// changes when the page layout is reloaded.
QCoro::Task<void> DocumentDeleteSupport::refreshControllersAfterDeleteAsync(bool pageMetadataOnly) {
  // In this mode the layout reloads before the document controller; otherwise it waits until the
  // documents and the drawing controllers are done. The two conditions exclude each other, so it
  // reloads once per call.
  if (pageMetadataOnly) co_await reloadIfRegistered<PdfLayoutController>();
  if (const auto documents = registeredController<DocumentController>()) {
    if (pageMetadataOnly) {
      co_await documents->reloadPageMetadataAsync();
    } else {
      co_await documents->reloadFromPersistenceAsync();
    }
  }
  co_await reloadIfRegistered<DrawController, DrawObjectController, BeautifiedHandwritingController, TapeController>();
  if (!pageMetadataOnly) co_await reloadIfRegistered<PdfLayoutController>();
  co_await reloadIfRegistered<DocumentLayerController, HyperLinkController, PdfCardController, MindMapController,
                              InfiniteCanvasController>();
  if (const auto review = registeredController<ReviewController>()) {
    co_await review->refreshReviewGroupItemsIfLoadedAsync();
    co_await review->reloadLoadedReviewCardsIfNeededAsync();
  }
  // Refreshed last, when the other controllers have finished reloading.
  if (const auto search = registeredController<TextSearchController>()) co_await search->refreshSearchAsync();
}

// Reads the groups whose count changed. Called after the commit, so that the rows recorded for
// sync hold the stored counts; without any group no query is made.
QCoro::Task<tk::SqlRows> DocumentDeleteSupport::_readReviewGroupsAsync(const DocumentDeleteSnapshot& snapshot) {
  if (snapshot.reviewGroupIds.isEmpty()) co_return tk::SqlRows{};
  const auto database = co_await DBHelper::instance().database();
  co_return co_await rowsWithValuesIn(*database, QStringLiteral("ReviewCardGroups"), QStringLiteral("id"),
                                      snapshot.reviewGroupIds.values());
}

// Records what _applyDeleteAsync did: updates for the rows that stay and deletions for those that
// went. Called only once the transaction has succeeded, so a failed deletion records nothing.
void DocumentDeleteSupport::_recordSyncChangesAfterDelete(const DocumentDeleteSnapshot& snapshot,
                                                          const tk::SqlRows& groups) {
  const QString& studySetId = snapshot.document.studysetId;
  for (const auto& content : snapshot.linkedCardContents) {
    // Shortens the list with the same helper as the deletion, so that the recorded row agrees with
    // the stored one.
    SyncedRow::recordUpsert(QStringLiteral("DocCardContents"),
                            withIdListWithout(content, "includeHyperLinks", snapshot.hyperLinkIds), studySetId);
  }
  for (const auto& card : snapshot.linkedCards) {
    SyncedRow::recordUpsert(QStringLiteral("DocCards"), withIdListWithout(card, "linkBy", snapshot.hyperLinkIds),
                            studySetId);
  }
  for (const auto& node : snapshot.childMindMapNodes)
    SyncedRow::recordUpsert(QStringLiteral("MindMapNodes"), node, studySetId);
  // The groups are not deleted; they are recorded as updates because of their new card counts.
  for (const auto& group : groups) SyncedRow::recordUpsert(QStringLiteral("ReviewCardGroups"), group, studySetId);
  SyncedRow::recordDelete(QStringLiteral("StudyDocuments"), snapshot.documentRow, studySetId);
  if (snapshot.canvasConfig)
    SyncedRow::recordDelete(QStringLiteral("InfiniteCanvasConfigs"), *snapshot.canvasConfig, studySetId);
  // Holds pointers into the snapshot, so the row lists are not copied. A table whose rows are
  // deleted by id needs an entry here to have its deletions recorded.
  const std::pair<const char*, const tk::SqlRows*> deleted[] = {
      {"ReviewRecords", &snapshot.reviewRecords},
      {"ReviewDrawPaths", &snapshot.reviewDrawPaths},
      {"ReviewObjects", &snapshot.reviewObjects},
      {"ReviewCards", &snapshot.reviewCards},
      {"HyperLinks", &snapshot.hyperLinks},
      {"DocCardContents", &snapshot.cardContents},
      {"DocCards", &snapshot.cards},
      {"MindMapNodes", &snapshot.mindMapNodes},
      {"DrawPaths", &snapshot.drawPaths},
      {"BeautifiedHandwritingGlyphs", &snapshot.glyphs},
      {"TextOrPictureInfos", &snapshot.textOrPictureInfos},
      {"Tapes", &snapshot.tapes},
      {"DocumentLayers", &snapshot.layers},
      {"ExPages", &snapshot.exPages},
      {"StudyDocumentBookmarks", &snapshot.bookmarks},
      {"StudyDocumentOutlines", &snapshot.outlines},
  };
  for (const auto& [table, rows] : deleted) {
    for (const auto& row : *rows) SyncedRow::recordDelete(table, row, studySetId);
  }
}

// Records the rows written by a restore as upserts, because the deletion before it had recorded
// many of the same rows as deleted.
void DocumentDeleteSupport::_recordSyncChangesAfterRestore(const DocumentDeleteSnapshot& snapshot,
                                                           const tk::SqlRows& groups) {
  const QString& studySetId = snapshot.document.studysetId;
  SyncedRow::recordUpsert(QStringLiteral("StudyDocuments"), snapshot.documentRow, studySetId);
  if (snapshot.canvasConfig)
    SyncedRow::recordUpsert(QStringLiteral("InfiniteCanvasConfigs"), *snapshot.canvasConfig, studySetId);
  // MindMapNodes, DocCards and DocCardContents each appear twice: once with the rows inserted
  // again, and once with the surviving rows that got their earlier values back. The groups come
  // from the caller, because their counts were worked out in the database and are not part of the
  // snapshot.
  const std::pair<const char*, const tk::SqlRows*> restored[] = {
      {"ExPages", &snapshot.exPages},
      {"StudyDocumentBookmarks", &snapshot.bookmarks},
      {"StudyDocumentOutlines", &snapshot.outlines},
      {"DocumentLayers", &snapshot.layers},
      {"DrawPaths", &snapshot.drawPaths},
      {"BeautifiedHandwritingGlyphs", &snapshot.glyphs},
      {"TextOrPictureInfos", &snapshot.textOrPictureInfos},
      {"Tapes", &snapshot.tapes},
      {"DocCardContents", &snapshot.cardContents},
      {"DocCards", &snapshot.cards},
      {"HyperLinks", &snapshot.hyperLinks},
      {"MindMapNodes", &snapshot.mindMapNodes},
      {"MindMapNodes", &snapshot.childMindMapNodes},
      {"DocCards", &snapshot.linkedCards},
      {"DocCardContents", &snapshot.linkedCardContents},
      {"ReviewCards", &snapshot.reviewCards},
      {"ReviewRecords", &snapshot.reviewRecords},
      {"ReviewDrawPaths", &snapshot.reviewDrawPaths},
      {"ReviewObjects", &snapshot.reviewObjects},
      {"ReviewCardGroups", &groups},
  };
  for (const auto& [table, rows] : restored) {
    for (const auto& row : *rows) SyncedRow::recordUpsert(table, row, studySetId);
  }
}
