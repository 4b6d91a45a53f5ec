#include "database/repos/draw_path_repos.h"

#include "folira/drawpath/draw_point_text.h"
#include "services/sync/sync_change_recorder.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "utils/state_error.h"
#include "utils/stroke_document_cache.h"
#include "utils/stroke_mesh_disk_cache.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>

namespace {

const QString kTable = QStringLiteral("DrawPaths");
const QString kObjectType = QStringLiteral("DrawPath");
constexpr std::size_t kStrokesPerBatch = 128;
constexpr qint64 kPointBytesPerBatch = 1048576;
constexpr qint64 kSnapshotBytesPerPoint = 24;
constexpr qint64 kSnapshotBytesPerStroke = 1024;
constexpr qint64 kSnapshotBudget = 67108864;
constexpr qint64 kReportingStretchMs = 16;

struct IndexRow {
  QString id;
  qint64 pageNumber;
  qint64 pointBytes;
};

// Rows with their points decoded on a worker; a row whose text the fast
// reader could not decode has none and is decoded again by the record,
// which then raises the error in its proper order.
struct DecodedRows {
  tk::SqlRows rows;
  std::vector<std::optional<std::vector<DrawPoint>>> points;
};

DecodedRows decodePoints(tk::SqlRows rows) {
  DecodedRows decoded{std::move(rows), {}};
  decoded.points.reserve(decoded.rows.size());
  for (const auto& row : decoded.rows) {
    auto text = row.find("points");
    std::optional<std::vector<DrawPoint>> points;
    if (text != row.end() && text->is_string()) {
      try {
        points = DrawPointText::decode(text->get_ref<const std::string&>());
      } catch (const tk::JsonError&) {
      }
    }
    decoded.points.push_back(std::move(points));
  }
  return decoded;
}

QCoro::Task<DecodedRows> decodePointsAsync(tk::SqlRows rows) {
  co_return co_await QtConcurrent::run([rows = std::move(rows)]() mutable { return decodePoints(std::move(rows)); });
}

std::shared_ptr<DrawPath> strokeOf(const tk::Json& row, std::optional<std::vector<DrawPoint>> points) {
  return std::make_shared<DrawPath>(DrawPath::fromMap(row, std::move(points)));
}

QString placeholders(qsizetype count) {
  QStringList marks;
  for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(u',');
}

QCoro::Task<tk::SqlRows> queryBatch(std::shared_ptr<tk::SqliteWorker> database, QStringList ids) {
  tk::SqlArgs args;
  args.reserve(static_cast<std::size_t>(ids.size()));
  for (const auto& id : ids) args.push_back(id.toStdString());
  co_return co_await database->query(
      QStringLiteral("SELECT * FROM \"DrawPaths\" WHERE \"id\" IN (%1)").arg(placeholders(ids.size())), std::move(args));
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

// Snapshots for the cache, as long as the whole document stays within what
// the cache accepts.
class SnapshotCollector {
 public:
  explicit SnapshotCollector(bool enabled) : _enabled(enabled) {}

  void add(const DrawPath& stroke) {
    if (!_enabled) return;
    _estimate += kSnapshotBytesPerPoint * qint64(stroke.points.size()) + kSnapshotBytesPerStroke;
    if (_estimate > kSnapshotBudget) {
      _enabled = false;
      _snapshots.clear();
      return;
    }
    _snapshots.insert(stroke.id, StrokeDocumentCache::snapshot(stroke));
  }

  bool enabled() const { return _enabled; }

  std::vector<StrokeSnapshot> inOrderOf(const DrawPathList& strokes) {
    std::vector<StrokeSnapshot> ordered;
    ordered.reserve(strokes.size());
    for (const auto& stroke : strokes) ordered.push_back(_snapshots.take(stroke->id));
    return ordered;
  }

 private:
  bool _enabled;
  qint64 _estimate = 0;
  QHash<QString, StrokeSnapshot> _snapshots;
};

DrawPathList inIndexOrder(const DrawPathList& strokes, const std::vector<IndexRow>& index) {
  QHash<QString, std::shared_ptr<DrawPath>> byId;
  for (const auto& stroke : strokes) byId.insert(stroke->id, stroke);
  DrawPathList ordered;
  ordered.reserve(strokes.size());
  for (const auto& row : index) {
    if (auto stroke = byId.value(row.id)) ordered.push_back(std::move(stroke));
  }
  return ordered;
}

// A load that fails while the next batch's query runs lets that query end
// first, so that nothing it does outlives the load unseen.
QCoro::Task<void> settlePrefetchAsync(std::optional<QCoro::Task<tk::SqlRows>>& prefetch) {
  if (!prefetch) co_return;
  std::exception_ptr failure;
  try {
    co_await *prefetch;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qWarning().noquote() << QStringLiteral("笔迹解析失败后收束预取查询失败：") + tk::ErrorRouter::describe(failure);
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

// Thousands of reports in a row would hold frames back.
QCoro::Task<void> reportUpsertsAsync(const DrawPathList& strokes, const std::vector<tk::Json>& rows) {
  QElapsedTimer stretch;
  stretch.start();
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    SyncChangeRecorder::recordUpsertAsync(strokes[i]->id, kObjectType, rows[i], strokes[i]->studySetId);
    if (stretch.elapsed() >= kReportingStretchMs) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      stretch.restart();
    }
  }
}

}  // namespace

QCoro::Task<std::optional<QString>> DrawPathRepos::_cacheRevisionAsync(tk::SqliteWorker& database, QString studySetId,
                                                                       QString filePathName) {
  const auto rows = co_await database.query(
      QStringLiteral("SELECT \"revision\" FROM \"StrokeCacheRevisions\" WHERE \"studySetId\" = ? AND \"filePathName\" = ?"),
      {studySetId.toStdString(), filePathName.toStdString()});
  if (rows.empty() || !rows.front().at("revision").is_string()) co_return std::nullopt;
  co_return tk::json::textAt(rows.front(), "revision");
}

QCoro::Task<DrawPathList> DrawPathRepos::_loadAsync(QString studySetId, QString filePathName, LoadOptions options) {
  auto database = co_await getDatabase();
  std::optional<QString> key;
  std::optional<QString> revision;
  if (database->path() != QLatin1String(":memory:")) {
    co_await database->execute(
        QStringLiteral("INSERT OR IGNORE INTO \"StrokeCacheRevisions\" (\"studySetId\", \"filePathName\", \"revision\") "
                       "VALUES (?, ?, upper(hex(randomblob(16))))"),
        {studySetId.toStdString(), filePathName.toStdString()});
    revision = co_await _cacheRevisionAsync(*database, studySetId, filePathName);
    if (revision) key = StrokeDocumentCache::key(database->path(), studySetId, filePathName, *revision);
  }
  const auto revisionUnchangedAsync = [&]() -> QCoro::Task<bool> {
    co_return co_await _cacheRevisionAsync(*database, studySetId, filePathName) == revision;
  };
  if (key) {
    if (auto cached = co_await StrokeDocumentCache::readAsync(*key); cached && co_await revisionUnchangedAsync()) {
      co_await StrokeMeshDiskCache::attachAsync(*key, *cached);
      if (co_await revisionUnchangedAsync()) co_return std::move(*cached);
      co_return co_await _loadAsync(studySetId, filePathName, std::move(options));
    }
  }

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
  SnapshotCollector snapshots(key.has_value());
  bool pageReported = false;
  std::optional<QCoro::Task<tk::SqlRows>> prefetch;
  if (!batches.empty()) prefetch.emplace(queryBatch(database, batches.front()));
  for (std::size_t b = 0; b < batches.size(); ++b) {
    tk::SqlRows rows = co_await *prefetch;
    prefetch.reset();
    if (b + 1 < batches.size()) prefetch.emplace(queryBatch(database, batches[b + 1]));
    std::exception_ptr failure;
    try {
      DecodedRows decoded = co_await decodePointsAsync(std::move(rows));
      QHash<QString, std::size_t> rowOfId;
      for (std::size_t r = 0; r < decoded.rows.size(); ++r) rowOfId.insert(tk::json::textAt(decoded.rows[r], "id"), r);
      for (const auto& id : batches[b]) {
        auto r = rowOfId.constFind(id);
        // Deleted since the index was read.
        if (r == rowOfId.constEnd()) continue;
        strokes.push_back(strokeOf(decoded.rows[*r], std::move(decoded.points[*r])));
        snapshots.add(*strokes.back());
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      co_await settlePrefetchAsync(prefetch);
      std::rethrow_exception(failure);
    }
    if (!pageReported && !pageIds.isEmpty() && strokes.size() >= std::size_t(pageIds.size())) {
      if (key) StrokeMeshDiskCache::registerDocument(*key, strokes);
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
  if (!pageIds.isEmpty()) strokes = inIndexOrder(strokes, index);
  if (key && co_await revisionUnchangedAsync()) {
    co_await StrokeMeshDiskCache::attachAsync(*key, strokes);
    if (snapshots.enabled()) {
      tk::detach(StrokeDocumentCache::writeAsync(*key, snapshots.inOrderOf(strokes)),
                 QStringLiteral("writing the stroke document cache"));
    }
  }
  co_return strokes;
}

QCoro::Task<DrawPathList> DrawPathRepos::strokesOfRowsAsync(tk::SqlRows rows) {
  DecodedRows decoded = co_await decodePointsAsync(std::move(rows));
  DrawPathList strokes;
  strokes.reserve(decoded.rows.size());
  for (std::size_t r = 0; r < decoded.rows.size(); ++r) strokes.push_back(strokeOf(decoded.rows[r], std::move(decoded.points[r])));
  co_return strokes;
}

QCoro::Task<DrawPathList> DrawPathRepos::getListByStudysetAsync(QString studySetId) {
  auto rows = co_await readRowsAsync(kTable, QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()},
                                     QStringLiteral("\"creationTime\" ASC, \"id\" ASC"), nullptr);
  co_return co_await strokesOfRowsAsync(std::move(rows));
}

QCoro::Task<bool> DrawPathRepos::replaceBatchAsync(DrawPathList deleted, DrawPathList inserted) {
  if (deleted.empty() && inserted.empty()) co_return true;
  std::exception_ptr failure;
  try {
    std::vector<tk::Json> rows;
    rows.reserve(inserted.size());
    for (const auto& stroke : inserted) rows.push_back(stroke->toMap());
    auto database = co_await getDatabase();
    co_await database->transaction([&](tk::SqlTransaction& txn) -> QCoro::Task<void> {
      std::vector<tk::SqlStatement> statements;
      statements.reserve(deleted.size() + rows.size());
      for (const auto& stroke : deleted) statements.push_back(deleteByIdStatement(kTable, stroke->id));
      for (const auto& row : rows) statements.push_back(insertStatement(kTable, row));
      co_await txn.batch(std::move(statements));
      for (const auto& stroke : deleted) reportDelete(txn, kObjectType, stroke->id, stroke->studySetId);
      for (std::size_t i = 0; i < inserted.size(); ++i) {
        reportUpsert(txn, kObjectType, inserted[i]->id, std::move(rows[i]), inserted[i]->studySetId);
      }
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  qWarning().noquote() << QStringLiteral("提交笔迹擦除事务失败（删除 %1，新增 %2）: ").arg(deleted.size()).arg(inserted.size()) +
                              tk::ErrorRouter::describe(failure);
  co_return false;
}

QCoro::Task<bool> DrawPathRepos::updateBatchAsync(DrawPathList strokes, DrawPathsById previous) {
  if (strokes.empty()) co_return false;
  std::vector<tk::Json> rows;
  std::vector<QByteArray> writtenTexts;
  std::exception_ptr failure;
  try {
    auto database = co_await getDatabase();
    co_await DrawPath::preparePointEncodingAsync(strokes);
    rows.reserve(strokes.size());
    writtenTexts.reserve(strokes.size());
    for (const auto& stroke : strokes) {
      writtenTexts.push_back(stroke->_encodePoints());
      rows.push_back(stroke->toMap());
    }
    const bool useUpdateFrom = co_await _supportsUpdateFromAsync(database);
    const DrawPathUpdatePlan plan(strokes, rows, previous, useUpdateFrom);
    co_await database->transaction([&](tk::SqlTransaction& txn) { return executePlanAsync(txn, plan); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("批量更新笔迹失败（%1条）: ").arg(strokes.size()) +
                                tk::ErrorRouter::describe(failure);
    co_return false;
  }
  for (std::size_t i = 0; i < strokes.size(); ++i) strokes[i]->persistedPointsJson = writtenTexts[i];
  co_await reportUpsertsAsync(strokes, rows);
  co_return true;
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
