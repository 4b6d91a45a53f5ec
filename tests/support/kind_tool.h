#pragma once

#include "pages/study/state_machine/tool_base.h"

// A page tool that only tells its kind.
class KindTool : public ToolBase {
 public:
  explicit KindTool(PageToolKind kind) : _kind(kind) {}
  PageToolKind kind() const override { return _kind; }

 private:
  PageToolKind _kind;
};
