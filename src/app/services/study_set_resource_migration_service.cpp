/*
 * Moves files that study sets still keep below a ".sync" folder into folders under "resources" and
 * rewrites the rows that name them. A set is first prepared into a _Run: its references are
 * collected and the files they name are copied and verified. Then the copies are flushed, the rows
 * are rewritten in a transaction, and the old files are deleted last, so that rows do not lose
 * their file when a step fails or the process stops. migrateAllAsync takes many sets through these
 * steps together, and migrateStudySetAsync takes one. A set whose preparation or rewrite fails
 * keeps its old files and can be tried again.
 */
#include "services/study_set_resource_migration_service.h"

#include "database/db_helper.h"
#include "services/diagnostics/startup_diagnostics_service.h"
#include "services/sync/file_digest_cache.h"
#include "base/app_paths.h"
#include "utils/disk_workers.h"
#include "utils/file_system_error.h"
#include "utils/file_system_flush.h"
#include "base/study_set_directory.h"
#include "utils/study_set_file_path_resolver.h"
#include "utils/study_set_resource_path_service.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace {

// Rows per page of the queue's manifest, which lists ids and payload sizes without the payloads.
constexpr int kPendingPageRows = 128;
// Limit for the payload bytes that one query fetches; a single payload above it is fetched on its
// own.
constexpr qint64 kPendingGroupBytes = 1024 * 1024;
const QString kPendingTable = QStringLiteral("SyncPendingChanges");
const QString kBlobCacheTable = QStringLiteral("SyncBlobCache");

// Where a legacy file can be named, and how its new path is written back.
struct ReferenceSource {
  const char* table;
  // The spelling differs between the tables, "studysetId" or "studySetId", so it is kept with each
  // source.
  const char* studySetColumn;
  const char* column;
  // Decides, through directoryFor, which folder under "resources" receives the file.
  const char* usage;
  // When set, the row's "type" is queried too and rows that are not pictures are skipped, because
  // their column is not taken as a path.
  bool picturesOnly;
};

// Both the candidate check and the collection loop over this list, so a new entry takes effect in
// both. StudySets, the blob cache and the queue of pending changes are not in it, as they have
// code of their own.
const std::vector<ReferenceSource>& tableSources() {
  static const std::vector<ReferenceSource> sources = {
      {"StudyDocuments", "studysetId", "coverPathName", "study_document_cover", false},
      {"DocCardContents", "studysetId", "extractPicture", "doc_card_extract_picture", false},
      {"TextOrPictureInfos", "studySetId", "data", "draw_object_picture", true},
      {"ExPages", "studySetId", "picturePath", "ex_page_picture", false},
      {"ReviewObjects", "studySetId", "data", "review_object_picture", true},
  };
  return sources;
}

// The payload key and usage of each object type whose queued changes may
// name a legacy file.
struct PendingSource {
  const char* objectType;
  const char* column;
  const char* usage;
};

// The usages agree with those used for the tables, so a file named by a row and by its queued
// change gets the same folder whichever is read first.
const std::vector<PendingSource>& pendingSources() {
  static const std::vector<PendingSource> sources = {
      {"StudySet", "coverPath", "study_set_cover"},
      {"StudyDocument", "coverPathName", "study_document_cover"},
      {"TextOrPictureInfo", "data", "draw_object_picture"},
      {"DocCardContent", "extractPicture", "doc_card_extract_picture"},
      {"ExPage", "picturePath", "ex_page_picture"},
      {"ReviewObject", "data", "review_object_picture"},
  };
  return sources;
}

// A missing key and a null both give empty text, which referenceValue then drops.
QString rowText(const tk::Json& row, const char* key) {
  const auto found = row.find(key);
  return found == row.end() || found->is_null() ? QString() : tk::json::textForm(*found);
}

// A picture row: type 1, as a number or as text.
bool isPictureRow(const tk::Json& row) {
  const auto type = row.find("type");
  if (type == row.end()) return false;
  // The number is cut to an integer first, so 1 and 1.0 both count as a picture.
  if (type->is_number()) return qint64(type->get<double>()) == 1;
  if (type->is_string()) return QString::fromStdString(type->get<std::string>()).trimmed() == QLatin1String("1");
  return false;
}

// A stored value that may name a legacy file: not empty, not an asset.
std::optional<QString> referenceValue(const QString& stored) {
  const QString value = stored.trimmed();
  if (value.isEmpty() || value.startsWith(QLatin1String("assets/"))) return std::nullopt;
  return value;
}

QString sha256Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A removal that fails is not reported. A file left below the set's top-level ".sync" is found
// again when a later run cleans that folder.
void deleteIfExists(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

// A count of 3 gives "?, ?, ?", so values are bound and do not become part of the SQL text.
QString placeholders(qsizetype count) {
  QStringList marks;
  for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

// The types are fixed names from the list above and contain no quotes, so they can stand in the
// SQL without escaping.
QString quotedList(const std::vector<PendingSource>& sources) {
  QStringList types;
  for (const auto& source : sources) types << QStringLiteral("'%1'").arg(QLatin1String(source.objectType));
  return types.join(QStringLiteral(", "));
}

// The ids of the study sets with a stored value that may name a legacy
// file: one pass over every column a run reads references from. It finds
// more than a run moves (a text object may mention ".sync"), never less.
QString setsNamingLegacyPathsSql() {
  const QString mentions = QStringLiteral(" LIKE '%.sync%'");
  QStringList selects = {
      QStringLiteral("SELECT \"id\" AS \"studySetId\" FROM \"StudySets\" WHERE \"coverPath\"") + mentions,
      QStringLiteral("SELECT \"studySetId\" FROM \"SyncBlobCache\" WHERE \"localPath\"") + mentions,
      QStringLiteral("SELECT \"studySetId\" FROM \"SyncPendingChanges\" WHERE \"objectType\" IN (%1) AND "
                     "\"payloadJson\"")
              .arg(quotedList(pendingSources())) +
          mentions,
  };
  for (const auto& source : tableSources()) {
    selects << QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%3\"")
                       .arg(QLatin1String(source.studySetColumn), QLatin1String(source.table),
                            QLatin1String(source.column)) +
                   mentions;
  }
  // UNION drops repeated ids and names its column after the first select. That is why the first
  // one carries the alias "studySetId", the key by which migrateAllAsync reads the rows.
  return selects.join(QStringLiteral(" UNION "));
}

// A set's top-level ".sync" folder is cleaned up even when nothing names it.
bool hasLegacyFolder(const QString& studySetsDirectory, const QString& studySetId) {
  // The id is checked before it becomes part of a path, so a malformed one does not reach the file
  // system.
  return AppPaths::isStudySetId(studySetId) &&
         QFileInfo::exists(StudySetDirectory(studySetId).pathIn(studySetsDirectory) + QStringLiteral("/.sync"));
}

}  // namespace

// The blob-cache rows that may name a legacy file, by comparable path: read
// once in a rewrite transaction rather than a scan of the whole cache for
// every moved file, and kept in step with the rewrites made in it. Only a
// path with a ".sync" segment can name a legacy file, and that text stays
// in it whatever its separators and dot segments.
class StudySetResourceMigrationService::_BlobCachePaths {
 public:
  // Points every row that names the legacy file at the target.
  QCoro::Task<void> redirectAsync(tk::SqlExecutor& txn, const QString& legacyPath, const QString& target) {
    co_await _readOnceAsync(txn);
    // The ids are taken out of the map before the loop, so _place can change the map without
    // disturbing the iteration. The legacy path has to be in the form that _comparable gives, as
    // the keys are.
    for (const QString& blobId : _blobsOfPath.take(legacyPath)) {
      co_await txn.execute(QStringLiteral("UPDATE \"SyncBlobCache\" SET \"localPath\" = ? WHERE \"blobId\" = ?"),
                           {target.toStdString(), blobId.toStdString()});
      _place(blobId, target);
    }
  }
  // A row that the transaction pointed at the target by its blob id.
  void moved(const QString& blobId, const QString& target) {
    // Before the first read there is nothing to correct: the read comes later in the same
    // transaction and already sees the new path.
    if (_read) _place(blobId, target);
  }

 private:
  QCoro::Task<void> _readOnceAsync(tk::SqlExecutor& txn) {
    if (_read) co_return;
    const auto rows = co_await txn.query(QStringLiteral(
        "SELECT \"blobId\", \"localPath\" FROM \"SyncBlobCache\" WHERE \"localPath\" GLOB '*.sync*'"));
    for (const auto& row : rows) _place(rowText(row, "blobId"), rowText(row, "localPath"));
    // Set after the query has succeeded, so a failed read does not pass for an empty cache.
    _read = true;
  }
  void _place(const QString& blobId, const QString& localPath) {
    // The id is first removed from the path it had, so that it stands under one path at a time and
    // a later redirect of the old path does not pull it along.
    if (const auto before = _pathOfBlob.constFind(blobId); before != _pathOfBlob.cend()) {
      if (const auto blobs = _blobsOfPath.find(*before); blobs != _blobsOfPath.end()) blobs->remove(blobId);
    }
    const QString path = _comparable(localPath);
    _pathOfBlob.insert(blobId, path);
    _blobsOfPath[path].insert(blobId);
  }

  bool _read = false;
  // The path under which a blob was last placed, needed to find its old entry in the map below.
  QHash<QString, QString> _pathOfBlob;
  // Several blobs can share one file, so a path leads to a set of ids.
  QHash<QString, QSet<QString>> _blobsOfPath;
};

// Brings paths from different sources to one spelling for text comparison: "a\b\..\c" becomes
// "a/c". It does not look at the disk, so links are not resolved and letter case stays.
QString StudySetResourceMigrationService::_comparable(const QString& path) {
  return QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

// Takes the segment after the first one that is exactly ".sync":
// "sets/7/.sync/ex_page_picture/a.png" gives "ex_page_picture". A path that ends in ".sync" gives
// nothing, and a segment such as "my.sync" does not count.
std::optional<QString> StudySetResourceMigrationService::_usageFromLegacyPath(const QString& path) {
  const QStringList segments = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
  const qsizetype sync = segments.indexOf(QStringLiteral(".sync"));
  if (sync < 0 || sync + 1 >= segments.size()) return std::nullopt;
  const QString usage = segments[sync + 1].trimmed();
  return usage.isEmpty() ? std::nullopt : std::optional(usage);
}

// Missing, broken or non-object text counts as an empty object, so callers can look up keys
// without a check of their own.
tk::Json StudySetResourceMigrationService::_decode(const tk::Json& text) {
  const auto decoded = tk::json::tryParse(text.is_string() ? text.get<std::string>() : std::string("{}"));
  return decoded && decoded->is_object() ? *decoded : tk::Json::object();
}

// The same for lists: what is not a JSON array counts as empty and can be looped over at once.
tk::Json StudySetResourceMigrationService::_decodeList(const tk::Json& text) {
  const auto decoded = tk::json::tryParse(text.is_string() ? text.get<std::string>() : std::string("[]"));
  return decoded && decoded->is_array() ? *decoded : tk::Json::array();
}

// Failing to list the sets or to find their directory raises to the caller. From then on a set
// that cannot be prepared is left out and the others go on.
QCoro::Task<void> StudySetResourceMigrationService::migrateAllAsync() {
  auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await _queryAsync(*database, QStringLiteral("StudySets"), QStringLiteral("list_study_sets"),
                                                {}, QStringLiteral("\"id\""), QStringLiteral("1"), {});
  const QString studySetsDirectory = co_await AppPaths::studySetsDirectoryAsync();
  // Most sets have nothing left to move; only those that may are run. When
  // the check itself fails, every set is.
  std::optional<QSet<QString>> candidates;
  try {
    candidates.emplace();
    for (const auto& row : co_await database->query(setsNamingLegacyPathsSql())) {
      candidates->insert(rowText(row, "studySetId"));
    }
  } catch (...) {
    // Drops a partly filled result as well, since the sets missing from it would be skipped by
    // mistake.
    candidates.reset();
  }
  StudySetResourceMigrationService service;
  std::vector<_Run> runs;
  for (const auto& row : rows) {
    const QString id = rowText(row, "id");
    // No candidates object means that the check failed and lets every set pass. An empty one lets
    // through just the sets that still have a ".sync" folder.
    if (candidates && !candidates->contains(id) && !hasLegacyFolder(studySetsDirectory, id)) continue;
    if (auto run = co_await service._tryPrepareRunAsync(id, studySetsDirectory)) runs.push_back(std::move(*run));
  }
  // The rewrite returns pointers into runs, so the vector must stay unchanged and alive until the
  // finishing step is done.
  co_await _finishRunsAsync(co_await _rewriteTogetherOrEachAsync(runs));
}

QCoro::Task<void> StudySetResourceMigrationService::migrateStudySetAsync(QString studySetId) {
  // Any other id, a blank one included, names no folder.
  if (!AppPaths::isStudySetId(studySetId)) co_return;
  QString studySetsDirectory;
  try {
    studySetsDirectory = co_await AppPaths::studySetsDirectoryAsync();
  } catch (...) {
    co_return;
  }
  co_await _migrateInAsync(studySetId, studySetsDirectory);
}

// Uses a list of at most one run, so that a single set shares the rewrite and finishing steps with
// migrateAllAsync.
QCoro::Task<void> StudySetResourceMigrationService::_migrateInAsync(QString studySetId, QString studySetsDirectory) {
  std::vector<_Run> runs;
  if (auto run = co_await _tryPrepareRunAsync(studySetId, studySetsDirectory)) runs.push_back(std::move(*run));
  co_await _finishRunsAsync(co_await _rewriteTogetherOrEachAsync(runs));
}

QCoro::Task<std::optional<StudySetResourceMigrationService::_Run>>
StudySetResourceMigrationService::_tryPrepareRunAsync(QString studySetId, QString studySetsDirectory) {
  // A failed run changes nothing it has not finished; the next start-up
  // tries again, so nothing is reported.
  try {
    // The await has to stand inside the try block: an exception from the preparation surfaces
    // there and not when the task is created.
    co_return co_await _prepareRunAsync(studySetId, StudySetDirectory(studySetId).pathIn(studySetsDirectory));
  } catch (...) {
    co_return std::nullopt;
  }
}

// Wraps a select in diagnostics records, "reading" before it and "returned" or "failed" after it.
// Table, columns, condition and order go into the SQL text as they are, so they must be built from
// constants; values belong in whereArgs.
QCoro::Task<tk::SqlRows> StudySetResourceMigrationService::_queryAsync(tk::SqlExecutor& executor, QString table,
                                                                      QString label, QString studySetId,
                                                                      QString columns, QString where,
                                                                      tk::SqlArgs whereArgs, QString orderBy,
                                                                      std::optional<int> limit) {
  auto& diagnostics = StartupDiagnosticsService::instance();
  // The record carries a hash in place of the set's id, and an empty key for a query that is not
  // about one set.
  const QString key = studySetId.isEmpty() ? QString() : sha256Hex(studySetId);
  co_await diagnostics.recordResourceReadAsync(label, QStringLiteral("reading"), key, table);
  QElapsedTimer stopwatch;
  stopwatch.start();
  QString sql = QStringLiteral("SELECT %1 FROM \"%2\" WHERE %3").arg(columns, table, where);
  if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
  if (limit) sql += QStringLiteral(" LIMIT %1").arg(*limit);
  tk::SqlRows rows;
  std::exception_ptr failure;
  try {
    rows = co_await executor.query(sql, std::move(whereArgs));
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, so the exception is kept and the
    // "failed" record is written after the block, before the exception is raised again.
    failure = std::current_exception();
  }
  if (failure) {
    co_await diagnostics.recordResourceReadAsync(label, QStringLiteral("failed"), key, table, stopwatch.elapsed(),
                                                 QStringLiteral("SqliteError"));
    std::rethrow_exception(failure);
  }
  co_await diagnostics.recordResourceReadAsync(label, QStringLiteral("returned"), key, table, stopwatch.elapsed(),
                                               std::nullopt, qint64(rows.size()));
  co_return rows;
}

QCoro::Task<StudySetResourceMigrationService::_Run> StudySetResourceMigrationService::_prepareRunAsync(
    QString studySetId, QString folder) {
  auto database = co_await DBHelper::instance().database();
  _Run run;
  run.studySetId = studySetId;
  // The set's own folder, from its validated id: a stored dir is not
  // trusted to name the folder whose files may be deleted.
  run.folder = QDir::cleanPath(folder);
  co_await _collectReferencesAsync(*database, run);
  // Loops over a copy of the references, because _prepareAsync receives the run itself for
  // writing.
  for (const auto& reference : std::vector(run.references)) co_await _prepareAsync(*database, run, reference);
  // Runs wait for their rewrite together: what only collecting and copying
  // needed is let go.
  run.references = {};
  run.blobCache = {};
  run.targets = {};
  // What remains is the prepared list for the rewrite, and the referenced paths and document files
  // that tell the clean-up what to leave alone.
  co_return run;
}

// The copies were made without waiting for the disk: they are flushed
// together, and only then may a committed row name them.
QCoro::Task<bool> StudySetResourceMigrationService::_tryFlushTargetsAsync(const std::vector<_Run>& runs) {
  QStringList targets;
  for (const auto& run : runs) {
    for (const auto& migration : run.prepared) targets << migration.targetPath;
  }
  // Nothing to flush counts as success, so runs without moved files still reach the clean-up of
  // their ".sync" folder.
  if (targets.isEmpty()) co_return true;
  try {
    co_await FileSystemFlush::flushAsync(targets);
  } catch (...) {
    // The caller then commits nothing. Rows and old files stay as they are, and a later run can
    // reuse copies whose content matches.
    co_return false;
  }
  co_return true;
}

// Whether the rewrites of the runs committed, all in one transaction.
QCoro::Task<bool> StudySetResourceMigrationService::_tryRewriteAsync(std::span<const _Run> runs) {
  // Without prepared files no transaction is opened, yet the runs count as committed, because
  // their unreferenced old files are still to be removed.
  if (std::all_of(runs.begin(), runs.end(), [](const _Run& run) { return run.prepared.empty(); })) co_return true;
  try {
    auto database = co_await DBHelper::instance().database();
    co_await database->atomically([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
      // Made anew for each transaction: after a rollback its maps would describe paths that the
      // table does not hold, and the retry of single runs must not start from them.
      _BlobCachePaths blobCache;
      for (const auto& run : runs) {
        for (const auto& migration : run.prepared) co_await _updateReferenceAsync(txn, run, migration, blobCache);
      }
    });
  } catch (...) {
    co_return false;
  }
  co_return true;
}

QCoro::Task<std::vector<const StudySetResourceMigrationService::_Run*>>
StudySetResourceMigrationService::_rewriteTogetherOrEachAsync(const std::vector<_Run>& runs) {
  std::vector<const _Run*> committed;
  if (!co_await _tryFlushTargetsAsync(runs)) co_return committed;
  // One transaction for all runs is tried first. If run B of A, B and C makes it fail, everything
  // is rolled back, then each is tried alone and the result holds A and C. A lone run is not
  // retried, since that would repeat the same attempt.
  if (co_await _tryRewriteAsync(runs)) {
    for (const auto& run : runs) committed.push_back(&run);
  } else if (runs.size() > 1) {
    for (const auto& run : runs) {
      if (co_await _tryRewriteAsync(std::span(&run, 1))) committed.push_back(&run);
    }
  }
  co_return committed;
}

// Deleting waits for the disk, each set's files on their own: the sets are
// finished side by side, off the loop.
QCoro::Task<void> StudySetResourceMigrationService::_finishRunsAsync(std::vector<const _Run*> runs) {
  // The map works on the vector in place, so it must live until the work is done. As a parameter
  // taken by value it stays in the coroutine's frame during the wait.
  co_await QtConcurrent::map(&DiskWorkers::pool(), runs, [](const _Run* run) { _finishRun(*run); });
}

void StudySetResourceMigrationService::_finishRun(const _Run& run) {
  // Reached for committed runs, whose rows now name the copies. One old path can occur in several
  // migrations; deleteIfExists then finds nothing the second time.
  for (const auto& migration : run.prepared) deleteIfExists(migration.legacyPath);
  _cleanupUnreferencedLegacyFiles(run);
}

// The order of collecting matters: the first reference prepared for a file fixes its target, and
// later ones reuse it. Cache rows come last, because their usage is merely read from the old path.
QCoro::Task<void> StudySetResourceMigrationService::_collectReferencesAsync(tk::SqlExecutor& database, _Run& run) {
  const std::string id = run.studySetId.toStdString();
  const auto add = [&](const QString& table, const QString& rowId, const QString& column, const QString& usage,
                       const QString& stored, bool absolute, std::optional<QString> pendingId = std::nullopt) {
    if (const auto value = referenceValue(stored)) {
      run.references.push_back({run.studySetId, table, rowId, column, usage, *value, absolute, pendingId});
    }
  };
  for (const auto& row : co_await _queryAsync(database, QStringLiteral("StudySets"), QStringLiteral("collect_cover"),
                                             run.studySetId, QStringLiteral("\"coverPath\""),
                                             QStringLiteral("\"id\" = ?"), {id})) {
    // The true marks a value that is written back as an absolute path; the rows of tableSources
    // get one relative to the set's folder.
    add(QStringLiteral("StudySets"), run.studySetId, QStringLiteral("coverPath"), QStringLiteral("study_set_cover"),
        rowText(row, "coverPath"), true);
  }
  co_await _collectTableReferencesAsync(database, run);
  co_await _readPendingResourceRowsAsync(database, run);
  for (const auto& row : co_await _queryAsync(database, kBlobCacheTable, QStringLiteral("collect_cache"),
                                             run.studySetId, QStringLiteral("\"blobId\", \"localPath\""),
                                             QStringLiteral("\"studySetId\" = ?"), {id})) {
    const _BlobCacheRow cached{rowText(row, "blobId"), rowText(row, "localPath").trimmed()};
    // Rows that name no legacy file are kept too; _resolveBlobIdAsync searches this list for the
    // blob id of a file that another row names.
    run.blobCache.push_back(cached);
    if (const auto usage = _usageFromLegacyPath(cached.localPath)) {
      add(kBlobCacheTable, cached.blobId, QStringLiteral("localPath"), *usage, cached.localPath, true);
    }
  }
}

QCoro::Task<void> StudySetResourceMigrationService::_collectTableReferencesAsync(tk::SqlExecutor& database, _Run& run) {
  const std::string id = run.studySetId.toStdString();
  for (const auto& source : tableSources()) {
    const QString table = QString::fromLatin1(source.table);
    // Document rows are identified by "filePathName" instead of "id", here and again when
    // _updateReferenceAsync writes them.
    const bool documents = table == QLatin1String("StudyDocuments");
    const QString columns = documents ? QStringLiteral("\"filePathName\", \"coverPathName\"")
                                      : QStringLiteral("\"id\", \"%1\"%2")
                                            .arg(QLatin1String(source.column),
                                                 source.picturesOnly ? QStringLiteral(", \"type\"") : QString());
    const auto rows = co_await _queryAsync(database, table, QStringLiteral("collect_references"), run.studySetId,
                                           columns, QStringLiteral("\"%1\" = ?").arg(QLatin1String(source.studySetColumn)),
                                           {id});
    for (const auto& row : rows) {
      if (source.picturesOnly && !isPictureRow(row)) continue;
      const QString rowId = rowText(row, documents ? "filePathName" : "id");
      if (documents) {
        // A document's own file stays, also when it lies under ".sync".
        if (const auto file = StudySetFilePathResolver::resolveInside(rowId, run.folder)) {
          // Files in this set are neither moved by _prepareAsync nor deleted by the clean-up.
          run.documentFiles.insert(_comparable(*file));
        }
      }
      if (const auto value = referenceValue(rowText(row, source.column))) {
        run.references.push_back({run.studySetId, table, rowId, QString::fromLatin1(source.column),
                                  QString::fromLatin1(source.usage), *value, false, std::nullopt});
      }
    }
  }
}

// Reads the queue in two steps: pages of ids and sizes first, then the payloads in groups cut by
// those sizes. The second step sees just the types of pendingSources, because the first one
// filters by them.
QCoro::Task<void> StudySetResourceMigrationService::_readPendingResourceRowsAsync(tk::SqlExecutor& database, _Run& run) {
  const std::string id = run.studySetId.toStdString();
  tk::SqlArgs typeArgs;
  for (const auto& source : pendingSources()) typeArgs.push_back(source.objectType);
  const QString typeFilter = QStringLiteral("\"studySetId\" = ? AND \"objectType\" IN (%1)").arg(placeholders(typeArgs.size()));
  std::optional<qint64> cursor;
  while (true) {
    tk::SqlArgs args{id};
    args.insert(args.end(), typeArgs.begin(), typeArgs.end());
    QString where = typeFilter;
    if (cursor) {
      where += QStringLiteral(" AND rowid > ?");
      // Continuing after the last rowid seen keeps the pages from shifting when rows are added or
      // removed between two queries, as they would with an offset.
      args.push_back(*cursor);
    }
    // The cast to BLOB makes length count bytes; on text it would count characters and understate
    // payloads with non-ASCII content.
    const auto page = co_await _queryAsync(
        database, kPendingTable, QStringLiteral("collect_pending_manifest"), run.studySetId,
        QStringLiteral("rowid AS cursorRowId, \"id\", length(CAST(\"payloadJson\" AS BLOB)) AS payloadBytes"),
        where, std::move(args), QStringLiteral("rowid ASC"), kPendingPageRows);
    // An empty page ends the loop, not a short one: 300 rows take pages of 128, 128 and 44 and
    // then a fourth query that returns nothing.
    if (page.empty()) co_return;
    // Payloads are read in groups of bounded size, so that large queued
    // changes are never all in memory at once.
    std::vector<std::vector<std::string>> groups;
    qint64 groupBytes = 0;
    for (const auto& row : page) {
      const qint64 bytes = row["payloadBytes"].is_number() ? tk::json::toInteger(row["payloadBytes"]) : 0;
      // Payloads of 600 KB, 500 KB, 2 MB and 10 KB give four groups: 600 and 500 exceed the 1024
      // KB together, and the 2 MB one fits with neither neighbour.
      if (groups.empty() || (!groups.back().empty() && groupBytes + bytes > kPendingGroupBytes)) {
        groups.emplace_back();
        groupBytes = 0;
      }
      groups.back().push_back(rowText(row, "id").toStdString());
      groupBytes += bytes;
    }
    for (const auto& group : groups) {
      tk::SqlArgs groupArgs{id};
      groupArgs.insert(groupArgs.end(), group.begin(), group.end());
      const auto rows = co_await _queryAsync(
          database, kPendingTable, QStringLiteral("collect_pending"), run.studySetId,
          QStringLiteral("\"id\", \"objectType\", \"objectId\", \"payloadJson\""),
          QStringLiteral("\"studySetId\" = ? AND \"id\" IN (%1)").arg(placeholders(qsizetype(group.size()))),
          std::move(groupArgs), QStringLiteral("rowid ASC"));
      for (const auto& row : rows) {
        const QString objectType = rowText(row, "objectType");
        const tk::Json payload = _decode(row.value("payloadJson", tk::Json("{}")));
        for (const auto& source : pendingSources()) {
          if (objectType != QLatin1String(source.objectType) || !payload.contains(source.column)) continue;
          // No picture test is made here as for the tables; a text that does not lead to a file
          // below ".sync" is dropped by _prepareAsync.
          if (const auto value = referenceValue(rowText(payload, source.column))) {
            // The queue row is found again by the pending id in the last field; the object id is
            // not used for that. A queued study-set cover is marked absolute, like the cover in
            // the StudySets row.
            run.references.push_back({run.studySetId, kPendingTable, rowText(row, "objectId"),
                                      QString::fromLatin1(source.column), QString::fromLatin1(source.usage), *value,
                                      objectType == QLatin1String("StudySet"), rowText(row, "id")});
          }
        }
      }
    }
    // Works because the page is ordered by rowid, so its last row has the highest one.
    cursor = tk::json::toInteger(page.back()["cursorRowId"]);
  }
}

QCoro::Task<void> StudySetResourceMigrationService::_prepareAsync(tk::SqlExecutor& database, _Run& run,
                                                                  _ResourceReference reference) {
  // Only a file inside the set's own folder, below its ".sync", is moved.
  const auto resolved = StudySetFilePathResolver::resolveInside(reference.value, run.folder);
  if (!resolved) co_return;
  const QString relative = QDir(run.folder).relativeFilePath(*resolved);
  if (!StudySetResourcePathService::isLegacySyncPath(relative)) co_return;
  const QString legacy = _comparable(*resolved);
  // Noted before the checks and the copy below, so that a file which cannot be moved now is not
  // taken for an unreferenced one and deleted by the clean-up.
  run.referencedLegacyPaths.insert(legacy);
  if (run.documentFiles.contains(legacy) || !QFileInfo(legacy).isFile()) co_return;
  try {
    // A further reference to the same file reuses the target already chosen, even when its own
    // usage would lead to another folder.
    QString target = run.targets.value(legacy);
    if (target.isEmpty()) {
      const QString blobId = co_await _resolveBlobIdAsync(database, run, reference, legacy);
      const QString extension = StudySetResourcePathService::_normalizeExtension(QFileInfo(legacy).suffix());
      // Without a blob id the name comes from the content, so the same bytes get the same name in
      // a later run.
      const QString base = blobId.isEmpty()
                               ? QStringLiteral("legacy_") + (co_await FileDigestCache::digestOfAsync(legacy)).sha256
                               : StudySetResourcePathService::_sanitizePart(blobId);
      const QString folder = StudySetResourcePathService::directoryFor(run.folder, reference.usage);
      const QString planned = QDir(folder).filePath(base + extension);
      // A usage read from a blob-cache path must still name a folder of
      // its own under resources.
      const QString resources = _comparable(QDir(run.folder).filePath(QStringLiteral("resources")));
      // The slash in the prefix matters: without it a sibling folder such as "resources2" would
      // pass as lying under "resources".
      if (!_comparable(folder).startsWith(resources + QLatin1Char('/')) || _comparable(folder) == resources) {
        co_return;
      }
      target = co_await _resolveTargetPathAsync(planned, legacy);
      run.targets.insert(legacy, target);
    }
    co_await _copyAndVerifyAsync(legacy, target);
    // Added after the copy has been verified, because an entry here gets its row rewritten and its
    // old file deleted.
    run.prepared.push_back({std::move(reference), legacy, target});
  } catch (...) {
    // This file and its rows stay as they are until the next run.
  }
}

// Looks for the blob id from the nearest source outwards: the reference's own cache row, a cache
// row of the set with the same path, then the blob references of the queued change. Empty text
// means that none was found, and the caller names the file by its digest.
QCoro::Task<QString> StudySetResourceMigrationService::_resolveBlobIdAsync(tk::SqlExecutor& database, const _Run& run,
                                                                         const _ResourceReference& reference,
                                                                         const QString& legacyPath) {
  if (reference.table == kBlobCacheTable) co_return reference.rowId;
  for (const auto& cached : run.blobCache) {
    if (_comparable(cached.localPath) == legacyPath) co_return cached.blobId;
  }
  if (!reference.pendingId) co_return QString();
  const auto rows = co_await _queryAsync(database, kPendingTable, QStringLiteral("resolve_pending_blob"),
                                         run.studySetId, QStringLiteral("\"blobRefsJson\""), QStringLiteral("\"id\" = ?"),
                                         {reference.pendingId->toStdString()});
  if (rows.empty()) co_return QString();
  for (const auto& ref : _decodeList(rows.front().value("blobRefsJson", tk::Json("[]")))) {
    if (ref.is_object() && _comparable(rowText(ref, "localPath")) == legacyPath) co_return rowText(ref, "blobId");
  }
  co_return QString();
}

QCoro::Task<bool> StudySetResourceMigrationService::_isSameFileAsync(QString a, QString b) {
  const QFileInfo first(a);
  const QFileInfo second(b);
  // Sizes are compared first, so files of different length need no digest. A missing file makes
  // the answer false, which lets callers ask about a target that does not exist yet.
  if (!first.isFile() || !second.isFile() || first.size() != second.size()) co_return false;
  const FileDigest digestA = co_await FileDigestCache::digestOfAsync(a);
  const FileDigest digestB = co_await FileDigestCache::digestOfAsync(b);
  co_return digestA.sha256 == digestB.sha256;
}

// Keeps the planned path when it is free or already holds the same bytes, so an interrupted run
// finds its earlier copy again. When "b1.png" holds other content, the file goes to
// "b1_<digest>.png" and the existing one is not overwritten.
QCoro::Task<QString> StudySetResourceMigrationService::_resolveTargetPathAsync(QString plannedPath, QString legacyPath) {
  if (!QFileInfo::exists(plannedPath) || co_await _isSameFileAsync(plannedPath, legacyPath)) co_return plannedPath;
  const QFileInfo planned(plannedPath);
  const QString suffix = planned.suffix();
  const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
  const QString digest = (co_await FileDigestCache::digestOfAsync(legacyPath)).sha256;
  co_return planned.dir().filePath(planned.completeBaseName() + QLatin1Char('_') + digest + extension);
}

QCoro::Task<void> StudySetResourceMigrationService::_copyAndVerifyAsync(QString legacyPath, QString targetPath) {
  QDir().mkpath(QFileInfo(targetPath).absolutePath());
  if (co_await _isSameFileAsync(targetPath, legacyPath)) co_return;
  // The copy is not flushed here; _tryFlushTargetsAsync does that for the whole batch before the
  // rows are rewritten.
  co_await FileDigestCache::copyFileUnflushedAsync(legacyPath, targetPath);
  // The exception is caught in _prepareAsync, so a copy that differs is not listed and the old
  // file remains in use.
  if (!co_await _isSameFileAsync(targetPath, legacyPath)) {
    throw FileSystemError(QStringLiteral("资源迁移后校验失败"), targetPath);
  }
}

QCoro::Task<void> StudySetResourceMigrationService::_updateReferenceAsync(tk::SqlExecutor& txn, const _Run& run,
                                                                          const _PreparedMigration& migration,
                                                                          _BlobCachePaths& blobCache) {
  const _ResourceReference& reference = migration.reference;
  const QString target = QDir::toNativeSeparators(migration.targetPath);
  // With the folder "/sets/7" and the target "/sets/7/resources/p/a.png" the relative form is
  // "resources/p/a.png", written with the platform's separators.
  const QString value =
      reference.absoluteValue ? target : QDir::toNativeSeparators(QDir(run.folder).relativeFilePath(migration.targetPath));
  if (reference.table == kPendingTable) {
    const std::string pendingId = reference.pendingId.value_or(QString()).toStdString();
    // The row is read again inside the transaction, since the queue may have changed after
    // collecting and an earlier migration of this transaction may have rewritten the same row.
    const auto rows = co_await txn.query(
        QStringLiteral("SELECT \"payloadJson\", \"blobRefsJson\" FROM \"SyncPendingChanges\" WHERE \"id\" = ?"),
        {pendingId});
    if (rows.empty()) co_return;
    tk::Json payload = _decode(rows.front().value("payloadJson", tk::Json("{}")));
    payload[reference.column.toStdString()] = value.toStdString();
    tk::Json refs = tk::Json::array();
    for (auto ref : _decodeList(rows.front().value("blobRefsJson", tk::Json("[]")))) {
      if (!ref.is_object()) continue;
      // The blob reference gets the absolute path even when the payload above holds the relative
      // one.
      if (_comparable(rowText(ref, "localPath")) == migration.legacyPath) ref["localPath"] = target.toStdString();
      refs.push_back(std::move(ref));
    }
    co_await txn.execute(
        QStringLiteral("UPDATE \"SyncPendingChanges\" SET \"payloadJson\" = ?, \"blobRefsJson\" = ? WHERE \"id\" = ?"),
        {tk::json::dump(payload).toStdString(), tk::json::dump(refs).toStdString(), pendingId});
  } else if (reference.table == QLatin1String("StudyDocuments")) {
    // Set id and file name together identify the document, matching how its reference was
    // collected.
    co_await txn.execute(QStringLiteral("UPDATE \"StudyDocuments\" SET \"%1\" = ? WHERE \"studysetId\" = ? AND "
                                        "\"filePathName\" = ?")
                             .arg(reference.column),
                         {value.toStdString(), reference.studySetId.toStdString(), reference.rowId.toStdString()});
  } else if (reference.table == kBlobCacheTable) {
    co_await txn.execute(QStringLiteral("UPDATE \"SyncBlobCache\" SET \"localPath\" = ? WHERE \"blobId\" = ?"),
                         {target.toStdString(), reference.rowId.toStdString()});
    // The row has just been updated by its blob id, so the map merely has to learn the new path;
    // otherwise a later redirect of the old path would treat the row as still being there.
    blobCache.moved(reference.rowId, target);
    co_return;
  } else {
    // Table and column names come from the fixed lists in this code, which is why they may be
    // placed in the SQL text; the values are bound.
    co_await txn.execute(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE \"id\" = ?").arg(reference.table, reference.column),
                         {value.toStdString(), reference.rowId.toStdString()});
  }
  // Every blob-cache entry of that file, of any study set, follows it.
  co_await blobCache.redirectAsync(txn, migration.legacyPath, target);
}

void StudySetResourceMigrationService::_cleanupUnreferencedLegacyFiles(const _Run& run) {
  const QString legacyFolder = QDir(run.folder).filePath(QStringLiteral(".sync"));
  // An empty folder would turn the path into a ".sync" relative to the working directory, and a
  // linked ".sync" would lead the deletions to files outside the set.
  if (run.folder.isEmpty() || !QFileInfo(legacyFolder).isDir() || QFileInfo(legacyFolder).isSymLink()) return;
  QDirIterator files(legacyFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    // The same spelling as in the two sets below is needed, or the lookups would miss and a file
    // still in use would be deleted.
    const QString file = _comparable(files.next());
    // Referenced files that were moved are already gone by now; those still here could not be
    // moved and keep their rows valid.
    if (!run.referencedLegacyPaths.contains(file) && !run.documentFiles.contains(file)) deleteIfExists(file);
  }
  _deleteEmptyDirectories(legacyFolder);
}

// Goes through the children first, so nested empty folders vanish in one pass: for an empty
// ".sync/a/b" it removes b, then a, then ".sync".
void StudySetResourceMigrationService::_deleteEmptyDirectories(const QString& folder) {
  const QDir dir(folder);
  // Linked folders are not entered, so nothing behind a link is removed.
  for (const QString& child : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
    _deleteEmptyDirectories(dir.filePath(child));
  }
  // Hidden and system entries count as content, so a folder that still holds one of them stays.
  if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) QDir().rmdir(folder);
}
