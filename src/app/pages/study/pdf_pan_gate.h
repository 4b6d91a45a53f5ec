#pragma once

#include "models/draw_tool_type.h"
#include "pages/study/state_machine/tool_base.h"
#include "utils/draw_mode.h"
#include "utils/pointer_kind.h"

#include <optional>
#include <set>

// Whether a pointer may pan the pages, so that a stroke never scrolls them.
// Two or more pointers always pan; one pointer as the current tool allows.
struct PdfPanGate {
  PageToolKind tool = PageToolKind::other;
  // The pen tool's type while the pen tool is current.
  std::optional<DrawToolType> penType;
  DrawMode drawMode = DrawMode::stylus;
  // The extraction tool works in this viewport.
  bool toolBlocksPan = false;

  bool allows(const std::set<PointerKind>& kinds, int pointerCount) const;
};
