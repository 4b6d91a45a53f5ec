#pragma once

#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <optional>

#include "models/review_draft_stroke.h"

class DrawController;
class QPushButton;
class ReviewDraftController;
class ReviewDraftToolBar;

// The scratch board's drawing area in its pane: it turns pointer events
// into the controller's canvas-millimetre calls, decides which pointers
// draw and which pan (in stylus mode only a stylus draws with the pens and
// the eraser; the lasso takes every pointer; the pan tool pans), zooms with
// the mouse wheel about the pointer, and paints the strokes, the selection
// with its delete bar, the lasso and the eraser ring. Pan and zoom are kept
// in the controller, so a board shown again comes back where it was.
class ReviewDraftBoard : public QWidget {
 public:
  // Scene coordinates are canvas millimetres plus this on both axes.
  static constexpr double sceneOrigin = 3527.7777777777774;
  static constexpr double minScale = 0.14173228346456695;
  static constexpr double maxScale = 22.67716535433071;

  explicit ReviewDraftBoard(QWidget* parent = nullptr);

  const QTransform& viewport() const { return _viewport; }
  double viewportScale() const;
  QPointF boardToCanvas(QPointF board) const;
  QPointF canvasToBoard(QPointF canvas) const;
  ReviewDraftToolBar* toolBar() const { return _toolBar; }
  QPushButton* selectionDeleteButton() const { return _deleteSelection; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool _shouldHandleDraftToolPointer(bool stylus) const;
  void _pointerDown(QPointF position, bool stylus, double pressure);
  void _pointerMove(QPointF position, double pressure);
  void _pointerUp();
  void _syncViewport();
  void _storeViewport();
  void _placeSelectionToolbar();
  void _paintStroke(QPainter& painter, const ReviewDraftStroke& stroke) const;

  std::shared_ptr<ReviewDraftController> _controller;
  std::shared_ptr<DrawController> _drawController;
  ReviewDraftToolBar* _toolBar;
  QPushButton* _deleteSelection;
  QTransform _viewport;
  bool _viewportSetUp = false;
  int _appliedRevision = -1;
  bool _pointerActive = false;
  bool _handPanning = false;
  std::optional<QPointF> _lastPosition;
};
