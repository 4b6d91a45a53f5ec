#pragma once

#include "pages/command/canvas_rows.h"
#include "models/mind_map_canvas_scope.h"

// The drawing rows of a mind map's canvas as read before the mind map is
// deleted; it lives only while the deletion runs.
struct MindMapCanvasDeleteSnapshot : CanvasRows {
  MindMapCanvasScope scope;
};
