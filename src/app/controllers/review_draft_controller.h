#pragma once

#include <QPointF>
#include <QTimer>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

#include "controllers/eraser_mode.h"
#include "models/review_draft_stroke.h"
#include "toolkit/rx/rx.h"

class DrawController;
class FountainDistanceSampler;
class LassoController;

// The scratch board beside a review card: its tool, its strokes, the lasso
// selection and the outline being drawn, the eraser indicator and the saved
// viewport. It shares the pens', the eraser's and the lasso's settings with
// the documents, and choosing a pen or the eraser makes it the
// application's drawing tool; the strokes live in memory only and go
// between cards. The board view hands it canvas points in millimetres.
class ReviewDraftController {
 public:
  static constexpr double lassoPointSpacing = 2;
  static constexpr double selectionDragMargin = 16;
  static constexpr int pressureEraserHoldMs = 500;
  // Logical screen pixels the held press may wander.
  static constexpr double pressureEraserTolerance = 8;

  ReviewDraftController();
  ~ReviewDraftController();

  tk::Rx<bool> enabled{false};
  tk::Rx<ReviewDraftTool> currentTool{ReviewDraftTool::pen};
  tk::Rx<std::vector<ReviewDraftStroke>> strokes;
  tk::Rx<std::optional<ReviewDraftSelection>> selection;
  tk::Rx<std::vector<QPointF>> lassoPoints;
  tk::Rx<std::optional<QPointF>> eraserPosition;
  tk::Rx<int> viewportRevision{0};

  void onInit();
  void setEnabled(bool value) { enabled.set(value); }
  void setCurrentTool(ReviewDraftTool tool);

  // The point in canvas millimetres, the global position in logical
  // pixels; pressure is stored with the points, eraserPressure is what the
  // pressure eraser compares, displayScale the screen pixels per millimetre.
  void handlePointerDown(QPointF point, bool pressureEraserAllowed = false, QPointF globalPosition = {},
                         double pressure = 1, double eraserPressure = 0, double displayScale = 1);
  void handlePointerMove(QPointF point, QPointF globalPosition = {}, double pressure = 1, double eraserPressure = 0);
  void handlePointerUp();
  void handlePointerCancel();

  void deleteSelection();
  void clearSelection() { selection.set(std::nullopt); }
  void setViewportMatrix(const QTransform& matrix);
  std::optional<QTransform> viewportMatrix() const { return _viewportMatrix; }
  void resetViewport();
  // Empties the board for the next card; it stays open or closed.
  void clearForNextCard();
  // Empties the board and closes it.
  void clearAll();

  double eraserRadius() const;
  EraserMode eraserMode() const;

  // Whether the eraser of that radius at point reaches the stroke.
  static bool strokeHitTest(const ReviewDraftStroke& stroke, QPointF point, double radius);
  // The stroke itself when the eraser reaches none of its points; else the
  // pieces left around the erased points, each a new stroke.
  static std::vector<ReviewDraftStroke> splitStrokeByErasePoint(const ReviewDraftStroke& stroke, QPointF point,
                                                                double radius);
  static bool strokeInsidePolygon(const ReviewDraftStroke& stroke, const std::vector<QPointF>& polygon);

 private:
  enum class _ReviewDraftGestureMode { idle, drawing, erasing, lassoSelecting, draggingSelection };
  struct _ReviewDraftToolStyle {
    EBrushType brushType;
    QColor color;
    double strokeWidth;
    int opacity;
  };

  std::shared_ptr<DrawController> _activeDrawController() const;
  ReviewDraftTool _initialTool() const;
  _ReviewDraftToolStyle _resolveToolStyle(ReviewDraftTool tool) const;
  void _startStroke(QPointF point, double pressure, double displayScale);
  void _openPressureEraserWindow(bool allowed, QPointF globalPosition, QPointF point, double eraserPressure);
  void _updatePressureEraserCandidate(QPointF globalPosition, QPointF point, double eraserPressure);
  void _confirmPressureEraser();
  void _restoreToolAfterPressureEraser();
  bool _reachesPressureEraserThreshold(double eraserPressure) const;
  void _appendPoint(QPointF point, double pressure);
  void _finishStroke();
  void _eraseAt(QPointF point);
  void _commitLasso();
  void _dragSelection(QPointF point);
  void _refreshSelectionBounds();
  void _cancelGesture();
  static ReviewDraftStroke _buildStrokeFromPoints(const std::vector<ReviewDraftPoint>& points,
                                                  const ReviewDraftStroke& source);
  static QRectF _calculateBoundsForStrokes(const std::vector<ReviewDraftStroke>& strokes);

  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<LassoController> _lassoController;
  _ReviewDraftGestureMode _mode = _ReviewDraftGestureMode::idle;
  std::optional<ReviewDraftStroke> _activeStroke;
  std::unique_ptr<FountainDistanceSampler> _sampler;
  QTimer _pressureEraserTimer;
  std::optional<QPointF> _pressureEraserStart;
  QPointF _pressureEraserLatest;
  QPointF _pressureEraserCanvasPoint;
  bool _pressureReached = false;
  std::optional<ReviewDraftTool> _toolBeforePressureEraser;
  std::optional<QPointF> _dragStart;
  std::vector<ReviewDraftStroke> _dragSnapshot;
  std::optional<QTransform> _viewportMatrix;
};
