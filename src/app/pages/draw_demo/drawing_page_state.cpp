/*
 * Routes pointer gestures to drawing, erasing or selecting and keeps the stroke lists behind undo
 * and redo. The press picks the gesture by tool and sets its flags, moves follow those flags, and
 * the release clears them and writes a changed selection back into the strokes. The stroke being
 * drawn is the last one in the list, which is where moves append their points.
 */
#include "pages/draw_demo/drawing_page_state.h"

#include <algorithm>

namespace draw_demo {

void DrawingPageState::selectTool(ToolType tool) {
  activeTool = tool;
  // selectionBounds may stay behind; the hit tests look for selected strokes first and so ignore
  // it.
  selectedStrokes.clear();
  const ToolPreset& preset = toolPreset(tool);
  strokeWidth = preset.strokeWidth;
  // A preset without an opacity leaves the current one in place.
  if (preset.strokeOpacity) strokeOpacity = *preset.strokeOpacity;
}

void DrawingPageState::_onPointerDown(QPointF position, double rawPressure) {
  switch (activeTool) {
    case ToolType::select:
      _startSelectGesture(position);
      return;
    case ToolType::eraser:
      _eraseAt(position);
      return;
    default:
      _startStroke(position, rawPressure);
  }
}

void DrawingPageState::_onPointerMove(QPointF position, double rawPressure) {
  if (activeTool == ToolType::select && isLassoing) {
    lassoPoints.push_back(position);
  } else if (isTransforming && activeHandle && transformStart) {
    _handleResizeOrRotate(position);
  } else if (isDragging && lastDragPosition) {
    _moveSelection(position);
  } else if (activeTool == ToolType::eraser) {
    _eraseAt(position);
  } else {
    _extendStroke(position, rawPressure);
  }
}

void DrawingPageState::_onPointerUp() {
  if (activeTool == ToolType::select && isLassoing) {
    isLassoing = false;
    // The bounds are computed from the new selection, so they come after it.
    _selectPathsInLasso(lassoPoints);
    lassoPoints.clear();
    _updateSelectionBounds();
  } else if (isTransforming) {
    // Read before the handle is reset. Scaling has already changed the points on each move, but a
    // rotation has so far only turned the box, so its angle goes into the points before they are
    // written back.
    const bool rotated = activeHandle == ResizeHandle::rotate;
    isTransforming = false;
    activeHandle.reset();
    transformStart.reset();
    if (rotated) _applyRotatResultToTemp();
    _applyTempPathResult();
  } else if (isDragging) {
    isDragging = false;
    _applyTempPathResult();
    lastDragPosition.reset();
  } else if (activeTool == ToolType::eraser) {
    eraserPosition.reset();
  }
}

void DrawingPageState::_undo() {
  if (strokes.empty()) return;
  redoStrokes.push_back(strokes.back());
  strokes.pop_back();
}

void DrawingPageState::_redo() {
  if (redoStrokes.empty()) return;
  strokes.push_back(redoStrokes.back());
  redoStrokes.pop_back();
}

void DrawingPageState::_deleteSelected() {
  // Matched by id, because the selection holds copies whose pointers differ from those in strokes.
  std::erase_if(strokes, [this](const auto& stroke) {
    return std::any_of(selectedStrokes.begin(), selectedStrokes.end(),
                       [&](const auto& selected) { return selected->id == stroke->id; });
  });
  selectedStrokes.clear();
}

void DrawingPageState::_clearCanvas() {
  strokes.clear();
  redoStrokes.clear();
  selectedStrokes.clear();
}

void DrawingPageState::_startStroke(QPointF position, double rawPressure) {
  // A new stroke ends the redo chain.
  redoStrokes.clear();
  // The press already adds a point, so a tap without a move still leaves a one-point stroke.
  strokes.push_back(std::make_shared<DrawingPath>(
      DrawingPath{DrawingPath::newId(), EBrushType::pen, strokeColor, strokeWidth, strokeOpacity,
                  {DrawingPoint{position, _pressure.processPressure(rawPressure)}}}));
}

void DrawingPageState::_extendStroke(QPointF position, double rawPressure) {
  if (strokes.empty()) return;
  strokes.back()->points.push_back({position, _pressure.processPressure(rawPressure)});
}

void DrawingPageState::_eraseAt(QPointF position) {
  eraserPosition = position;
  eraserRadius = strokeWidth;
  _applyEraserEffect(position, eraserRadius);
}

}  // namespace draw_demo
