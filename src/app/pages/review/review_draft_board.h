#pragma once

#include <QImage>
#include <QLineF>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "folira/drawpath/fountain_stroke_response.h"
#include "folira/drawpath/stroke_point_list.h"
#include "models/review_draft_stroke.h"
#include "utils/drawing_pointer_event.h"
#include "utils/stroke_prediction_session.h"

class DrawController;
class DrawPathInfo;
class QPushButton;
class ReviewDraftController;
class ReviewDraftToolBar;

// The scratch board's drawing area in its pane: it turns pointer events
// into the controller's canvas-millimetre calls with their pressures,
// decides which pointers draw and which pan (in stylus mode only a stylus
// draws with the pens and the eraser; the lasso takes every pointer; the
// pan tool pans), zooms with the mouse wheel about the pointer and with two
// fingers, predicts the pen's tip, and paints the strokes through the
// application's stroke renderer, the selection with its delete bar, the
// lasso and the eraser ring. Pan and zoom are kept in the controller, so a
// board shown again comes back where it was.
class ReviewDraftBoard : public QWidget {
 public:
  // Scene coordinates are canvas millimetres plus this on both axes.
  static constexpr double sceneOrigin = 3527.7777777777774;
  static constexpr double minScale = 0.14173228346456695;
  static constexpr double maxScale = 22.67716535433071;

  // No sample for this long and the predicted tip goes.
  static constexpr int predictionIdleMs = 36;

  explicit ReviewDraftBoard(QWidget* parent = nullptr);
  ~ReviewDraftBoard() override;

  const QTransform& viewport() const { return _viewport; }
  double viewportScale() const;
  QPointF boardToCanvas(QPointF board) const;
  QPointF canvasToBoard(QPointF canvas) const;
  ReviewDraftToolBar* toolBar() const { return _toolBar; }
  QPushButton* selectionDeleteButton() const { return _deleteSelection; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool _shouldHandleDraftToolPointer(PointerKind kind) const;
  void _pointerDown(const DrawingPointerEvent& event);
  void _pointerMove(const DrawingPointerEvent& event);
  void _pointerUp(const DrawingPointerEvent& event);
  void _pointerCancel(const DrawingPointerEvent& event);
  void _clearActivePointer();
  void _trackPinch(const DrawingPointerEvent& event);
  double _downPressure(const DrawingPointerEvent& event);
  double _movePressure(const DrawingPointerEvent& event, QPointF position);
  double _eraserPressure(const DrawingPointerEvent& event) const;
  bool _predicts() const;
  void _feedPrediction(const DrawingPointerEvent& event);
  void _resetPrediction();
  void _syncViewport();
  void _storeViewport();
  void _placeSelectionToolbar();
  std::vector<DrawPathInfo> _strokeInfos();
  void _paintStrokes(QPainter& painter, const QTransform& sceneToBoard);

  std::shared_ptr<ReviewDraftController> _controller;
  std::shared_ptr<DrawController> _drawController;
  ReviewDraftToolBar* _toolBar;
  QPushButton* _deleteSelection;
  QTransform _viewport;
  bool _viewportSetUp = false;
  int _appliedRevision = -1;
  std::optional<int> _activePointer;
  bool _handPanning = false;
  std::optional<QPointF> _lastPosition;
  std::optional<FountainStrokeResponse> _penResponse;
  StrokePredictionSession _prediction;
  QTimer _predictionIdle;
  // Finished strokes keep one point list per version, so the renderer's
  // caches know them again from frame to frame.
  std::unordered_map<QString, std::pair<int, std::shared_ptr<const StrokePointList>>> _pointLists;
  // The finished ink as last laid, drawn again while only a live stroke
  // changes: writing repaints one stroke, not the whole board. Markers
  // blend inside this layer rather than with the pane under the board,
  // which only differs from drawing them straight on it where the pane is
  // neither near white (multiply) nor near black (screen).
  struct FinishedInk {
    QImage image;
    QTransform sceneToBoard;
    std::vector<std::pair<QString, int>> strokes;
    bool dark = false;
  };
  FinishedInk _finishedInk;
  // Two fingers zoom: where they were when the second came down, and the
  // viewport then.
  std::map<int, QPointF> _touches;
  std::optional<std::pair<QLineF, QTransform>> _pinchStart;
};
