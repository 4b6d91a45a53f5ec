/*
 * Applies a page insert or delete to the database in one transaction, and replays it for undo and
 * redo. Until a run has committed, each attempt collects the row images anew; after that _applied
 * is set and every later run reuses them. A run notes the viewers' zooms, does the transaction,
 * records the changes for sync, then refreshes the views and retires unused PDFs. A failure in the
 * transaction makes the run return false, while failures in the later steps are logged and the run
 * still counts as done.
 */
#include "pages/command/command_edit_page.h"

#include "controllers/document_controller.h"
#include "controllers/study_document_bookmark_controller.h"
#include "controllers/study_document_outline_controller.h"
#include "database/database_schema.h"
#include "database/db_helper.h"
#include "database/row_insert_statement.h"
#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/document_delete_support.h"
#include "pages/command/page_edit_collector.h"
#include "pages/command/page_edit_refresh_notice.h"
#include "base/registered_controller.h"
#include "pages/command/synced_row.h"
#include "database/repos/sync_change_recorder.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "base/app_paths.h"
#include "base/state_error.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace {

// Changes applied per batch on the database, and between progress lines.
constexpr std::size_t kChangesPerBatch = 500;

QString now() { return QDateTime::currentDateTime().toString(Qt::ISODate); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

void log(const QString& line) { qDebug().noquote() << QStringLiteral("[PageEdit] ") + line; }

// Rows of these tables are reported for sync by reading them back from the database, not from the
// image held in the change.
bool isStrokeTable(const QString& table) {
  return table == QLatin1String("DrawPaths") || table == QLatin1String("ReviewDrawPaths");
}

// Rows of these tables are found by study set and document path; conditionOf uses the id for the
// rest.
bool isKeyedByDocument(const QString& table) {
  return table == QLatin1String("StudyDocuments") || table == QLatin1String("InfiniteCanvasConfigs");
}

// Needs a change with at least one side set. For a delete the target is empty, so the key comes
// from the side that still describes the row.
const tk::SqlRow& keyRowOf(const PageRowChange& change, const std::optional<tk::SqlRow>& target) {
  if (target) return *target;
  return change.before ? *change.before : *change.after;
}

// The condition that names the change's row, and its arguments.
std::pair<QString, tk::SqlArgs> conditionOf(const QString& table, const tk::SqlRow& key, const QString& studySetId) {
  if (isKeyedByDocument(table)) {
    // The arguments stand in the order of the two placeholders.
    return {ReposBase::studySetColumn(table) + QStringLiteral(" = ? AND filePathName = ?"),
            {studySetId.toStdString(), SyncedRow::textOf(key, "filePathName").toStdString()}};
  }
  return {QStringLiteral("id = ?"), {SyncedRow::textOf(key, "id").toStdString()}};
}

QString changeLabelOf(const PageRowChange& change, const std::optional<tk::SqlRow>& target) {
  QString id;
  // The first id that is not empty wins, in the order target, before, after; rows without one fall
  // back to their document path.
  for (const auto* row : {target ? &*target : nullptr, change.before ? &*change.before : nullptr,
                          change.after ? &*change.after : nullptr}) {
    if (row && id.isEmpty()) id = SyncedRow::textOf(*row, "id");
  }
  if (id.isEmpty()) id = SyncedRow::textOf(keyRowOf(change, target), "filePathName");
  return change.table + QStringLiteral(": ") + (id.isEmpty() ? QStringLiteral("<unknown>") : id);
}

// Throws when the file can't be opened, which ends the replay rather than writing a row without
// its stroke data.
tk::SqlRow rowFromBackup(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("笔迹备份无法读取：") + path);
  return tk::json::parse(QString::fromUtf8(file.readAll()));
}

// One change turned into SQL, with the kind that decides how its row count is checked and the text
// that names it in a failure log.
struct PlannedStatement {
  tk::SqlStatement statement;
  enum class Kind { remove, insert, update } kind;
  QString stage;
};

// Reads a change as a step from source to target, with the sides swapped for undo. No target means
// delete, no source means insert, both mean update. An inserted page has only an after side: the
// run gives an INSERT, and its undo, whose target is the empty before side, a DELETE.
PlannedStatement plannedStatementOf(const PageRowChange& change, bool undo, const QString& studySetId,
                                    const QString& label, std::size_t index) {
  std::optional<tk::SqlRow> target = undo ? change.before : change.after;
  const std::optional<tk::SqlRow>& source = undo ? change.after : change.before;
  // The backup file replaces the image in memory as the target, so it must also hold the columns
  // that name the row, as the condition is built from it.
  if (target && !change.backupFile.isEmpty()) target = rowFromBackup(change.backupFile);
  const auto [where, args] = conditionOf(change.table, keyRowOf(change, target), studySetId);
  const QString table = DatabaseSchema::quoted(change.table);
  const QString operation = !target   ? QStringLiteral("删除")
                            : !source ? QStringLiteral("插入")
                                      : QStringLiteral("更新");
  const QString stage =
      QStringLiteral("%1变更[%2] %3 操作=%4").arg(label).arg(index).arg(changeLabelOf(change, target), operation);
  if (!target)
    return {{QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), args}, PlannedStatement::Kind::remove, stage};
  if (!source) {
    return {rowInsertStatement(change.table, *target), PlannedStatement::Kind::insert, stage};
  }
  QStringList assignments;
  tk::SqlArgs values;
  for (const auto& [key, value] : target->items()) {
    // Only columns that differ are written: from id 7, number 3 to id 7, number 4 just the number
    // is set. The two sides must differ somewhere, as an empty SET list is not valid SQL.
    if (source->contains(key) && source->at(key) == value) continue;
    assignments << DatabaseSchema::checkedColumn(change.table, QString::fromStdString(key)) + QStringLiteral(" = ?");
    values.push_back(value);
  }
  // The WHERE arguments go last because their placeholders follow those of the SET list.
  values.insert(values.end(), args.begin(), args.end());
  return {
      {QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments.join(QStringLiteral(", ")), where), values},
      PlannedStatement::Kind::update,
      stage};
}

QString argumentsText(const tk::SqlArgs& args) {
  QStringList parts;
  for (const auto& arg : args) parts << tk::json::textForm(arg);
  return parts.join(QStringLiteral(","));
}

// An invalid study set id gives no folder instead of an error; the steps that handle resource
// files then do nothing. Other exceptions pass through. The id is taken by value so the coroutine
// owns it while suspended.
QCoro::Task<std::optional<QString>> studySetDirectoryOf(QString studySetId) {
  try {
    co_return co_await AppPaths::studySetDirectoryPathAsync(std::move(studySetId));
  } catch (const std::invalid_argument&) {
    co_return std::nullopt;
  }
}

}  // namespace

CommandEditPage::CommandEditPage(StudyDocument document, QStringList pageOrder, qint64 pageNumber,
                                 std::optional<ExPage> newPage, std::vector<ExPage> additionalPages,
                                 std::optional<QString> templatePageKey)
    : document(std::move(document)),
      pageOrder(std::move(pageOrder)),
      pageNumber(pageNumber),
      newPage(std::move(newPage)),
      additionalPages(std::move(additionalPages)),
      templatePageKey(std::move(templatePageKey)) {}

// The live set holds raw pointers, so a command must leave it before its memory goes. Removing one
// that cleanupAsync already took out does nothing.
CommandEditPage::~CommandEditPage() { _liveCommands().remove(this); }

// The address tells apart commands that exist at the same time; a later command can get the same
// one again.
QString CommandEditPage::diagnosticId() const {
  return QString::fromLatin1(newPage ? "CommandInsertPage" : "CommandDeletePage") + QStringLiteral("#") +
         QString::number(reinterpret_cast<quintptr>(this), 16);
}

QString CommandEditPage::_label(bool undo) const { return undo ? QStringLiteral("撤回") : QStringLiteral("执行"); }

QCoro::Task<bool> CommandEditPage::_applyAsync(bool undo) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  const QString label = _label(undo);
  log(QStringLiteral("time=%1 %2开始 command=%3 文档=%4 学习集=%5 页=%6 已执行过=%7 已有变更数=%8 页序=%9")
          .arg(now(), label, diagnosticId(), document.filePathName, document.studysetId)
          .arg(pageNumber)
          .arg(flag(_applied))
          .arg(_changes.size())
          .arg(pageOrder.join(QStringLiteral(","))));
  // Must come before the edit, so the refresh can put each viewer back at the zoom it had.
  _captureViewerZooms();
  // Kept once found; a run that got no folder asks again next time.
  if (!_studySetDir) _studySetDir = co_await studySetDirectoryOf(document.studysetId);
  QString stage = QStringLiteral("开始事务");
  try {
    co_await _runTransactionAsync(undo, stage);
  } catch (...) {
    // The transaction steps update stage through a reference, so it names the step that was
    // reached when the error came.
    qWarning().noquote()
        << QStringLiteral(
               "[PageEdit] %1失败 command=%2 阶段=%3 文档=%4 学习集=%5 页=%6 undo=%7 已执行过=%8 变更数=%9 错误=")
                   .arg(label, diagnosticId(), stage, document.filePathName, document.studysetId)
                   .arg(pageNumber)
                   .arg(flag(undo), flag(_applied))
                   .arg(_changes.size()) +
               tk::ErrorRouter::describe(std::current_exception());
    // Before the first commit the snapshot describes an edit that didn't happen, so it is dropped
    // and the next attempt collects afresh. After a commit it has to stay, being what undo and
    // redo replay.
    if (!_applied) {
      _changes.clear();
      _clearStrokeBackups();
    }
    co_return false;
  }
  _applied = true;
  // From here the files this command may need count as protected when other commands are cleaned
  // up.
  _liveCommands().insert(this);
  log(QStringLiteral("%1事务提交 command=%2 文档=%3 页=%4 变更数=%5")
          .arg(label, diagnosticId(), document.filePathName)
          .arg(pageNumber)
          .arg(_changes.size()));
  // Has its own try so that a failure to record for sync doesn't keep the views from being
  // refreshed.
  try {
    _reportChanges(undo);
  } catch (...) {
    log(QStringLiteral("command=%1 页面已保存，同步记录失败：").arg(diagnosticId()) +
        tk::ErrorRouter::describe(std::current_exception()));
  }
  // Retiring comes after the refresh in the same try: if the refresh throws, the PDF files stay
  // where they are.
  try {
    co_await _refreshAsync();
    co_await _retireUnusedPdfResourcesAsync();
  } catch (...) {
    log(QStringLiteral("command=%1 页面已保存，刷新或回收失败：").arg(diagnosticId()) +
        tk::ErrorRouter::describe(std::current_exception()));
    _showRefreshFailureNotice();
  }
  log(QStringLiteral("time=%1 command=%2 %3结束 success=true elapsedMs=%4")
          .arg(now(), diagnosticId(), label)
          .arg(stopwatch.elapsed()));
  co_return true;
}

QCoro::Task<void> CommandEditPage::_runTransactionAsync(bool undo, QString& stage) {
  const auto database = co_await DBHelper::instance().database();
  co_await database->transaction(
      [this, undo, &stage](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await _replayAsync(txn, undo, stage); });
}

// Runs inside the transaction in a fixed order: check the page order, collect if nothing has been
// committed yet, put back PDF files, then write the rows in batches. A throw at any step leaves
// through the transaction.
QCoro::Task<void> CommandEditPage::_replayAsync(tk::SqlExecutor& executor, bool undo, QString& stage) {
  const QString label = _label(undo);
  stage = QStringLiteral("读取当前页序");
  co_await _checkStoredPageOrderAsync(executor, undo);
  if (!_applied) {
    stage = QStringLiteral("收集快照");
    _changes.clear();
    std::vector<ExPage> inserted;
    if (newPage) inserted.push_back(*newPage);
    inserted.insert(inserted.end(), additionalPages.begin(), additionalPages.end());
    // The collector reads through the transaction's own executor, so the snapshot and the writes
    // see the same data. The backup folder is passed as a callback and is created only if the
    // collector asks for it.
    PageEditCollector collector(executor, {document, pageOrder, pageNumber, inserted, templatePageKey},
                                [this] { return _strokeBackupFolder(); });
    _changes = co_await collector.collectAsync();
    QStringList perTable;
    QHash<QString, int> counts;
    for (const auto& change : _changes) {
      // Lists each table once, in the order first met: changes to ExPages, DrawPaths, DrawPaths
      // become "ExPages:1, DrawPaths:2".
      if (counts[change.table]++ == 0) perTable << change.table;
    }
    for (QString& table : perTable) table += QStringLiteral(":") + QString::number(counts.value(table));
    log(QStringLiteral("command=%1 快照收集完成 文档=%2 页=%3 变更数=%4 分表统计={%5}")
            .arg(diagnosticId(), document.filePathName)
            .arg(pageNumber)
            .arg(_changes.size())
            .arg(perTable.join(QStringLiteral(", "))));
  }
  stage = QStringLiteral("恢复底稿资源");
  // Before any row is written, so a failed copy stops the replay while no statement has run.
  co_await _restorePdfResourcesAsync(undo);
  QElapsedTimer stopwatch;
  stopwatch.start();
  const std::size_t count = _changes.size();
  // With 1200 changes the batches start at 0, 500 and 1000, and the last one holds 200.
  for (std::size_t start = 0; start < count; start += kChangesPerBatch) {
    std::vector<PlannedStatement> planned;
    std::vector<tk::SqlStatement> statements;
    for (std::size_t i = start; i < std::min(count, start + kChangesPerBatch); ++i) {
      // Undo takes the changes from the last to the first, so that each step is reversed before
      // those it was built on. With 1200 changes, i = 0 takes change 1199.
      const PageRowChange& change = _changes[undo ? count - 1 - i : i];
      planned.push_back(plannedStatementOf(change, undo, document.studysetId, label, i));
      statements.push_back(planned.back().statement);
    }
    // If the batch itself throws, the log names its first statement, which need not be the one
    // that failed.
    stage = planned.front().stage;
    const auto results = co_await executor.batch(std::move(statements));
    for (std::size_t k = 0; k < planned.size(); ++k) {
      const auto& plan = planned[k];
      const qint64 changed = results[k].changes;
      // A delete with an unexpected row count is logged and the replay goes on, unlike an update,
      // where the new values would have missed their row.
      if (plan.kind == PlannedStatement::Kind::remove && changed != 1) {
        log(QStringLiteral("command=%1 %2 删除影响行数异常=%3 条件=%4")
                .arg(diagnosticId(), plan.stage)
                .arg(changed)
                .arg(argumentsText(plan.statement.args)));
      }
      // An update has to hit exactly one row; zero or several throw and so fail the run. The stage
      // is set first so the log names this statement, not the first of its batch.
      if (plan.kind == PlannedStatement::Kind::update && changed != 1) {
        stage = plan.stage;
        throw StateError(QStringLiteral("页面更新对象不存在或匹配多行：%1 %2 影响行数=%3")
                             .arg(plan.statement.sql, argumentsText(plan.statement.args))
                             .arg(changed));
      }
    }
    const std::size_t done = std::min(count, start + kChangesPerBatch);
    // Logs after full batches only: 1200 changes give lines at 500 and 1000, none at 1200.
    if (done % kChangesPerBatch == 0) {
      log(QStringLiteral("command=%1 %2事务进度=%3/%4 elapsedMs=%5")
              .arg(diagnosticId(), label)
              .arg(done)
              .arg(count)
              .arg(stopwatch.elapsed()));
    }
  }
}

// A replay writes whole row images: over a page order that changed since,
// it would overwrite newer data, so it stops instead.
QCoro::Task<void> CommandEditPage::_checkStoredPageOrderAsync(tk::SqlExecutor& executor, bool undo) {
  const auto rows = co_await executor.query(
      QStringLiteral("SELECT pageOrder FROM StudyDocuments WHERE studysetId = ? AND filePathName = ?"),
      {document.studysetId.toStdString(), document.filePathName.toStdString()});
  // No row, or more than one, counts as a null page order.
  const tk::Json actual = rows.size() == 1 ? rows.front()["pageOrder"] : tk::Json();
  log(QStringLiteral("command=%1 %2数据库页序=%3").arg(diagnosticId(), _label(undo), tk::json::textForm(actual)));
  // Until a run has committed there is no snapshot to hold the stored order against, so it is just
  // logged.
  if (!_applied) co_return;
  for (const auto& change : _changes) {
    if (change.table != QLatin1String("StudyDocuments")) continue;
    // Undo expects the order the edit left, redo the one it found. With B deleted from A, B, C,
    // undo expects A, C and redo A, B, C.
    const auto& side = undo ? change.after : change.before;
    const tk::Json expected = side && side->contains("pageOrder") ? side->at("pageOrder") : tk::Json();
    if (expected == actual) continue;
    const QString line =
        QStringLiteral("time=%1 command=%2 %3开始前快照页序不一致 expected=%4 actual=%5")
            .arg(now(), diagnosticId(), _label(undo), tk::json::textForm(expected), tk::json::textForm(actual));
    log(line);
    throw StateError(QStringLiteral("页面位置已失效"));
  }
}

// Creates the folder on the first call and returns the same one until _clearStrokeBackups drops
// it.
QString CommandEditPage::_strokeBackupFolder() {
  if (!_strokeBackupDir) {
    _strokeBackupDir =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vorazo-page-strokes-XXXXXX")));
    if (!_strokeBackupDir->isValid()) {
      // Dropped before the throw, so a later call tries to create it again instead of returning an
      // unusable path.
      _strokeBackupDir.reset();
      throw StateError(QStringLiteral("笔迹备份目录无法创建"));
    }
    // Leaves the deletion to _clearStrokeBackups, which checks the location first.
    _strokeBackupDir->setAutoRemove(false);
  }
  return _strokeBackupDir->path();
}

void CommandEditPage::_clearStrokeBackups() {
  if (!_strokeBackupDir) return;
  // Read before the reset below, which destroys the object that knows the path.
  const QString path = QDir::cleanPath(QDir(_strokeBackupDir->path()).absolutePath());
  // The closing slash keeps a sibling from matching: "/tmp2/x" starts with "/tmp" but not with
  // "/tmp/". The check guards the recursive removal.
  const QString temporary = QDir::cleanPath(QDir::temp().absolutePath()) + QLatin1Char('/');
  _strokeBackupDir.reset();
  if (!path.startsWith(temporary)) throw StateError(QStringLiteral("笔迹备份目录不在临时目录内：") + path);
  QDir(path).removeRecursively();
}

// Reports the state the run has just written, so the undo of an insert is recorded as a delete.
// Must follow the commit, as stroke rows are read back from the database.
void CommandEditPage::_reportChanges(bool undo) const {
  const QString& studySetId = document.studysetId;
  for (const auto& change : _changes) {
    const auto& target = undo ? change.before : change.after;
    const QString objectId = SyncedRow::objectIdOf(change.table, keyRowOf(change, target));
    const QString objectType = SyncedRow::objectTypeOf(change.table);
    if (!target) {
      SyncChangeRecorder::recordDeleteAsync(objectId, objectType, studySetId);
    } else if (!isStrokeTable(change.table)) {
      SyncChangeRecorder::recordUpsertAsync(objectId, objectType, *target, studySetId);
    } else {
      // The loader holds copies, so it doesn't depend on this command or its change list when the
      // recorder calls it. A row that has gone by then gives no value.
      const QString table = change.table;
      SyncChangeRecorder::recordStoredUpsertAsync(
          [table, objectId, studySetId]() -> QCoro::Task<std::optional<tk::Json>> {
            const auto database = co_await DBHelper::instance().database();
            const auto rows =
                co_await database->query(QStringLiteral("SELECT * FROM %1 WHERE studySetId = ? AND id = ? LIMIT 1")
                                             .arg(DatabaseSchema::quoted(table)),
                                         {studySetId.toStdString(), objectId.toStdString()});
            if (rows.empty()) co_return std::nullopt;
            co_return rows.front();
          },
          objectId, objectType, studySetId);
    }
  }
}

// The pointers serve as keys that _refreshAsync compares. Viewers that aren't ready are left out
// and later use their current zoom.
void CommandEditPage::_captureViewerZooms() {
  const auto documents = registeredController<DocumentController>();
  if (!documents) return;
  std::map<PdfViewerController*, double> zooms;
  for (const auto& viewer : documents->getPdfViewerControllers(document.filePathName)) {
    if (viewer && viewer->isReady()) zooms[viewer.get()] = viewer->currentZoom();
  }
  _viewerZooms = std::move(zooms);
}

// The controllers are reloaded first, because the document looked up next has to carry the new
// page order. If it is no longer listed, bookmarks and outlines are skipped but the viewers are
// still handled.
QCoro::Task<void> CommandEditPage::_refreshAsync() {
  const auto documents = registeredController<DocumentController>();
  if (!documents) co_return;
  co_await DocumentDeleteSupport::refreshControllersAfterDeleteAsync(true);
  const auto& listed = documents->documents();
  const auto found = std::find_if(listed.begin(), listed.end(), [&](const StudyDocument& known) {
    return known.filePathName == document.filePathName;
  });
  if (found != listed.end()) {
    // A copy, since the list may change while the loads below are awaited.
    const StudyDocument current = *found;
    if (const auto bookmarks = registeredController<StudyDocumentBookmarkController>()) {
      co_await bookmarks->loadForDocumentAsync(current);
    }
    if (const auto outlines = registeredController<StudyDocumentOutlineController>()) {
      co_await outlines->loadForDocumentAsync(current);
    }
  }
  for (const auto& viewer : documents->getPdfViewerControllers(document.filePathName)) {
    if (!viewer) continue;
    const auto zoom = _viewerZooms.find(viewer.get());
    const std::optional<double> captured = zoom == _viewerZooms.end() ? std::nullopt : std::optional(zoom->second);
    const qint64 page = pageNumber;
    // After the next frame, when the viewer has taken the new layout.
    QTimer::singleShot(0, [weak = std::weak_ptr<PdfViewerController>(viewer), captured, page] {
      // The viewer may be closed before the timer fires. The weak pointer neither keeps it alive
      // nor dangles, and the lambda holds nothing of the command.
      const auto live = weak.lock();
      if (!live || !live->isReady()) return;
      live->relayout();
      const auto& rects = live->layout().pageRects;
      // Also protects the clamp below, whose upper bound must not be less than 1.
      if (rects.empty()) return;
      // Page numbers start at 1 and the page may be gone: with page 6 of 6 deleted, 6 is clamped
      // to 5 and gives index 4.
      const auto index = std::clamp<qint64>(page, 1, static_cast<qint64>(rects.size())) - 1;
      tk::detach(live->goTo(live->calcMatrixFor(rects[index].center(), captured.value_or(live->currentZoom())), 0),
                 QStringLiteral("moving a viewer to the edited page"));
    });
  }
}

// Called from a catch block of a run that has already committed, so an exception from the notice
// must not escape and make the edit look failed.
void CommandEditPage::_showRefreshFailureNotice() const {
  try {
    showPageEditRefreshFailureNotice(diagnosticId());
  } catch (...) {
    log(QStringLiteral("command=%1 刷新失败提示显示异常：").arg(diagnosticId()) +
        tk::ErrorRouter::describe(std::current_exception()));
  }
}

// Holds committed commands until cleanup or destruction; the pointers are not owned.
QSet<CommandEditPage*>& CommandEditPage::_liveCommands() {
  static QSet<CommandEditPage*> commands;
  return commands;
}

// Shared, so a command that retires a file another one has backed up finds that copy. It lives in
// memory only; the journal beside each backup is what a restart can read.
QHash<QString, QString>& CommandEditPage::_pdfBackups() {
  static QHash<QString, QString> backups;
  return backups;
}
