#include "utils/stroke_loader.h"

#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "toolkit/async/take_result.h"
#include "utils/stroke_cache_workers.h"
#include "utils/stroke_document_cache.h"
#include "utils/stroke_mesh_disk_cache.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QtConcurrent>

namespace {

constexpr qint64 kSnapshotBytesPerPoint = 24;
constexpr qint64 kSnapshotBytesPerStroke = 1024;

// The cache's own estimate, made before any snapshot: a document too large
// for the cache pays nothing for it.
bool fitsTheCache(const DrawPathList& strokes) {
  qint64 estimate = 0;
  for (const auto& stroke : strokes) {
    estimate += kSnapshotBytesPerPoint * qint64(stroke->pointList()->size()) + kSnapshotBytesPerStroke;
    if (estimate > StrokeDocumentCache::sizeLimit) return false;
  }
  return true;
}

// On a worker: the snapshot reads only what a stored stroke never changes
// in place (the store changes strokes by replacing them; visibility, which
// it does change, is not part of the snapshot). The list stays here, so
// that no stroke ends on the worker. Nothing for a document too large for
// the cache.
QCoro::Task<std::optional<std::vector<StrokeSnapshot>>> snapshotsOfAsync(DrawPathList strokes) {
  co_return co_await tk::takeResult(
      QtConcurrent::run(&StrokeCacheWorkers::pool(), [&strokes]() -> std::optional<std::vector<StrokeSnapshot>> {
        if (!fitsTheCache(strokes)) return std::nullopt;
        std::vector<StrokeSnapshot> snapshots;
        snapshots.reserve(strokes.size());
        for (const auto& stroke : strokes) snapshots.push_back(StrokeDocumentCache::snapshot(*stroke));
        return snapshots;
      }));
}

}  // namespace

StrokeLoader::StrokeLoader(std::shared_ptr<StrokeRepository> repository) : _repository(std::move(repository)) {}

QCoro::Task<DrawPathList> StrokeLoader::loadAsync(QString studySetId, QString filePathName,
                                                  StrokeRepository::LoadOptions options) {
  auto self = shared_from_this();
  const Surface surface{studySetId, filePathName};
  const std::optional<QString> key = co_await _repository->cacheKeyAsync(studySetId, filePathName);
  // What this load finds stored is newer than a cache write still waiting.
  _waitingWrites.erase(surface);
  _heldKeys.erase(surface);
  std::optional<StrokeRepository::StoredState> state;
  if (key) {
    // The page in view is painted before the load ends: its fountain
    // meshes are captured for the cache from the start. A page the cache
    // reported before it failed is not reported again by the database.
    options.onPageReady = [this, surface, key = *key, report = std::move(options.onPageReady),
                           reported = std::make_shared<bool>(false)](qint64 page, const DrawPathList& strokes) {
      if (std::exchange(*reported, true)) return;
      StrokeMeshDiskCache::registerDocument(key, strokes);
      _meshKeys[surface] = key;
      if (report) report(page, strokes);
    };
    // The strokes are counted on the database's thread while the cache is
    // read.
    auto counting = _repository->storedStateAsync(studySetId, filePathName);
    auto cached = co_await StrokeDocumentCache::readAsync(*key, options);
    state = co_await std::move(counting);
    if (cached && state == StrokeRepository::StoredState{*key, qint64(cached->size())}) {
      _heldKeys.insert_or_assign(surface, *key);
      co_await attachMeshesAsync(surface, *key, *cached);
      co_return std::move(*cached);
    }
  }
  DrawPathList strokes = co_await _repository->_loadAsync(studySetId, filePathName, std::move(options));
  // Rows written meanwhile may or may not be in the answer: it is kept
  // only for the state it was read under.
  if (state && co_await _repository->storedStateAsync(studySetId, filePathName) == state) {
    _heldKeys.insert_or_assign(surface, state->cacheKey);
    co_await attachMeshesAsync(surface, state->cacheKey, strokes);
    scheduleCacheWrite(surface, CacheWrite{state->cacheKey, strokes, {}});
  }
  co_return strokes;
}

void StrokeLoader::refresh(const StrokeRepository::WriteOutcome& outcome, QString studySetId, QString filePathName,
                           const DrawPathList& removed, const DrawPathList& added, qint64 heldCount,
                           HeldStrokes heldStrokes) {
  const Surface surface{studySetId, filePathName};
  const auto held = _heldKeys.find(surface);
  if (held == _heldKeys.end()) return;
  const auto step = outcome.steps.find(surface);
  if (step == outcome.steps.end() || step->second.cacheKeyBefore != held->second) {
    qInfo().noquote() << QStringLiteral("[StrokeCache] 笔迹在别处被修改，缓存将在下次打开时重建：") + filePathName;
    _heldKeys.erase(held);
    return;
  }
  held->second = step->second.cacheKeyAfter;
  followWithMeshes(surface, held->second, removed, added, heldCount);
  scheduleCacheWrite(surface, CacheWrite{held->second, {}, std::move(heldStrokes)});
}

QCoro::Task<void> StrokeLoader::attachMeshesAsync(Surface surface, QString key, DrawPathList strokes) {
  _meshKeys[surface] = key;
  co_await StrokeMeshDiskCache::attachAsync(key, std::move(strokes));
}

void StrokeLoader::scheduleCacheWrite(const Surface& surface, CacheWrite write) {
  _waitingWrites.insert_or_assign(surface, std::move(write));
  ++_writeSerials[surface];
  if (_writing.insert(surface).second) {
    tk::detach(writeCachesAsync(surface), QStringLiteral("writing the stroke document cache"));
  }
}

QCoro::Task<void> StrokeLoader::writeCachesAsync(Surface surface) {
  auto self = shared_from_this();
  while (co_await quietAsync(surface)) {
    CacheWrite write = std::move(_waitingWrites.extract(surface).mapped());
    // What the store held is let go before the write: a store gone by now
    // frees its strokes here, not once the file is in place.
    auto snapshots = co_await snapshotsOfAsync(write.heldStrokes ? std::exchange(write.heldStrokes, nullptr)()
                                                                 : std::move(write.strokes));
    if (!snapshots) continue;
    const auto written =
        co_await tk::awaitOutcome(StrokeDocumentCache::writeAsync(write.key, std::move(*snapshots)));
    if (!written) qWarning().noquote() << QStringLiteral("写入笔迹缓存失败：") + tk::ErrorRouter::describe(written.error());
  }
  _writing.erase(surface);
}

QCoro::Task<bool> StrokeLoader::quietAsync(Surface surface) {
  // Each stroke drawn would otherwise start a pass over the whole surface:
  // a burst of writes is kept once it is over.
  for (quint64 seen = 0; seen != _writeSerials[surface];) {
    seen = _writeSerials[surface];
    co_await QCoro::sleepFor(kQuietPeriod);
  }
  co_return _waitingWrites.contains(surface);
}

void StrokeLoader::followWithMeshes(const Surface& surface, const QString& key, const DrawPathList& removed,
                                    const DrawPathList& added, qint64 heldCount) {
  const auto meshKey = _meshKeys.find(surface);
  StrokeMeshDiskCache::moveDocument(meshKey != _meshKeys.end() ? meshKey->second : QString(), key, removed, added,
                                    std::size_t(heldCount));
  _meshKeys[surface] = key;
}
