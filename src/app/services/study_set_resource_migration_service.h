#pragma once

#include "toolkit/json/json.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <span>
#include <vector>

// Moves the files that earlier versions kept in a study set's ".sync"
// folder into resources/<usage>/: every stored reference to such a file
// (content rows, queued sync changes, the blob cache) is found, the file is
// copied and verified, the copies are put on the disk together, all
// references are rewritten in one transaction, and only then are the moved
// files, the unreferenced rest of ".sync" and the emptied folders deleted.
// Only files inside the set's own folder are ever moved or deleted, and no
// file that a document row names.
// Nothing is kept between runs; a run never raises, a failed one leaves
// the rest for the next.
class StudySetResourceMigrationService {
 public:
  QCoro::Task<void> migrateStudySetAsync(QString studySetId);
  // Every study set that may have something to move or clean up, in turn,
  // at start-up. A failure to list them raises. The sets' rewrites share
  // one transaction, so that a library of many sets pays one commit; when
  // it fails, each set's rewrite is tried alone, and a set whose own
  // rewrite fails keeps its legacy files for the next start-up.
  static QCoro::Task<void> migrateAllAsync();

  struct _ResourceReference {
    QString studySetId;
    QString table;
    QString rowId;
    QString column;
    QString usage;
    QString value;
    bool absoluteValue = false;
    std::optional<QString> pendingId;
  };

 private:
  struct _PreparedMigration {
    _ResourceReference reference;
    QString legacyPath;
    QString targetPath;
  };
  struct _BlobCacheRow {
    QString blobId;
    QString localPath;
  };
  struct _Run {
    QString studySetId;
    QString folder;
    // Only while the run collects and copies.
    std::vector<_ResourceReference> references;
    std::vector<_BlobCacheRow> blobCache;
    QHash<QString, QString> targets;
    // Comparable paths of the legacy files that something still names.
    QSet<QString> referencedLegacyPaths;
    // Comparable paths of the set's document files, which stay where they are.
    QSet<QString> documentFiles;
    std::vector<_PreparedMigration> prepared;
  };
  class _BlobCachePaths;

  QCoro::Task<void> _migrateInAsync(QString studySetId, QString studySetsDirectory);
  QCoro::Task<std::optional<_Run>> _tryPrepareRunAsync(QString studySetId, QString studySetsDirectory);
  QCoro::Task<_Run> _prepareRunAsync(QString studySetId, QString folder);
  static QCoro::Task<bool> _tryFlushTargetsAsync(const std::vector<_Run>& runs);
  static QCoro::Task<bool> _tryRewriteAsync(std::span<const _Run> runs);
  static QCoro::Task<std::vector<const _Run*>> _rewriteTogetherOrEachAsync(const std::vector<_Run>& runs);
  static QCoro::Task<void> _finishRunsAsync(std::vector<const _Run*> runs);
  static void _finishRun(const _Run& run);
  static QCoro::Task<tk::SqlRows> _queryAsync(tk::SqlExecutor& executor, QString table, QString label,
                                              QString studySetId, QString columns, QString where,
                                              tk::SqlArgs whereArgs, QString orderBy = {},
                                              std::optional<int> limit = std::nullopt);
  QCoro::Task<void> _collectReferencesAsync(tk::SqlExecutor& database, _Run& run);
  QCoro::Task<void> _collectTableReferencesAsync(tk::SqlExecutor& database, _Run& run);
  QCoro::Task<void> _readPendingResourceRowsAsync(tk::SqlExecutor& database, _Run& run);
  QCoro::Task<void> _prepareAsync(tk::SqlExecutor& database, _Run& run, _ResourceReference reference);
  QCoro::Task<QString> _resolveBlobIdAsync(tk::SqlExecutor& database, const _Run& run,
                                           const _ResourceReference& reference, const QString& legacyPath);
  static QCoro::Task<QString> _resolveTargetPathAsync(QString plannedPath, QString legacyPath);
  static QCoro::Task<void> _copyAndVerifyAsync(QString legacyPath, QString targetPath);
  static QCoro::Task<bool> _isSameFileAsync(QString a, QString b);
  static QCoro::Task<void> _updateReferenceAsync(tk::SqlExecutor& txn, const _Run& run,
                                                const _PreparedMigration& migration, _BlobCachePaths& blobCache);
  static void _cleanupUnreferencedLegacyFiles(const _Run& run);
  static void _deleteEmptyDirectories(const QString& folder);

  static QString _comparable(const QString& path);
  static std::optional<QString> _usageFromLegacyPath(const QString& path);
  static tk::Json _decode(const tk::Json& text);
  static tk::Json _decodeList(const tk::Json& text);
};
