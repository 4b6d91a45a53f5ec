#pragma once

#include "pages/draw_demo/drawing_path.h"
#include "pages/draw_demo/eraser_mode.h"
#include "pages/draw_demo/pressure_sensitivity_system.h"
#include "pages/draw_demo/resize_handle.h"
#include "pages/draw_demo/tool_type.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace draw_demo {

// Everything the drawing board shows, in memory only, and what pointer
// gestures and the board's actions do to it. One gesture runs at a time: a
// press starts drawing, erasing, a lasso, a drag or a transform and the
// release ends it. History holds strokes only: undo takes off whatever stroke
// is last in the list.
class DrawingPageState {
 public:
  DrawingPathList strokes;
  // Strokes taken off by undo, the last one taken off at the end.
  DrawingPathList redoStrokes;
  // Copies of the selected strokes with their ids; transforms change these
  // and are written back into strokes when a gesture ends.
  DrawingPathList selectedStrokes;
  ToolType activeTool = ToolType::pen;
  QRgb strokeColor = 0xFF000000;
  // The base width of new strokes and the eraser's radius.
  double strokeWidth = 5;
  int strokeOpacity = 255;
  EraserMode eraserMode = EraserMode::partial;
  std::vector<QPointF> lassoPoints;
  bool isLassoing = false;
  bool isDragging = false;
  bool isTransforming = false;
  std::optional<QPointF> lastDragPosition;
  // The selection's box in its own unturned frame.
  std::optional<QRectF> selectionBounds;
  std::optional<ResizeHandle> activeHandle;
  // Where a rotation was grabbed; the last event's position while scaling.
  std::optional<QPointF> transformStart;
  double selectionRotation = 0;
  double pendingRotation = 0;
  double rotationAtGrab = 0;
  std::optional<QPointF> eraserPosition;
  double eraserRadius = 0;

  bool canUndo() const { return !strokes.empty(); }
  bool canRedo() const { return !redoStrokes.empty(); }
  bool canDeleteSelected() const { return !selectedStrokes.empty(); }

  // Sets the tool with its presets and drops the selection.
  void selectTool(ToolType tool);

  void _onPointerDown(QPointF position, double rawPressure);
  void _onPointerMove(QPointF position, double rawPressure);
  void _onPointerUp();
  void _undo();
  void _redo();
  void _deleteSelected();
  void _clearCanvas();

  void _selectPathsInLasso(const std::vector<QPointF>& lasso);
  void _updateSelectionBounds();
  bool _isPointInSelectionBound(QPointF point) const;
  std::optional<ResizeHandle> _getHandleAtPoint(QPointF point) const;
  void _handleResizeOrRotate(QPointF point);
  void _handleScaling(QPointF movement, ResizeHandle handle);
  void _handleRotating(QPointF point);
  void _applyRotatResultToTemp();
  void _applyTempPathResult();
  void _applyEraserEffect(QPointF point, double radius);

  static QPointF _rotatePoint(QPointF point, QPointF centre, double angle);
  // Where the rotate handle sits: this far above the middle of the top edge.
  static constexpr double rotateHandleDistance = 20;
  static constexpr double handleSize = 12;

 private:
  void _startStroke(QPointF position, double rawPressure);
  void _extendStroke(QPointF position, double rawPressure);
  void _startSelectGesture(QPointF position);
  void _startLasso(QPointF position);
  void _eraseAt(QPointF position);
  void _moveSelection(QPointF position);
  // The pressed point in the box's unturned frame.
  QPointF _unturned(QPointF point) const;
  void _pathIntersectsEraser(QPointF point, double radius);
  void _pathIntersectsEraser2(QPointF point, double radius);

  PressureSensitivitySystem _pressure{0.7};
};

}  // namespace draw_demo
