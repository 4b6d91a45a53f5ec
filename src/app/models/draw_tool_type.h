#pragma once

#include "database/models/e_brush_type.h"

#include <QString>

// The drawing tools, stored by index.
enum class DrawToolType { pen, ballPointPen, pencil, marker, eraser };

inline constexpr int drawToolTypeCount = 5;

// As the enum is written in messages: "DrawToolType.pencil".
QString drawToolTypeText(DrawToolType tool);
// The brush a tool's strokes get when nothing else says.
EBrushType brushTypeOfTool(DrawToolType tool);
