/*
 * Holds the preset of each drawing tool in one table and looks it up by tool.
 */
#include "pages/draw_demo/tool_type.h"

#include "pages/draw_demo/material_icon.h"

#include <QHash>

namespace draw_demo {

const ToolPreset& toolPreset(ToolType tool) {
  // Built on the first call and kept until the program ends, so the returned references stay
  // valid. The values follow ToolPreset's order: label, icon, stroke width, opacity, number of
  // opacity controls.
  static const QHash<ToolType, ToolPreset> presets = {
      {ToolType::pen, {QStringLiteral("钢笔"), MaterialIcon::edit, 5, 255, 1}},
      {ToolType::ballpointPen, {QStringLiteral("圆珠笔"), MaterialIcon::edit, 3, 255, 1}},
      {ToolType::marker, {QStringLiteral("马克笔"), MaterialIcon::brush, 15, 125, 2}},
      {ToolType::memoryTape, {QStringLiteral("记忆胶带"), MaterialIcon::filterBAndW, 20, 80, 2}},
      {ToolType::eraser, {QStringLiteral("橡皮"), MaterialIcon::cleaningServices, 20, std::nullopt, 0}},
      {ToolType::line, {QStringLiteral("直线"), MaterialIcon::horizontalRule, 5, 255, 0}},
      {ToolType::wavyLine, {QStringLiteral("波浪线"), MaterialIcon::waves, 5, 255, 0}},
      {ToolType::arrow, {QStringLiteral("箭头"), MaterialIcon::arrowForward, 5, 255, 0}},
      {ToolType::doubleArrow, {QStringLiteral("双箭头"), MaterialIcon::compareArrows, 5, 255, 0}},
      {ToolType::rectangle, {QStringLiteral("矩形"), MaterialIcon::cropSquare, 5, 255, 0}},
      {ToolType::circle, {QStringLiteral("圆形"), MaterialIcon::circle, 5, 255, 0}},
      {ToolType::triangle, {QStringLiteral("三角形"), MaterialIcon::changeHistory, 5, 255, 0}},
      {ToolType::select, {QStringLiteral("选择"), MaterialIcon::selectAll, 5, 255, 0}},
  };
  // The result is not checked against the end of the table, so each new ToolType needs an entry
  // above before it is looked up.
  return *presets.constFind(tool);
}

}  // namespace draw_demo
