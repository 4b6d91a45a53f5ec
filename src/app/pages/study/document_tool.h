#pragma once

#include "models/draw_tool_type.h"
#include "controllers/infinite_canvas_tool_type.h"
#include "pages/study/state_machine/tool_base.h"

#include <QString>

#include <optional>
#include <vector>

// The tools of the document toolbar, in their stored order.
enum class DocumentTool {
  autoExtract,
  pen,
  ballPointPen,
  marker,
  eraser,
  text,
  picture,
  exPage,
  expandPage,
  camera,
  screenshot,
  zoomIn,
  zoomOut,
  tage,
  laserPointer,
  ruler,
  lasso,
};

struct DocumentToolInfo {
  DocumentTool tool;
  QString label;
};

// The 14 toolbar entries in toolbar order.
const std::vector<DocumentToolInfo>& documentToolbarTools();
// The page tool a press makes current; nothing for the actions.
std::optional<PageToolKind> pageToolKindOf(DocumentTool tool);
// The drawing tool type of the pen, ballpoint, marker and eraser entries.
std::optional<DrawToolType> drawToolTypeOf(DocumentTool tool);
// The canvas tool of an entry; nothing for the actions.
std::optional<InfiniteCanvasToolType> infiniteCanvasToolOf(DocumentTool tool);
// The toolbar entry a current page tool stands for.
DocumentTool documentToolOf(PageToolKind kind, DrawToolType drawToolType);
