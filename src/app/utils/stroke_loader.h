#pragma once

#include "controllers/stroke_repository.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <utility>

// Where the strokes of a surface come from. The stroke document cache
// answers while it holds the surface as stored now, which its key names;
// otherwise the database does, and its answer then fills the cache. The
// mesh cache follows the same key. After every write the store hands over
// the surface as it now holds it, and the caches take that under the key
// the write left, so that a document edited each time it is opened still
// opens from cache. Runs on the UI event loop; owned by a shared_ptr, since
// its cache writes run on after the calls that start them.
class StrokeLoader : public std::enable_shared_from_this<StrokeLoader> {
 public:
  explicit StrokeLoader(std::shared_ptr<StrokeRepository> repository);

  // An answer from the cache reports no early page. Errors are raised.
  QCoro::Task<DrawPathList> loadAsync(QString studySetId, QString filePathName,
                                      StrokeRepository::LoadOptions options = {});
  // After a committed write of the surface, with all its strokes as held in
  // memory. Reads the stored state at once; when the stored surface holds
  // another number of strokes, a write from elsewhere came in between and
  // nothing is kept. The caches follow once the surface has had no write for
  // kQuietPeriod, with the newest state it reached. Failures are logged,
  // never raised.
  QCoro::Task<void> refreshAsync(QString studySetId, QString filePathName, DrawPathList strokes);

  static constexpr std::chrono::milliseconds kQuietPeriod{200};

 private:
  using Surface = std::pair<QString, QString>;
  struct CacheWrite {
    QString key;
    DrawPathList strokes;
    // After a write the mesh entry moves to the new key; a load from the
    // database attached its meshes itself.
    bool meshesFollow;
  };

  QCoro::Task<void> attachMeshesAsync(Surface surface, QString key, DrawPathList strokes);
  void scheduleCacheWrite(const Surface& surface, CacheWrite write);
  QCoro::Task<void> writeCachesAsync(Surface surface);
  // Once no write came for kQuietPeriod: whether one waits.
  QCoro::Task<bool> quietAsync(Surface surface);
  void followWithMeshes(const Surface& surface, const CacheWrite& write);

  std::shared_ptr<StrokeRepository> _repository;
  // The key each surface's mesh entry goes by.
  std::map<Surface, QString> _meshKeys;
  // The newest state of each surface that waits for its cache write.
  std::map<Surface, CacheWrite> _waitingWrites;
  std::set<Surface> _writing;
  // Counts the writes scheduled for each surface.
  std::map<Surface, quint64> _writeSerials;
};
