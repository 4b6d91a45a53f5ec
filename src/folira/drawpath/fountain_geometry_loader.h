#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/fountain_stroke_geometry.h"

#include <QFuture>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

// Builds the finished geometry of fountain strokes on InkWorkers, so
// that a heavily inked page shows at once and the UI never waits for it:
// strokes are asked for as they are painted, built in batches from their
// points (plain data that finished strokes never change) and attached to
// their point lists on the UI thread once ready. Listeners then learn which
// strokes have their geometry, and what it is, so that they need not look
// it up again. UI thread only.
class FountainGeometryLoader {
 public:
  // built[i] is the geometry of ready[i].
  using Listener =
      std::function<void(const std::vector<DrawPathInfo>& ready, const std::vector<FinishedFountainGeometry>& built)>;
  // Listens while the handle lives.
  using Listening = std::shared_ptr<Listener>;

  static FountainGeometryLoader& instance();

  // Queues a finished fountain stroke; one queued already is not queued
  // again.
  void request(const DrawPathInfo& stroke);
  // Strokes found with their geometry when they would be queued.
  using BuiltAlready = std::function<void(const std::vector<DrawPathInfo>& strokes)>;

  // Queues many strokes, as a page handed over whole asks for them: a slice
  // in each turn of the event loop, so that the turn stays short; those with
  // their geometry by then are left out, and handed to builtAlready if
  // given, slice by slice: what a page needs to know of them is learnt
  // without a turn that looks at every stroke. lookedAt, if given, is called
  // once every stroke of the list is queued or handed over.
  void requestAll(std::vector<DrawPathInfo> strokes, BuiltAlready builtAlready = {},
                  std::function<void()> lookedAt = {});
  [[nodiscard]] Listening listen(Listener listener);
  // Strokes still to build, and one more while the memory a finished load
  // freed goes back to the system.
  std::size_t pendingCount() const { return buildingCount() + (_trimming ? 1 : 0); }
  // Strokes asked for whose geometry is still to come.
  std::size_t buildingCount() const { return _queued.size() + _unqueuedCount; }

 private:
  struct Batch {
    std::vector<DrawPathInfo> strokes;
    QFuture<std::vector<FinishedFountainGeometry>> job;
  };

  FountainGeometryLoader() = default;
  void _scheduleSubmit();
  void _queueSlice();
  void _trimWhenIdle();
  void _submit();
  void _attach(const Batch& batch, const std::vector<FinishedFountainGeometry>& built);
  // What the geometry of a finished stroke is built from, compared without
  // making its geometry key (of its id and version).
  struct Key {
    const StrokePointList* points;
    QString id;
    qint64 version;
    double width;
    double scale;
    double calmness;

    bool operator==(const Key&) const = default;
  };
  // A page's strokes have point lists of their own: the list tells keys
  // apart.
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return std::hash<const StrokePointList*>()(key.points); }
  };
  static Key _keyOf(const DrawPathInfo& stroke);

  struct Unqueued {
    std::vector<DrawPathInfo> strokes;
    BuiltAlready builtAlready;
    std::function<void()> lookedAt;
  };
  // Strokes asked for all at once and not yet queued.
  std::deque<Unqueued> _unqueued;
  std::size_t _unqueuedNext = 0;
  std::size_t _unqueuedCount = 0;
  std::deque<DrawPathInfo> _waiting;
  std::unordered_set<Key, KeyHash> _queued;
  int _running = 0;
  bool _submitPending = false;
  bool _trimming = false;
  std::vector<std::weak_ptr<Listener>> _listeners;
};
