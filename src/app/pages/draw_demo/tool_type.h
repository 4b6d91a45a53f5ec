#pragma once

#include <QString>

#include <array>
#include <optional>

namespace draw_demo {

// The drawing board's tools, in tool-bar order. Every tool but the eraser and
// select draws the same freehand stroke; they differ in their presets only.
enum class ToolType {
  pen,
  ballpointPen,
  marker,
  memoryTape,
  eraser,
  line,
  wavyLine,
  arrow,
  doubleArrow,
  rectangle,
  circle,
  triangle,
  select
};

inline constexpr std::array<ToolType, 13> allToolTypes = {
    ToolType::pen,   ToolType::ballpointPen, ToolType::marker,      ToolType::memoryTape, ToolType::eraser,
    ToolType::line,  ToolType::wavyLine,     ToolType::arrow,       ToolType::doubleArrow, ToolType::rectangle,
    ToolType::circle, ToolType::triangle,    ToolType::select};

// What choosing a tool shows and sets; an opacity of none keeps the current one.
struct ToolPreset {
  QString label;
  char32_t icon;
  double strokeWidth;
  std::optional<int> strokeOpacity;
  // How many opacity controls the tool bar shows for the tool.
  int opacityControls;
};

const ToolPreset& toolPreset(ToolType tool);

}  // namespace draw_demo
