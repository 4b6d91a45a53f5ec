/*
 * Maps drawing tools to their message text and default brush.
 */
#include "models/draw_tool_type.h"

QString drawToolTypeText(DrawToolType tool) {
  // Indexed by the enum value, so the order must match DrawToolType.
  static const char* const names[] = {"pen", "ballPointPen", "pencil", "marker", "eraser"};
  return QStringLiteral("DrawToolType.") + QLatin1String(names[static_cast<int>(tool)]);
}

EBrushType brushTypeOfTool(DrawToolType tool) {
  switch (tool) {
    case DrawToolType::ballPointPen:
      return EBrushType::ballPoitPen;
    case DrawToolType::pencil:
      return EBrushType::pencil;
    case DrawToolType::marker:
      return EBrushType::marker;
    // Covers the eraser too, which gets the pen brush.
    default:
      return EBrushType::pen;
  }
}
