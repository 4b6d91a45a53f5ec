/*
 * Decides from the tool, the draw mode, the pointer kind and what lies under the pointer whether
 * the canvas gets it, through an ordered chain of early returns.
 */
#include "pages/mind/mind_map_canvas_pointer_routing.h"

#include "utils/drawing_input_policy.h"

namespace {

bool isStrokeTool(InfiniteCanvasToolType tool) {
  return isCanvasPenTool(tool) || tool == InfiniteCanvasToolType::eraser;
}

bool isTapTool(InfiniteCanvasToolType tool) {
  return tool == InfiniteCanvasToolType::text || tool == InfiniteCanvasToolType::picture;
}

}  // namespace

// The first rule that applies decides.
bool MindMapCanvasPointerRouting::routesToCanvas() const {
  using Tool = InfiniteCanvasToolType;
  const bool touch = kind == PointerKind::touch;
  // This tool is settled entirely here; none of the drawing rules below see it.
  if (tool == Tool::autoExtract) {
    if (canvasBusy || onCanvasExtract) return true;
    return canvasHasSelection && !overMindMapElement;
  }
  if (canvasBusy) return true;
  if (tool == Tool::lasso && drawMode == DrawMode::stylus && touch &&
      (onCanvasExtract || onCanvasSelectionTransform || canvasHasSelection))
    return true;
  // Stands before the draw-mode checks, so a finger on a card works the map even in a mode where
  // fingers draw.
  if ((isStrokeTool(tool) || isTapTool(tool)) && touch && overMindMapCard && !onCanvasExtract) return false;
  if (isStrokeTool(tool) && touch && (drawMode == DrawMode::stylus || mindMapHasSelection) && !onCanvasExtract)
    return false;
  const bool draws = DrawingInputPolicy::shouldHandleDrawingPointer(drawMode, kind);
  // In stylus mode a finger gets this far only on a canvas extract, since the rule above has
  // turned the others away.
  if (isStrokeTool(tool)) return draws || (drawMode == DrawMode::stylus && touch);
  if (tool == Tool::lasso || tool == Tool::laserPointer) return draws;
  if (tool == Tool::tape) return draws || DrawingInputPolicy::shouldTrackTapeTapPointer(drawMode, kind);
  return isTapTool(tool) && DrawingInputPolicy::shouldTrackCanvasTapToolPointer(drawMode, kind);
}
