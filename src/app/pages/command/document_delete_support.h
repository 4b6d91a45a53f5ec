#pragma once

#include "database/models/study_document.h"
#include "database/repos/repos_base.h"
#include "pages/command/document_delete_snapshot.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QCoroTask>

#include <optional>
#include <vector>

// Removes one document of the open study set with everything that hangs on
// it so that the removal can be undone: a snapshot of the rows, the files
// moved into a backup folder inside the study-set folder, the rows deleted
// in one transaction; and puts files and rows back from the same snapshot.
// Rows are written directly, so every change is reported to the sync
// journal here. Every file named by a row is resolved inside the study-set
// folder first; a name that leads outside is logged and left alone.
class DocumentDeleteSupport : private ReposBase {
 public:
  // None without a registered DocumentController or a stored document.
  static QCoro::Task<std::optional<DocumentDeleteSnapshot>> collectSnapshotAsync(StudyDocument document);
  // False after a failure that was undone: files back, no row changed.
  static QCoro::Task<bool> deleteAsync(const DocumentDeleteSnapshot& snapshot);
  // False, with nothing changed, when a file is in one of the places again.
  static QCoro::Task<bool> restoreAsync(const DocumentDeleteSnapshot& snapshot);
  // Drops the backup once the document's row is gone; while it exists the
  // files still in the backup go back to their places instead.
  static QCoro::Task<void> cleanupBackupAsync(const DocumentDeleteSnapshot& snapshot);
  // Reloads the long-lived controllers of the workspace after a change of
  // many tables; with pageMetadataOnly the documents keep their runtime and
  // only their page data is read again.
  static QCoro::Task<void> refreshControllersAfterDeleteAsync(bool pageMetadataOnly = false);

  static std::vector<DocumentDeleteFileBackup> _buildFileBackupList(const DocumentDeleteSnapshot& snapshot);

 private:
  static QCoro::Task<void> _collectCardsAsync(tk::SqlExecutor& executor, DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _collectLinksAndNodesAsync(tk::SqlExecutor& executor, DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _collectReviewDataAsync(tk::SqlExecutor& executor, DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _applyDeleteAsync(tk::SqlExecutor& executor, const DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _applyRestoreAsync(tk::SqlExecutor& executor, const DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _recountReviewGroupsAsync(tk::SqlExecutor& executor, const DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _writeVisualInfoAsync(tk::SqlExecutor& executor, const StudyDocumentVisualInfo& visualInfo);
  static QCoro::Task<void> _updateByIdAsync(tk::SqlExecutor& executor, const QString& table, const tk::SqlRow& row);
  // The backups moved, in list order; on a failure the moved ones go back
  // and the error is raised.
  static QCoro::Task<std::vector<DocumentDeleteFileBackup>> _moveFilesToBackupAsync(
      const DocumentDeleteSnapshot& snapshot);
  // The backups moved back, in list order; on a failure the moved ones go
  // into the backup again and the error is raised.
  static QCoro::Task<std::vector<DocumentDeleteFileBackup>> _restoreFilesFromBackupInternalAsync(
      const DocumentDeleteSnapshot& snapshot, const std::vector<DocumentDeleteFileBackup>& backups);
  static QCoro::Task<void> _moveFilesBackToBackupAsync(const DocumentDeleteSnapshot& snapshot,
                                                       const std::vector<DocumentDeleteFileBackup>& backups);
  static void _writeJournal(const DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _withdrawRestoredRowsAsync(tk::SqliteWorker& database,
                                                      const DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<bool> _documentRowExistsAsync(const DocumentDeleteSnapshot& snapshot);
  static bool _canRestoreFiles(const DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _detachDocumentRuntimeBeforeDeleteAsync(const DocumentDeleteSnapshot& snapshot);
  static QCoro::Task<void> _restoreRuntimeAfterDeleteFailureAsync();
  static void _recordSyncChangesAfterDelete(const DocumentDeleteSnapshot& snapshot, const tk::SqlRows& groups);
  static void _recordSyncChangesAfterRestore(const DocumentDeleteSnapshot& snapshot, const tk::SqlRows& groups);
  static QCoro::Task<tk::SqlRows> _readReviewGroupsAsync(const DocumentDeleteSnapshot& snapshot);
};
