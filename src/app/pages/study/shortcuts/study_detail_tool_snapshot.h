#pragma once

#include "models/draw_tool_type.h"
#include "controllers/infinite_canvas_tool_type.h"

#include <QString>

#include <memory>
#include <optional>

class ToolBase;

// The tools of the workspace at one moment: the page tool's kind, for the
// pen its draw tool and pen-box pen, and the canvases' tool.
struct StudyDetailToolSnapshot {
  enum class Kind { autoExtract, draw, text, picture, tape, lasso, laserPointer };

  Kind kind = Kind::autoExtract;
  std::optional<DrawToolType> drawTool;
  std::optional<QString> penBoxPenId;
  std::optional<InfiniteCanvasToolType> canvasTool;

  static StudyDetailToolSnapshot capture(std::optional<InfiniteCanvasToolType> canvasTool, DrawToolType drawTool,
                                         const std::shared_ptr<ToolBase>& pageTool,
                                         std::optional<QString> penBoxPenId);
  static StudyDetailToolSnapshot eraser();
  static StudyDetailToolSnapshot tape();
  static StudyDetailToolSnapshot lasso();

  bool operator==(const StudyDetailToolSnapshot&) const = default;
};

// pencil and none have no canvas tool.
std::optional<InfiniteCanvasToolType> canvasToolFromDrawTool(std::optional<DrawToolType> tool);
