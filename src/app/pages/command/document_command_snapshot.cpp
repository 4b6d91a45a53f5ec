/*
 * Takes a document's snapshot at the first deletion and reuses it for later deletions, restores
 * and the cleanup.
 */
#include "pages/command/document_command_snapshot.h"

#include "pages/command/document_delete_support.h"

QCoro::Task<bool> DocumentCommandSnapshot::deleteAsync(const StudyDocument& document) {
  // A failed collection leaves the member empty, so the next call tries to collect again.
  if (!_snapshot) _snapshot = co_await DocumentDeleteSupport::collectSnapshotAsync(document);
  if (!_snapshot) co_return false;
  co_return co_await DocumentDeleteSupport::deleteAsync(*_snapshot);
}

QCoro::Task<bool> DocumentCommandSnapshot::restoreAsync() {
  if (!_snapshot) co_return false;
  co_return co_await DocumentDeleteSupport::restoreAsync(*_snapshot);
}

QCoro::Task<void> DocumentCommandSnapshot::cleanupAsync() {
  if (_snapshot) co_await DocumentDeleteSupport::cleanupBackupAsync(*_snapshot);
}
