#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/stroke_geometry_generator.h"
#include "toolkit/rx/signal.h"

#include <QString>

#include <deque>
#include <unordered_set>
#include <vector>

// Builds the finished geometry of segment strokes on InkWorkers, so that a
// host painting many strokes new to it (a canvas panned onto cells never
// shown, the pieces an erase leaves) draws their stand-ins at once instead
// of waiting for their outlines. Strokes are asked for as they are painted,
// built in batches from their points (plain data that finished strokes never
// change) and kept by StrokeGeometryGenerator on the UI thread once ready;
// listeners then learn which strokes have their geometry. UI thread only.
class SegmentGeometryLoader {
 public:
  static SegmentGeometryLoader& instance();

  // Queues a finished segment stroke; one queued already is not queued
  // again.
  void request(const DrawPathInfo& stroke);
  // With the stroke's key of StrokeGeometryGenerator::finishedKey, made
  // already.
  void request(const DrawPathInfo& stroke, QString key);
  // The strokes whose geometry is now at hand.
  tk::Signal<std::vector<DrawPathInfo>> geometryArrived;
  // Strokes asked for whose geometry is still to come.
  std::size_t buildingCount() const { return _queued.size(); }
  // Whether this stroke's geometry was handed over once already. A host
  // showing more strokes than the geometry cache holds would otherwise
  // evict, ask again and lay again without end; such a stroke is built where
  // it is painted instead.
  bool deliveredBefore(const DrawPathInfo& stroke) const;
  bool deliveredBefore(const QString& key) const { return _delivered.contains(key); }

 private:
  SegmentGeometryLoader() = default;
  void _scheduleSubmit();
  void _submit();
  void _keep(const std::vector<DrawPathInfo>& strokes, std::vector<StrokeGeometryGenerator::FinishedPtr> built);

  std::deque<DrawPathInfo> _waiting;
  // Of the strokes waiting or building, by what their geometry depends on.
  std::unordered_set<QString> _queued;
  std::unordered_set<QString> _delivered;
  int _running = 0;
  bool _submitPending = false;
};
