/*
 * Removes staged copies that are unreferenced and older than the current run, turning any failure
 * into a log line.
 */
#include "services/sync/sync_staging_cleanup_service.h"

#include "services/sync/sync_local_store.h"
#include "toolkit/async/outcome.h"
#include "base/stack_trace.h"

#include <QDateTime>
#include <QDebug>

QCoro::Task<void> SyncStagingCleanupService::cleanupOrphanedResourcesOnStartupAsync() {
  auto outcome = co_await tk::awaitOutcome(_cleanupAsync(QDateTime::currentMSecsSinceEpoch()));
  if (!outcome) qDebug().noquote() << "the staging clean-up stopped:" << StackTrace::message(outcome.error());
}

QCoro::Task<void> SyncStagingCleanupService::_cleanupAsync(qint64 startedAt) {
  SyncLocalStore store;
  const QSet<QString> referenced = co_await store.getReferencedSnapshotIdsAsync();
  const std::vector<SyncStagedResource> resources = co_await store.getAllStagedResourcesAsync();
  for (const auto& resource : resources) {
    // The start time covers copies staged while the two lists are being read: with a start of
    // 1000, a copy made at 1000 stays and an unreferenced one from 999 goes.
    if (referenced.contains(resource.snapshotId) || resource.createdAt >= startedAt) continue;
    qDebug().noquote() << QStringLiteral("[SyncStartupCleanupOrphan] snapshotId=%1, studySetId=%2, stagedPath=%3, refCount=%4")
                              .arg(resource.snapshotId, resource.studySetId, resource.stagedPath)
                              .arg(resource.refCount);
    // The file goes before the row, because the row holds the path that a later run would need to
    // try again.
    if (!resource.stagedPath.isEmpty()) SyncLocalStore::_deleteStagedFiles({resource.stagedPath});
    co_await store.deleteStagedResourceAsync(resource.snapshotId);
  }
}
