/*
 * Gives the canvas tools their message text and tells the pen-like ones from the rest.
 */
#include "controllers/infinite_canvas_tool_type.h"

#include <array>

QString infiniteCanvasToolTypeText(InfiniteCanvasToolType tool) {
  // Indexed by the enumerator's number, so the order must match the enum: picture is 6 and finds
  // "picture".
  static const std::array<const char*, 10> names{"autoExtract", "pen",     "ballPointPen", "marker", "eraser",
                                                 "text",        "picture", "lasso",        "tape",   "laserPointer"};
  return QStringLiteral("InfiniteCanvasToolType.") + QString::fromLatin1(names[std::size_t(tool)]);
}

bool isCanvasPenTool(InfiniteCanvasToolType tool) {
  return tool == InfiniteCanvasToolType::pen || tool == InfiniteCanvasToolType::ballPointPen ||
         tool == InfiniteCanvasToolType::marker;
}
