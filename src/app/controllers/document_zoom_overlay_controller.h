#pragma once

#include "toolkit/rx/rx.h"

#include <QTimer>

#include <map>
#include <memory>
#include <optional>

// What the zoom badge of one viewport shows.
struct DocumentZoomOverlayState {
  double zoom = 1.0;
  // Screen pixels per millimetre of the document over those at zoom 1.
  double realSizeRatio = 1.0;
  bool locked = false;
  bool visible = true;

  bool operator==(const DocumentZoomOverlayState&) const = default;
};

// The zoom badge and zoom lock of every viewport of the document pane.
// A badge shows after each zoom change and hides three seconds later.
class DocumentZoomOverlayController {
 public:
  static constexpr int hideDelayMs = 3000;
  // Screen pixels per millimetre at zoom 1: 72 points per inch.
  static constexpr double pixelsPerMillimeterAtZoom1 = 72.0 / 25.4;

  DocumentZoomOverlayController() = default;
  DocumentZoomOverlayController(const DocumentZoomOverlayController&) = delete;
  DocumentZoomOverlayController& operator=(const DocumentZoomOverlayController&) = delete;

  void reportZoom(int viewport, double zoom, std::optional<double> screenPixelsPerMillimeter = std::nullopt);
  bool isLocked(int viewport) const;
  std::optional<DocumentZoomOverlayState> stateOf(int viewport) const;
  void toggleLock(int viewport);
  // Shown until resumeAutoHide.
  void holdVisible(int viewport);
  void keepVisible(int viewport);
  void resumeAutoHide(int viewport);
  // The viewport closed: its badge and lock go, those after it move down
  // one index so that they stay with their viewports.
  void removeViewport(int viewport);
  void onClose();

  // Raised on every change of a badge state.
  tk::Rx<qint64> revision{0};

 private:
  void _setState(int viewport, DocumentZoomOverlayState state);
  void _scheduleHide(int viewport);
  void _hide(int viewport);
  void _cancelHide(int viewport);

  std::map<int, DocumentZoomOverlayState> _states;
  std::map<int, bool> _locks;
  std::map<int, std::unique_ptr<QTimer>> _hideTimers;
};
