#pragma once

#include "utils/drawing_pointer_event.h"

#include <QPointer>
#include <QString>
#include <QTransform>

#include <optional>
#include <set>

class InfiniteCanvasPointerDispatcher;
class InfiniteCanvasView;
class MindMapControllerImpl;
class QWidget;

// The drawing canvas over the current mind map: the map's own stroke layer
// in map millimetres, laid over the whole map area, following the map's
// view and never moving it. It takes pointers only from the mind-map
// viewer, which asks it first whether a pointer is the canvas's; while one
// canvas pointer draws the map's view stays where it was.
class MindMapDrawingOverlay {
 public:
  MindMapDrawingOverlay(QWidget& area, MindMapControllerImpl& maps, InfiniteCanvasPointerDispatcher& dispatcher);
  ~MindMapDrawingOverlay();

  // For the current map; none while no map is loaded or the workspace's
  // canvas controllers are missing.
  void rebuild();
  InfiniteCanvasView* canvas() const { return _canvas; }
  // The view moved: the canvas follows, unless a drawing pointer holds the
  // view, which then goes back at once. True when it went back.
  bool followView();

  // Each answers whether the pointer is the canvas's and went to it.
  bool routeDown(const DrawingPointerEvent& event);
  bool routeMove(const DrawingPointerEvent& event);
  bool routeEnd(const DrawingPointerEvent& event);
  bool isCanvasPointer(int pointerId) const { return _canvasPointers.contains(pointerId); }

 private:
  bool _shouldRoutePointerToCanvas(const DrawingPointerEvent& event) const;
  void _trackCanvasPointerDown(const DrawingPointerEvent& event);
  void _trackCanvasPointerEnd(int pointerId);
  std::optional<QPointF> _mapPoint(QPointF global) const;
  void _syncView();

  QWidget& _area;
  MindMapControllerImpl& _maps;
  InfiniteCanvasPointerDispatcher& _dispatcher;
  QPointer<InfiniteCanvasView> _canvas;
  QString _mindMapId;
  std::set<int> _canvasPointers;
  std::optional<QTransform> _pinnedMatrix;
  std::optional<bool> _savedPanEnabled;
  bool _restoringPinnedMatrix = false;
};
