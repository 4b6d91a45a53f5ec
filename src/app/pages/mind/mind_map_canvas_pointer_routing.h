#pragma once

#include "controllers/infinite_canvas_tool_type.h"
#include "utils/draw_mode.h"
#include "utils/drawing_pointer_event.h"

// Whether a pointer that goes down on the mind map draws on its drawing
// overlay or works the map: with a drawing tool in stylus mode a finger on
// the map selects, drags and pans while the stylus writes; a finger on a
// canvas extract, or with the lasso on the canvas selection, still reaches
// the canvas.
struct MindMapCanvasPointerRouting {
  InfiniteCanvasToolType tool = InfiniteCanvasToolType::autoExtract;
  DrawMode drawMode = DrawMode::stylus;
  PointerKind kind = PointerKind::mouse;
  // Another pointer already went to the canvas.
  bool canvasBusy = false;
  bool onCanvasExtract = false;
  bool onCanvasSelectionTransform = false;
  bool canvasHasSelection = false;
  // A node or its branch button.
  bool overMindMapCard = false;
  // A node, a branch button, a free text or a board.
  bool overMindMapElement = false;
  // A node, free text or board is selected.
  bool mindMapHasSelection = false;

  bool routesToCanvas() const;
};
