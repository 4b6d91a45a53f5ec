#pragma once

#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "folira/drawpath/fountain_distance_sampler.h"
#include "folira/drawpath/fountain_stroke_response.h"
#include "folira/drawpath/live_stroke_layer.h"
#include "controllers/ruler_controller.h"
#include "services/diagnostics/performance_trace_span.h"
#include "utils/live_stroke_smoothing.h"
#include "utils/straight_line_helper.h"
#include "utils/stroke_prediction_session.h"

#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <optional>

class PdfToolViewportOverlay;

// The drawing state of the pen tool in one viewport: the live stroke with
// its pressure, prediction, ruler and straight-line state, and what the
// erasing gesture changed and has not stored yet.
struct ToolDrawViewport {
  ToolDrawViewport() {
    predictionIdleTimer.setSingleShot(true);
    straightLineTimer.setSingleShot(true);
  }
  ToolDrawViewport(const ToolDrawViewport&) = delete;
  ToolDrawViewport& operator=(const ToolDrawViewport&) = delete;

  // Raised by every erase step that changed the page.
  int eraseRevision = 0;
  // The live stroke; its points are livePoints, which grow in place.
  std::shared_ptr<DrawPath> tempPath;
  std::shared_ptr<StrokePointList> livePoints;
  std::optional<FountainStrokeResponse> penResponse;
  std::unique_ptr<FountainDistanceSampler> distanceSampler;
  std::optional<QPointF> lastPenPosition;
  double strokeStartZoom = 1;
  // The pointer that owns the live stroke or the erasing gesture.
  std::optional<int> activePointer;
  // The document of the gesture.
  QString filePathName;
  // The stylus's eraser end erases whatever the drawing tool is.
  bool erasingWithStylusEnd = false;
  // The surface that realtime beautification was told a stroke is being
  // written on, until it is told the stroke ended.
  std::optional<QString> realtimeWritingScope;

  RulerRegion rulerStartRegion = RulerRegion::outside;
  std::optional<RulerRegion> rulerLockedBoundary;
  std::optional<QPointF> rulerAnchor;

  // The eraser's centre in document coordinates while it is down.
  std::optional<QPointF> eraserPosition;

  StrokePredictionSession predictionSession;
  QTimer predictionIdleTimer;
  // The pen rests: no predicted point is drawn.
  bool predictionIdle = false;

  QTimer straightLineTimer;
  bool straightLineActive = false;
  bool straightLineRejected = false;
  // Stroke-local points.
  std::optional<QPointF> straightLineHoldAnchor;
  std::optional<QPointF> straightLineEnd;
  std::optional<StraightLineSnapAxis> straightLineSnapAxis;

  // Stored strokes the erasing gesture took off the page, and pieces it
  // put there that are not stored.
  DrawPathList deletePaths;
  DrawPathList addPaths;
  // The same for tapes: copies of stored tapes cut or removed, each once,
  // and the pieces left of them.
  std::vector<Tape> deleteTapes;
  std::vector<Tape> addTapes;
  bool lockedLayerNoticeShown = false;

  // The view of the latest gesture: its overlay repaints the live stroke.
  QPointer<QWidget> context;
  QPointer<PdfToolViewportOverlay> overlay;
  mutable LiveStrokeLayer liveLayer;
  // Of the overlay's last paint: its pixels to the device's, and the
  // colours it painted in.
  mutable std::optional<QTransform> overlayToDevice;
  mutable bool overlayInvertedColors = false;
  mutable LiveStrokeSmoothing liveSmoothing;
  // From the press that starts a stroke to the overlay's first paint of it.
  mutable PerformanceTraceSpan strokeFirstPaint;

  void cancelPredictionIdleTimer() { predictionIdleTimer.stop(); }
  void resetPredictionIdleState() {
    predictionSession.reset();
    cancelPredictionIdleTimer();
    predictionIdle = false;
  }
  void cancelStraightLineTimer() {
    straightLineTimer.stop();
    straightLineHoldAnchor.reset();
  }
  void cancelStraightLineCandidate() {
    cancelStraightLineTimer();
    straightLineRejected = true;
    straightLineSnapAxis.reset();
    straightLineEnd.reset();
  }
  void clearStraightLineState() {
    rulerStartRegion = RulerRegion::outside;
    rulerLockedBoundary.reset();
    rulerAnchor.reset();
    cancelStraightLineTimer();
    straightLineActive = false;
    straightLineRejected = false;
    straightLineEnd.reset();
    straightLineSnapAxis.reset();
  }
  void dropLiveStroke() {
    tempPath.reset();
    livePoints.reset();
    distanceSampler.reset();
  }
  bool hasPendingTapes() const { return !deleteTapes.empty() || !addTapes.empty(); }
  bool hasPendingErase() const { return !deletePaths.empty() || !addPaths.empty() || hasPendingTapes(); }
  void clearPendingErase() {
    deletePaths.clear();
    addPaths.clear();
    deleteTapes.clear();
    addTapes.clear();
  }
  // Ends the gesture; pending erase results are the caller's to keep or drop.
  void reset() {
    dropLiveStroke();
    clearStraightLineState();
    resetPredictionIdleState();
    activePointer.reset();
    eraserPosition.reset();
    erasingWithStylusEnd = false;
    clearPendingErase();
    lockedLayerNoticeShown = false;
  }
};
