#pragma once

#include "controllers/infinite_canvas_tool_type.h"
#include "utils/drawing_pointer_event.h"

#include <QCoroTask>
#include <QPointF>

#include <functional>
#include <optional>

// Through it a host view that lies over a canvas (the mind-map viewer)
// forwards pointer events and selection calls into the canvas, and the
// canvas reaches the host's callbacks. The host creates and keeps it; the
// canvas fills its slots while it is attached. An empty slot answers false
// and drops events.
class InfiniteCanvasPointerDispatcher {
 public:
  // What a canvas puts into the slots when it attaches.
  struct CanvasSlots {
    std::function<void(const DrawingPointerEvent&)> onPointerDown;
    std::function<void(const DrawingPointerEvent&)> onPointerMove;
    std::function<QCoro::Task<void>(const DrawingPointerEvent&)> onPointerUp;
    std::function<void(const DrawingPointerEvent&)> onPointerCancel;
    std::function<bool(QPointF)> onHitTestAutoExtract;
    std::function<std::optional<bool>(QPointF, std::optional<InfiniteCanvasToolType>)> onHitTestSelectionTransform;
    std::function<bool()> onHasCanvasSelection;
    std::function<void()> onHideCanvasTransientOverlays;
    std::function<void()> onClearCanvasSelection;
  };

  void dispatchPointerDown(const DrawingPointerEvent& event) const;
  void dispatchPointerMove(const DrawingPointerEvent& event) const;
  void dispatchPointerCancel(const DrawingPointerEvent& event) const;
  // Ends when the canvas's handling of the release, its commit included,
  // has finished.
  QCoro::Task<void> dispatchPointerUp(DrawingPointerEvent event) const;
  bool hitTestSelectionTransform(QPointF point, std::optional<InfiniteCanvasToolType> tool) const;
  bool hitTestAutoExtract(QPointF point) const;
  bool hasCanvasSelection() const;
  void clearCanvasSelection() const;
  void hideCanvasTransientOverlays() const;
  void setMindMapToolbarCallbacks(std::function<void()> clearSelection, std::function<void()> hideToolbar);
  void hideMindMapToolbar() const;
  void clearMindMapSelection() const;

  // Canvas side. The owner token is the attached canvas: a canvas detaches
  // only while it still owns the slots, so a canvas going away never
  // empties the slots of one that attached after it.
  void _attach(const void* owner, CanvasSlots slots);
  void _detach(const void* owner);
  bool isAttachedTo(const void* owner) const { return _owner == owner && owner; }

 private:
  const void* _owner = nullptr;
  CanvasSlots _canvas;
  std::function<void()> _onHideMindMapToolbar;
  std::function<void()> _onClearMindMapSelection;
};
