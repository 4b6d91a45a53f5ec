#pragma once

#include <QString>

// The tool that works the pointers on every canvas of the workspace.
enum class InfiniteCanvasToolType {
  autoExtract,
  pen,
  ballPointPen,
  marker,
  eraser,
  text,
  picture,
  lasso,
  tape,
  laserPointer,
};

// As the enum is written in messages: "InfiniteCanvasToolType.pen".
QString infiniteCanvasToolTypeText(InfiniteCanvasToolType tool);
// Pen, ballpoint and marker.
bool isCanvasPenTool(InfiniteCanvasToolType tool);
