#include "database/repos/draw_path_repos.h"

#include "folira/drawpath/draw_point_text.h"
#include "database/repos/sync_change_recorder.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "base/state_error.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace {

const QString kTable = QStringLiteral("DrawPaths");
const QString kObjectType = QStringLiteral("DrawPath");
constexpr std::size_t kStrokesPerBatch = 128;
constexpr qint64 kPointBytesPerBatch = 1048576;
constexpr qint64 kReportingStretchMs = 16;

struct IndexRow {
  QString id;
  qint64 pageNumber;
  qint64 pointBytes;
};

// A row with its points decoded on a worker, which also takes the points
// text out of the row. A row whose text could not be decoded keeps it and
// has no stored points: the record decodes it again and raises the error in
// its proper order.
struct DecodedRow {
  tk::Json row;
  std::optional<DrawPath::StoredPoints> stored;
};

void decodePoints(DecodedRow& decoded) {
  auto text = decoded.row.find("points");
  if (text == decoded.row.end() || !text->is_string()) return;
  try {
    decoded.stored = DrawPath::StoredPoints::decode(text->get_ref<const std::string&>());
    decoded.row.erase(text);
  } catch (const tk::JsonError&) {
  }
}

// The rows of a batch are decoded side by side on the worker pool.
QCoro::Task<std::vector<DecodedRow>> decodePointsAsync(tk::SqlRows rows) {
  std::vector<DecodedRow> decoded;
  decoded.reserve(rows.size());
  for (auto& row : rows) decoded.push_back({std::move(row), std::nullopt});
  co_await QtConcurrent::map(decoded, decodePoints);
  co_return decoded;
}

QCoro::Task<tk::SqlRows> queryBatch(std::shared_ptr<tk::SqliteWorker> database, QStringList ids) {
  tk::SqlArgs args;
  args.reserve(static_cast<std::size_t>(ids.size()));
  for (const auto& id : ids) args.push_back(id.toStdString());
  co_return co_await database->query(
      QStringLiteral("SELECT * FROM \"DrawPaths\" WHERE \"id\" IN (%1)").arg(ReposBase::placeholders(ids.size())),
      std::move(args));
}

// At most 128 strokes and about 1 MiB of point text; a batch always takes
// its first stroke, however long.
std::vector<QStringList> batchesOf(const std::vector<IndexRow>& index) {
  std::vector<QStringList> batches;
  qint64 bytes = 0;
  for (const auto& row : index) {
    const bool full = !batches.empty() && (std::size_t(batches.back().size()) == kStrokesPerBatch ||
                                           bytes + row.pointBytes > kPointBytesPerBatch);
    if (batches.empty() || full) {
      batches.emplace_back();
      bytes = 0;
    }
    batches.back() << row.id;
    bytes += row.pointBytes;
  }
  return batches;
}

QCoro::Task<std::vector<IndexRow>> readIndexAsync(tk::SqliteWorker& database, QString studySetId, QString filePathName) {
  const auto rows = co_await database.query(
      QStringLiteral("SELECT \"id\", \"pageNumber\", length(\"points\") AS \"pointBytes\" FROM \"DrawPaths\" "
                     "WHERE \"studySetId\" = ? AND \"filePathName\" = ? ORDER BY \"creationTime\" ASC, \"id\" ASC"),
      {studySetId.toStdString(), filePathName.toStdString()});
  std::vector<IndexRow> index;
  index.reserve(rows.size());
  for (const auto& row : rows) {
    const auto& bytes = row.at("pointBytes");
    index.push_back({tk::json::textAt(row, "id"), tk::json::integerAt(row, "pageNumber"),
                     bytes.is_number_integer() ? bytes.get<qint64>() : 0});
  }
  co_return index;
}

bool comesFirstInTheIndex(const std::shared_ptr<DrawPath>& a, const std::shared_ptr<DrawPath>& b) {
  const qint64 aTime = a->creationTime.toMSecsSinceEpoch();
  const qint64 bTime = b->creationTime.toMSecsSinceEpoch();
  return aTime != bTime ? aTime < bTime : a->id < b->id;
}

// A load that fails while the next batch's query runs lets that query end
// first, so that nothing it does outlives the load unseen.
QCoro::Task<void> settlePrefetchAsync(std::optional<QCoro::Task<tk::SqlRows>>& prefetch) {
  if (!prefetch) co_return;
  const auto settled = co_await tk::awaitOutcome(std::move(*prefetch));
  if (!settled) {
    qWarning().noquote() << QStringLiteral("笔迹解析失败后收束预取查询失败：") + tk::ErrorRouter::describe(settled.error());
  }
}

struct UpdateFromSupport {
  std::weak_ptr<tk::SqliteWorker> database;
  bool supported;
};

std::vector<UpdateFromSupport>& updateFromSupport() {
  static std::vector<UpdateFromSupport> known;
  std::erase_if(known, [](const UpdateFromSupport& entry) { return entry.database.expired(); });
  return known;
}

std::optional<bool> knownUpdateFromSupport(const std::shared_ptr<tk::SqliteWorker>& database) {
  for (const auto& entry : updateFromSupport()) {
    if (entry.database.lock() == database) return entry.supported;
  }
  return std::nullopt;
}

bool isAtLeast3_33(const QString& version) {
  const QStringList parts = version.split(u'.');
  const int major = parts.value(0).toInt();
  const int minor = parts.value(1).toInt();
  return major > 3 || (major == 3 && minor >= 33);
}

QCoro::Task<void> executePlanAsync(tk::SqlTransaction& txn, const DrawPathUpdatePlan& plan) {
  for (const auto& batch : plan.batches()) {
    if (batch.empty()) continue;
    std::vector<tk::SqlStatement> statements;
    statements.reserve(batch.size());
    for (const auto& step : batch) statements.push_back(step.statement);
    const auto results = co_await txn.batch(std::move(statements));
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i].changes < batch[i].expectedChanges) {
        throw StateError(QStringLiteral("要更新的笔迹中有 %1 条已不存在").arg(batch[i].expectedChanges - results[i].changes));
      }
    }
  }
}

// Which of the strokes still have a row.
QCoro::Task<QSet<QString>> storedIdsAsync(tk::SqlExecutor& executor, const DrawPathList& strokes) {
  QSet<QString> stored;
  for (std::size_t start = 0; start < strokes.size(); start += std::size_t(ReposBase::idsPerQuery)) {
    const std::size_t end = std::min(strokes.size(), start + std::size_t(ReposBase::idsPerQuery));
    tk::SqlArgs ids;
    ids.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) ids.push_back(strokes[i]->id.toStdString());
    const auto rows = co_await executor.query(QStringLiteral("SELECT \"id\" FROM \"DrawPaths\" WHERE \"id\" IN (%1)")
                                                  .arg(ReposBase::placeholders(qsizetype(end - start))),
                                              std::move(ids));
    for (const auto& row : rows) stored.insert(tk::json::textAt(row, "id"));
  }
  co_return stored;
}

// Leaves out of a save (its three lists run in parallel) every stroke whose
// row is gone, for instance deleted on another device meanwhile: that one
// stroke cannot be saved, the others still can.
void keepStoredStrokes(const QSet<QString>& stored, DrawPathList& strokes,
                       std::vector<DrawPathUpdatePlan::Change>& changes, std::vector<DrawPath::Points>& writtenPoints) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    if (!stored.contains(strokes[i]->id)) {
      qWarning().noquote() << QStringLiteral("要更新的笔迹已不存在，跳过：") + strokes[i]->id;
      continue;
    }
    strokes[kept] = std::move(strokes[i]);
    changes[kept] = std::move(changes[i]);
    writtenPoints[kept] = std::move(writtenPoints[i]);
    ++kept;
  }
  strokes.resize(kept);
  changes.resize(kept);
  writtenPoints.resize(kept);
}

// Lets the event loop run whenever a long loop on it has taken the given
// time since it began or since the last pause.
class LoopPause {
 public:
  explicit LoopPause(qint64 stretchMs) : _stretchMs(stretchMs) { _clock.start(); }

  QCoro::Task<void> pauseIfDue() {
    if (_clock.elapsed() < _stretchMs) co_return;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    _clock.restart();
  }

 private:
  qint64 _stretchMs;
  QElapsedTimer _clock;
};

// Whether a save leaves the points of the stroke's row as they are: the row
// of its previous version holds exactly its list. Their text is then neither
// encoded for the save nor part of its row map.
bool keepsStoredPoints(const DrawPath* previous, const DrawPath& stroke) {
  return previous && previous->rowHoldsPoints(*stroke.pointList());
}

DrawPathList strokesToEncode(const DrawPathList& strokes, const DrawPathsById& previous) {
  DrawPathList toEncode;
  for (const auto& stroke : strokes) {
    if (!keepsStoredPoints(previous.value(stroke->id).get(), *stroke)) toEncode.push_back(stroke);
  }
  return toEncode;
}

void fillRowMaps(DrawPathUpdatePlan::Change& change) {
  if (DrawPathUpdatePlan::isMove(change)) return;
  change.row = change.stroke->toMap(!keepsStoredPoints(change.previous, *change.stroke));
  if (change.previous) change.previousMap = change.previous->toMap(false);
}

// The row maps of a save are made side by side on the worker pool: for
// thousands of strokes they would hold the event loop for frames. The
// strokes stay with the caller, so that none ends on a worker.
QCoro::Task<std::vector<DrawPathUpdatePlan::Change>> changesOfAsync(const DrawPathList& strokes,
                                                                    const DrawPathsById& previous) {
  std::vector<DrawPathUpdatePlan::Change> changes;
  changes.reserve(strokes.size());
  for (const auto& stroke : strokes) changes.push_back({stroke.get(), {}, previous.value(stroke->id).get(), {}});
  co_await QtConcurrent::map(changes, fillRowMaps);
  co_return changes;
}

// The rows of a run of new strokes: the statements that insert them, and
// each row once more for the journal.
struct NewRowChunk {
  std::vector<tk::SqlStatement> inserts;
  std::vector<tk::Json> reported;
};
using NewRowChunkJob = QFuture<std::shared_ptr<NewRowChunk>>;

// As the row maps of a save, those of thousands of new strokes are made on
// the worker pool, a run of them per job, so that the first runs are
// inserted while the later ones are still being made. The strokes stay with
// the caller, which awaits every job before they can go.
// Without a journal recording, no row is copied for it: a copy holds the
// points text, megabytes for a paste.
std::vector<NewRowChunkJob> newRowChunksOf(const DrawPathList& strokes, bool copiesForJournal,
                                           std::function<std::vector<tk::SqlStatement>(std::vector<tk::Json>)> inserts) {
  std::vector<NewRowChunkJob> jobs;
  for (std::size_t start = 0; start < strokes.size(); start += kStrokesPerBatch) {
    std::vector<const DrawPath*> run;
    for (std::size_t i = start; i < std::min(strokes.size(), start + kStrokesPerBatch); ++i) run.push_back(strokes[i].get());
    jobs.push_back(QtConcurrent::run([run = std::move(run), copiesForJournal, inserts] {
      auto chunk = std::make_shared<NewRowChunk>();
      std::vector<tk::Json> bound;
      bound.reserve(run.size());
      if (copiesForJournal) chunk->reported.reserve(run.size());
      for (const DrawPath* stroke : run) {
        bound.push_back(stroke->toMap());
        if (copiesForJournal) chunk->reported.push_back(bound.back());
      }
      chunk->inserts = inserts(std::move(bound));
      return chunk;
    }));
  }
  return jobs;
}

// Lets every job end, whatever became of the write.
QCoro::Task<void> settleRowJobsAsync(std::vector<NewRowChunkJob>& jobs) {
  for (NewRowChunkJob& job : jobs) co_await tk::awaitOutcome(job);
}

// A row map without points is reported as the row stored, read when the
// journal takes the entry, so that the points text is never made for it.
void reportStoredUpsert(const QString& id, const QString& studySetId) {
  SyncChangeRecorder::recordStoredUpsertAsync(
      [id]() -> QCoro::Task<std::optional<tk::Json>> {
        DrawPathRepos repository;
        co_return co_await repository.storedRowAsync(id);
      },
      id, kObjectType, studySetId);
}

void reportSavedStroke(const DrawPath& stroke, tk::Json row) {
  if (row.contains("points")) {
    SyncChangeRecorder::recordUpsertAsync(stroke.id, kObjectType, std::move(row), stroke.studySetId);
    return;
  }
  reportStoredUpsert(stroke.id, stroke.studySetId);
}

// New rows written with no copies for the journal: should it start
// recording before the commit, it reads them as stored.
void reportStoredInserts(tk::SqlExecutor& executor, const DrawPathList& strokes) {
  std::vector<std::pair<QString, QString>> rows;
  rows.reserve(strokes.size());
  for (const auto& stroke : strokes) rows.emplace_back(stroke->id, stroke->studySetId);
  executor.afterCommit([rows = std::move(rows)] {
    for (const auto& [id, studySetId] : rows) reportStoredUpsert(id, studySetId);
  });
}

// Thousands of reports in a row would hold frames back. The rows are
// handed to the journal: the save needs them no more.
QCoro::Task<void> reportUpsertsAsync(const DrawPathList& strokes, std::vector<DrawPathUpdatePlan::Change> changes) {
  LoopPause pause(kReportingStretchMs);
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    reportSavedStroke(*strokes[i], std::move(changes[i].row));
    co_await pause.pauseIfDue();
  }
}

bool keepsCaches(const tk::SqliteWorker& database) { return database.path() != QLatin1String(":memory:"); }

tk::SqlArgs surfaceArgs(const StrokeRepository::Surface& surface) {
  return {surface.first.toStdString(), surface.second.toStdString()};
}

// The cache key of the revision in the first row, or nothing without one.
std::optional<QString> cacheKeyIn(const tk::SqlRows& rows, const QString& databasePath,
                                  const StrokeRepository::Surface& surface) {
  if (rows.empty() || !rows.front().at("revision").is_string()) return std::nullopt;
  return StrokeRepository::cacheKey(databasePath, surface.first, surface.second, tk::json::textAt(rows.front(), "revision"));
}

// The surface's state as the executor sees it, or nothing without a
// revision.
QCoro::Task<std::optional<StrokeRepository::StoredState>> stateOfAsync(tk::SqlExecutor& executor,
                                                                       QString databasePath,
                                                                       StrokeRepository::Surface surface) {
  // One statement, so that the count belongs to the revision.
  const auto rows = co_await executor.query(
      QStringLiteral("SELECT \"revision\", (SELECT count(*) FROM \"DrawPaths\" WHERE \"studySetId\" = ?1 AND "
                     "\"filePathName\" = ?2) AS \"strokes\" FROM \"StrokeCacheRevisions\" "
                     "WHERE \"studySetId\" = ?1 AND \"filePathName\" = ?2"),
      surfaceArgs(surface));
  const std::optional<QString> key = cacheKeyIn(rows, databasePath, surface);
  if (!key) co_return std::nullopt;
  co_return StrokeRepository::StoredState{*key, tk::json::integerAt(rows.front(), "strokes")};
}

// The cache key of the surface's revision as the executor sees it.
QCoro::Task<std::optional<QString>> cacheKeyOfAsync(tk::SqlExecutor& executor, QString databasePath,
                                                    StrokeRepository::Surface surface) {
  const auto rows = co_await executor.query(QStringLiteral("SELECT \"revision\" FROM \"StrokeCacheRevisions\" "
                                                           "WHERE \"studySetId\" = ?1 AND \"filePathName\" = ?2"),
                                            surfaceArgs(surface));
  co_return cacheKeyIn(rows, databasePath, surface);
}

// Gives the surface a revision unless it has one: a surface never written
// has none yet. False, logged, when the database takes no write (a file that
// became read-only): the surface is then read without its cache, and only
// the writes of strokes fail.
QCoro::Task<bool> ensureRevisionAsync(tk::SqliteWorker& database, StrokeRepository::Surface surface) {
  const auto written = co_await tk::awaitOutcome(database.execute(
      QStringLiteral("INSERT OR IGNORE INTO \"StrokeCacheRevisions\" (\"studySetId\", \"filePathName\", \"revision\") "
                     "VALUES (?, ?, upper(hex(randomblob(16))))"),
      surfaceArgs(surface)));
  if (written) co_return true;
  qWarning().noquote() << QStringLiteral("[StrokeCache] 写入笔迹版本失败，改读权威数据库：") +
                              tk::ErrorRouter::describe(written.error());
  co_return false;
}

std::set<StrokeRepository::Surface> surfacesOf(const DrawPathList& first, const DrawPathList& second) {
  std::set<StrokeRepository::Surface> surfaces;
  for (const DrawPathList* strokes : {&first, &second}) {
    for (const auto& stroke : *strokes) surfaces.emplace(stroke->studySetId, stroke->filePathName);
  }
  return surfaces;
}

// Inside a write's transaction: runs the write and answers the step of each
// surface it touches.
QCoro::Task<std::map<StrokeRepository::Surface, StrokeRepository::StateStep>> stepsAroundAsync(
    tk::SqlTransaction& txn, const tk::SqliteWorker& database, std::set<StrokeRepository::Surface> surfaces,
    std::function<QCoro::Task<void>()> write) {
  std::map<StrokeRepository::Surface, std::optional<QString>> before;
  if (keepsCaches(database)) {
    for (const auto& surface : surfaces) before.emplace(surface, co_await cacheKeyOfAsync(txn, database.path(), surface));
  }
  co_await write();
  std::map<StrokeRepository::Surface, StrokeRepository::StateStep> steps;
  for (const auto& [surface, keyBefore] : before) {
    if (auto after = co_await cacheKeyOfAsync(txn, database.path(), surface)) {
      steps.emplace(surface, StrokeRepository::StateStep{keyBefore, std::move(*after)});
    }
  }
  co_return steps;
}

}  // namespace

QCoro::Task<std::optional<StrokeRepository::StoredState>> DrawPathRepos::storedStateAsync(QString studySetId,
                                                                                        QString filePathName) {
  auto database = co_await getDatabase();
  if (!keepsCaches(*database)) co_return std::nullopt;
  const Surface surface{studySetId, filePathName};
  if (!co_await ensureRevisionAsync(*database, surface)) co_return std::nullopt;
  co_return co_await stateOfAsync(*database, database->path(), surface);
}

QCoro::Task<std::optional<QString>> DrawPathRepos::cacheKeyAsync(QString studySetId, QString filePathName) {
  auto database = co_await getDatabase();
  if (!keepsCaches(*database)) co_return std::nullopt;
  const Surface surface{studySetId, filePathName};
  if (auto key = co_await cacheKeyOfAsync(*database, database->path(), surface)) co_return key;
  if (!co_await ensureRevisionAsync(*database, surface)) co_return std::nullopt;
  co_return co_await cacheKeyOfAsync(*database, database->path(), surface);
}

QCoro::Task<DrawPathList> DrawPathRepos::_loadAsync(QString studySetId, QString filePathName, LoadOptions options) {
  auto database = co_await getDatabase();
  const std::vector<IndexRow> index = co_await readIndexAsync(*database, studySetId, filePathName);
  const std::optional<qint64> page = options.preferredPage ? options.preferredPage() : std::nullopt;
  QSet<QString> pageIds;
  for (const auto& row : index) {
    if (page && row.pageNumber == *page) pageIds.insert(row.id);
  }
  std::vector<IndexRow> loadOrder = index;
  std::stable_partition(loadOrder.begin(), loadOrder.end(), [&](const IndexRow& row) { return pageIds.contains(row.id); });

  const std::vector<QStringList> batches = batchesOf(loadOrder);
  DrawPathList strokes;
  strokes.reserve(index.size());
  bool pageReported = false;
  std::optional<QCoro::Task<tk::SqlRows>> prefetch;
  if (!batches.empty()) prefetch.emplace(queryBatch(database, batches.front()));
  for (std::size_t b = 0; b < batches.size(); ++b) {
    tk::SqlRows rows = co_await *prefetch;
    prefetch.reset();
    if (b + 1 < batches.size()) prefetch.emplace(queryBatch(database, batches[b + 1]));
    std::exception_ptr failure;
    try {
      // The next batch's query runs meanwhile.
      std::vector<DecodedRow> decoded = co_await decodePointsAsync(std::move(rows));
      QHash<QString, std::size_t> rowOfId;
      for (std::size_t r = 0; r < decoded.size(); ++r) rowOfId.insert(tk::json::textAt(decoded[r].row, "id"), r);
      for (const auto& id : batches[b]) {
        auto r = rowOfId.constFind(id);
        // Deleted since the index was read.
        if (r == rowOfId.constEnd()) continue;
        auto stroke = DrawPath::fromStoredRow(decoded[*r].row, std::move(decoded[*r].stored));
        if (stroke) strokes.push_back(std::move(stroke));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      co_await settlePrefetchAsync(prefetch);
      std::rethrow_exception(failure);
    }
    if (!pageReported && !pageIds.isEmpty() && strokes.size() >= std::size_t(pageIds.size())) {
      if (options.onPageReady) {
        DrawPathList pageStrokes;
        for (const auto& stroke : strokes) {
          if (pageIds.contains(stroke->id)) pageStrokes.push_back(stroke);
        }
        options.onPageReady(*page, pageStrokes);
      }
      pageReported = true;
    }
  }
  // The page's strokes came first; both parts are in index order.
  if (!pageIds.isEmpty()) {
    const auto pageEnd = std::stable_partition(strokes.begin(), strokes.end(),
                                               [&](const auto& stroke) { return pageIds.contains(stroke->id); });
    std::inplace_merge(strokes.begin(), pageEnd, strokes.end(), comesFirstInTheIndex);
  }
  co_return strokes;
}

QCoro::Task<DrawPathList> DrawPathRepos::strokesOfRowsAsync(tk::SqlRows rows) {
  std::vector<DecodedRow> decoded = co_await decodePointsAsync(std::move(rows));
  DrawPathList strokes;
  strokes.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (i > 0 && i % kStrokesPerBatch == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (auto stroke = DrawPath::fromStoredRow(decoded[i].row, std::move(decoded[i].stored))) {
      strokes.push_back(std::move(stroke));
    }
  }
  co_return strokes;
}

QCoro::Task<DrawPathList> DrawPathRepos::getListByStudysetAsync(QString studySetId) {
  auto rows = co_await readRowsAsync(kTable, QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()},
                                     QStringLiteral("\"creationTime\" ASC, \"id\" ASC"), nullptr);
  co_return co_await strokesOfRowsAsync(std::move(rows));
}

QCoro::Task<StrokeRepository::WriteOutcome> DrawPathRepos::replaceBatchAsync(DrawPathList deleted,
                                                                            DrawPathList inserted) {
  if (deleted.empty() && inserted.empty()) co_return WriteOutcome{.committed = true};
  WriteOutcome outcome;
  std::exception_ptr failure;
  std::vector<NewRowChunkJob> rowJobs;
  try {
    co_await DrawPath::preparePointEncodingAsync(inserted);
    const bool copiesForJournal = SyncChangeRecorder::isRecording();
    rowJobs = newRowChunksOf(inserted, copiesForJournal,
                             [](std::vector<tk::Json> rows) { return insertStatements(kTable, std::move(rows)); });
    auto database = co_await getDatabase();
    co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
      std::vector<std::shared_ptr<NewRowChunk>> chunks;
      outcome.steps = co_await stepsAroundAsync(txn, *database, surfacesOf(deleted, inserted), [&]() -> QCoro::Task<void> {
        std::vector<tk::SqlStatement> deletes;
        deletes.reserve(deleted.size());
        for (const auto& stroke : deleted) deletes.push_back(deleteByIdStatement(kTable, stroke->id));
        if (!deletes.empty()) co_await txn.batch(std::move(deletes));
        for (NewRowChunkJob& job : rowJobs) {
          chunks.push_back(co_await job);
          co_await txn.batch(std::move(chunks.back()->inserts));
        }
      });
      for (const auto& stroke : deleted) reportDelete(txn, kObjectType, stroke->id, stroke->studySetId);
      if (!copiesForJournal && !inserted.empty()) reportStoredInserts(txn, inserted);
      std::size_t i = 0;
      for (const auto& chunk : chunks) {
        for (tk::Json& row : chunk->reported) {
          reportUpsert(txn, kObjectType, inserted[i]->id, std::move(row), inserted[i]->studySetId);
          ++i;
        }
      }
    });
  } catch (...) {
    failure = std::current_exception();
  }
  co_await settleRowJobsAsync(rowJobs);
  if (!failure) {
    for (const auto& stroke : inserted) stroke->markPointsPersisted(*stroke->pointList());
    outcome.committed = true;
    co_return outcome;
  }
  qWarning().noquote() << QStringLiteral("提交笔迹擦除事务失败（删除 %1，新增 %2）: ").arg(deleted.size()).arg(inserted.size()) +
                              tk::ErrorRouter::describe(failure);
  co_return WriteOutcome{};
}

QCoro::Task<StrokeRepository::WriteOutcome> DrawPathRepos::updateBatchAsync(DrawPathList strokes,
                                                                           DrawPathsById previous) {
  if (strokes.empty()) co_return WriteOutcome{};
  WriteOutcome outcome;
  std::vector<DrawPathUpdatePlan::Change> changes;
  std::vector<DrawPath::Points> writtenPoints;
  std::exception_ptr failure;
  try {
    auto database = co_await getDatabase();
    co_await DrawPath::preparePointEncodingAsync(strokesToEncode(strokes, previous));
    changes = co_await changesOfAsync(strokes, previous);
    writtenPoints.reserve(strokes.size());
    for (const auto& stroke : strokes) writtenPoints.push_back(stroke->pointList());
    const bool useUpdateFrom = co_await _supportsUpdateFromAsync(database);
    const DrawPathList before(previous.cbegin(), previous.cend());
    co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
      outcome.steps = co_await stepsAroundAsync(txn, *database, surfacesOf(strokes, before), [&]() -> QCoro::Task<void> {
        // Inside the transaction no row can go before the plan is written.
        const QSet<QString> stored = co_await storedIdsAsync(txn, strokes);
        keepStoredStrokes(stored, strokes, changes, writtenPoints);
        const DrawPathUpdatePlan plan(changes, useUpdateFrom);
        co_await executePlanAsync(txn, plan);
      });
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("批量更新笔迹失败（%1条）: ").arg(strokes.size()) +
                                tk::ErrorRouter::describe(failure);
    co_return WriteOutcome{};
  }
  for (std::size_t i = 0; i < strokes.size(); ++i) strokes[i]->markPointsPersisted(*writtenPoints[i]);
  co_await reportUpsertsAsync(strokes, std::move(changes));
  outcome.committed = true;
  co_return outcome;
}

QCoro::Task<std::optional<tk::Json>> DrawPathRepos::storedRowAsync(QString id) {
  return readRowByIdAsync(kTable, std::move(id), nullptr);
}

QCoro::Task<void> DrawPathRepos::deleteByStudySetAsync(QString studySetId) {
  co_await deleteByStudySetRowsAsync(kTable, studySetId, QStringLiteral("删除失败: "), nullptr);
}

QCoro::Task<bool> DrawPathRepos::_supportsUpdateFromAsync(std::shared_ptr<tk::SqliteWorker> database) {
  if (auto known = knownUpdateFromSupport(database)) co_return *known;
  const auto rows = co_await database->query(QStringLiteral("SELECT sqlite_version() AS \"version\""));
  const bool supported = isAtLeast3_33(tk::json::textAt(rows.at(0), "version"));
  overrideUpdateFromSupport(database, supported);
  co_return supported;
}

void DrawPathRepos::overrideUpdateFromSupport(const std::shared_ptr<tk::SqliteWorker>& database, bool supported) {
  auto& known = updateFromSupport();
  std::erase_if(known, [&](const UpdateFromSupport& entry) { return entry.database.lock() == database; });
  known.push_back({database, supported});
}
