#pragma once

#include "database/repos/stroke_repository.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

// Where the strokes of a surface come from. The stroke document cache
// answers while it holds the surface as stored now, which its key names;
// otherwise the database does, and its answer then fills the cache. The
// mesh cache follows the same key. After every write the store hands over
// what the write changed, and the caches take the surface under the key the
// write left, so that a document edited each time it is opened still opens
// from cache. Runs on the UI event loop; owned by a shared_ptr, since
// its cache writes run on after the calls that start them.
class StrokeLoader : public std::enable_shared_from_this<StrokeLoader> {
 public:
  explicit StrokeLoader(std::shared_ptr<StrokeRepository> repository);

  // The cache, too, reports the page in view before it answers; the strokes
  // are counted on the database's thread meanwhile, and a count that differs
  // from the entry's sends the load to the database. Errors are raised.
  QCoro::Task<DrawPathList> loadAsync(QString studySetId, QString filePathName,
                                      StrokeRepository::LoadOptions options = {});
  // Everything the store holds of a surface, as it holds it at the call.
  using HeldStrokes = std::function<DrawPathList()>;

  // After a committed write of the surface: its outcome, the strokes it took
  // out and put in, as the store applied them to what it holds, the number
  // it holds now and how to get them all. The caches keep what the store
  // holds only while each write started from the state that the load or the
  // write before it left, as the write read it inside its transaction: one
  // from elsewhere in between breaks the chain, and nothing is kept until the
  // surface is loaded again. The mesh entry follows at once, at the cost of
  // the changed strokes; the document cache once the surface has had no
  // write for kQuietPeriod, with the newest state it reached, which is when
  // heldStrokes is asked, once. Failures are logged, never raised.
  void refresh(const StrokeRepository::WriteOutcome& outcome, QString studySetId, QString filePathName,
               const DrawPathList& removed, const DrawPathList& added, qint64 heldCount, HeldStrokes heldStrokes);

  static constexpr std::chrono::milliseconds kQuietPeriod{200};

 private:
  using Surface = StrokeRepository::Surface;
  // The strokes of a load, or, after a write, how to get those held then.
  struct CacheWrite {
    QString key;
    DrawPathList strokes;
    HeldStrokes heldStrokes;
  };

  QCoro::Task<void> attachMeshesAsync(Surface surface, QString key, DrawPathList strokes);
  void scheduleCacheWrite(const Surface& surface, CacheWrite write);
  QCoro::Task<void> writeCachesAsync(Surface surface);
  // Once no write came for kQuietPeriod: whether one waits.
  QCoro::Task<bool> quietAsync(Surface surface);
  void followWithMeshes(const Surface& surface, const QString& key, const DrawPathList& removed,
                        const DrawPathList& added, qint64 heldCount);

  std::shared_ptr<StrokeRepository> _repository;
  // The key each surface's mesh entry goes by.
  std::map<Surface, QString> _meshKeys;
  // The cache key of the stored state of each surface that what its store
  // holds is known to match.
  std::map<Surface, QString> _heldKeys;
  // The newest state of each surface that waits for its cache write.
  std::map<Surface, CacheWrite> _waitingWrites;
  std::set<Surface> _writing;
  // Counts the writes scheduled for each surface.
  std::map<Surface, quint64> _writeSerials;
};
