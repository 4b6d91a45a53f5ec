// The resource files of CommandEditPage: PDFs of inserted pages that the
// edit leaves unused wait in a backup inside the study-set folder until an
// undo or redo needs them again, and files that nothing references once the
// command leaves the history are deleted.
#include "controllers/pdf_layout_controller.h"
#include "database/db_helper.h"
#include "database/models/e_draw_type.h"
#include "database/models/ex_page_type.h"
#include "database/models/review_object_type.h"
#include "pages/command/command_edit_page.h"
#include "base/registered_controller.h"
#include "pages/command/synced_row.h"
#include "services/document_delete_backup_journal.h"
#include "services/downloaded_page_resource_cleanup_service.h"
#include "services/files/file_operations.h"
#include "services/files/study_set_resource_path.h"
#include "base/state_error.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

void resourceLog(const QString& line) { qDebug().noquote() << QStringLiteral("[PageEdit] ") + line; }

QString resourceFlag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A type that is missing or not an integer matches nothing, so such a row yields no resource.
bool hasType(const tk::SqlRow& row, qint64 type) {
  return row.contains("type") && row.at("type").is_number_integer() && row.at("type").get<qint64>() == type;
}

}  // namespace

// Returns the path as the row stores it, not yet resolved against the study set folder; tables not
// named here have no resource.
std::optional<QString> CommandEditPage::_resource(const QString& table, const std::optional<tk::SqlRow>& row) {
  if (!row) return std::nullopt;
  QString stored;
  if (table == QLatin1String("ExPages")) {
    stored = SyncedRow::textOf(*row, "picturePath");
  } else if (table == QLatin1String("DocCardContents")) {
    stored = SyncedRow::textOf(*row, "extractPicture");
  } else if (table == QLatin1String("TextOrPictureInfos")) {
    // The data column is taken as a path for pictures only, so the content of a text box is not
    // mistaken for a file.
    if (hasType(*row, static_cast<qint64>(EDrawType::picture))) stored = SyncedRow::textOf(*row, "data");
  } else if (table == QLatin1String("ReviewObjects")) {
    if (hasType(*row, static_cast<qint64>(ReviewObjectType::picture))) stored = SyncedRow::textOf(*row, "data");
  }
  if (stored.isEmpty()) return std::nullopt;
  return stored;
}

// Expects a row of ExPages and gives the resolved path for PDF pages only. Without a study set
// folder there is none, which turns restoring and retiring off.
std::optional<QString> CommandEditPage::_pdfResource(const std::optional<tk::SqlRow>& row) const {
  if (!_studySetDir || !row || !hasType(*row, static_cast<qint64>(ExPageType::pdf))) return std::nullopt;
  return studySetResourcePath(*_studySetDir, SyncedRow::textOf(*row, "picturePath"));
}

QSet<QString> CommandEditPage::_resourcePaths() const {
  QSet<QString> paths;
  if (!_studySetDir) return paths;
  for (const auto& change : _changes) {
    // Both sides count, because undo needs the files of the before side and redo those of the
    // after side.
    for (const auto& side : {change.before, change.after}) {
      if (const auto stored = _resource(change.table, side)) {
        if (const auto path = studySetResourcePath(*_studySetDir, *stored)) paths.insert(*path);
      }
    }
  }
  return paths;
}

// Looks at the side about to be written, so the files its pages name are back before the rows are.
// For the undo of an insert that side is empty and nothing is restored.
QCoro::Task<void> CommandEditPage::_restorePdfResourcesAsync(bool undo) {
  const auto files = FileOperations::current();
  for (const auto& change : _changes) {
    if (change.table != QLatin1String("ExPages")) continue;
    const auto resource = _pdfResource(undo ? change.before : change.after);
    if (!resource) continue;
    const QString backup = _pdfBackups().value(*resource);
    const bool present = files->exists(*resource);
    const bool backedUp = !backup.isEmpty() && files->exists(backup);
    resourceLog(QStringLiteral("command=%1 检查底稿 path=%2 存在=%3 backup=%4 备份存在=%5")
            .arg(diagnosticId(), *resource, resourceFlag(present), backup, resourceFlag(backedUp)));
    // A file already in place is left alone, and with no backup at hand the replay goes on without
    // it.
    if (present || !backedUp) continue;
    // The backup is copied, not moved, so it can serve again after the next undo or redo.
    if (!files->copyFile(backup, *resource)) throw StateError(QStringLiteral("底稿恢复失败：") + *resource);
    resourceLog(QStringLiteral("command=%1 底稿恢复完成 path=%2").arg(diagnosticId(), *resource));
  }
  co_return;
}

// Moves PDFs of the changed pages that no row names any more into the backup folder. It must run
// after the commit, because the queries decide from the stored rows what is still in use.
QCoro::Task<void> CommandEditPage::_retireUnusedPdfResourcesAsync() {
  if (!_studySetDir) co_return;
  const QString folder = *_studySetDir;
  QSet<QString> candidates;
  for (const auto& change : _changes) {
    if (change.table != QLatin1String("ExPages")) continue;
    for (const auto& side : {change.before, change.after}) {
      if (const auto resource = _pdfResource(side)) candidates.insert(*resource);
    }
  }
  if (candidates.isEmpty()) co_return;
  const auto database = co_await DBHelper::instance().database();
  QSet<QString> inUse;
  // Covers the whole study set, since pages of other documents can share the file.
  for (const auto& page :
       co_await database->query(QStringLiteral("SELECT type, picturePath FROM ExPages WHERE studySetId = ?"),
                                {document.studysetId.toStdString()})) {
    if (const auto resource = _pdfResource(page)) inUse.insert(*resource);
  }
  for (const auto& row :
       co_await database->query(QStringLiteral("SELECT filePathName FROM StudyDocuments WHERE studysetId = ?"),
                                {document.studysetId.toStdString()})) {
    // A page may also point at the PDF of a document itself, which has to stay.
    if (const auto path = studySetResourcePath(folder, SyncedRow::textOf(row, "filePathName"))) inUse.insert(*path);
  }
  const auto files = FileOperations::current();
  for (const QString& resource : candidates) {
    if (inUse.contains(resource) || !files->exists(resource)) continue;
    // Released before the removal because an open file can't be deleted on every platform, Windows
    // being the usual case.
    if (const auto layouts = registeredController<PdfLayoutController>()) {
      co_await files->waitAsync(std::chrono::milliseconds(0));
      co_await layouts->releaseFileAsync(resource);
    }
    // Adds an empty entry the first time. Later rounds find the earlier path, so undo and redo of
    // an insert reuse one backup instead of adding a file each time.
    QString& backup = _pdfBackups()[resource];
    if (backup.isEmpty()) {
      backup = QDir(folder).filePath(
          QStringLiteral(".undo/page_resources/%1.pdf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    }
    const QString backupPath = backup;
    if (!files->makeDirectories(QFileInfo(backupPath).absolutePath())) {
      throw StateError(QStringLiteral("底稿备份目录无法创建：") + backupPath);
    }
    if (!files->exists(backupPath)) {
      // Before the copy: a start after a kill reads in it whose file the
      // backup holds, and puts it back while a row still names it.
      const DocumentDeleteBackupJournal journal{
          .studySetId = document.studysetId, .filePathName = document.filePathName,
          .relativePaths = {QDir(folder).relativeFilePath(resource)}};
      if (!files->writeFileAtomically(DocumentDeleteBackupJournal::pathFor(backupPath),
                                      tk::json::dump(journal.toMap()).toUtf8()) ||
          !files->copyFile(resource, backupPath)) {
        throw StateError(QStringLiteral("底稿备份失败：") + resource);
      }
    }
    // Reached only with the backup in place, so the content exists in at least one spot
    // throughout.
    if (!files->removeFile(resource)) throw StateError(QStringLiteral("底稿删除失败：") + resource);
    resourceLog(QStringLiteral("command=%1 底稿回收完成 path=%2 backup=%3").arg(diagnosticId(), resource, backupPath));
  }
}

// Deletes what this command alone kept alive. It has to leave the live set first, or its own files
// would count as protected below.
QCoro::Task<void> CommandEditPage::cleanupAsync() {
  resourceLog(QStringLiteral("command=%1 清理历史资源 文档=%2 页=%3 变更数=%4")
          .arg(diagnosticId(), document.filePathName)
          .arg(pageNumber)
          .arg(_changes.size()));
  _liveCommands().remove(this);
  _clearStrokeBackups();
  if (!_studySetDir) co_return;
  const QString folder = *_studySetDir;
  // Collected from the change list, which therefore has to be intact until here.
  const QSet<QString> own = _resourcePaths();
  const QSet<QString> live = protectedResourcePaths(document.studysetId);
  const QSet<QString> referenced =
      live + co_await DownloadedPageResourceCleanupService::referencedPathsAsync(document.studysetId, folder);
  const auto files = FileOperations::current();
  for (const QString& path : own) {
    // A file goes only if neither a live command nor the study set still refers to it.
    if (!referenced.contains(path) && files->exists(path)) {
      co_await DownloadedPageResourceCleanupService::releasePdfBeforeDeleteAsync(document.studysetId, path);
      files->removeFile(path);
    }
    // Looser than the test above: a backup serves commands in the history, so rows that use the
    // original don't keep it.
    if (!live.contains(path)) {
      const QString backup = _pdfBackups().take(path);
      // The journal goes after the backup it describes, and stays if that removal fails.
      if (!backup.isEmpty() && files->removeFile(backup)) files->removeFile(DocumentDeleteBackupJournal::pathFor(backup));
    }
  }
  // The protected paths are worked out again, since commands may have come or gone during the
  // awaits above.
  co_await DownloadedPageResourceCleanupService::cleanupAsync(document.studysetId,
                                                              protectedResourcePaths(document.studysetId));
}

// Skips commands of other study sets, whose files lie outside the folder being cleaned.
QSet<QString> CommandEditPage::protectedResourcePaths(const QString& studySetId) {
  QSet<QString> paths;
  for (const CommandEditPage* command : _liveCommands()) {
    if (command->document.studysetId == studySetId) paths.unite(command->_resourcePaths());
  }
  return paths;
}
