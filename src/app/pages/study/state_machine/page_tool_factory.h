#pragma once

#include "pages/study/state_machine/tool_base.h"

#include <functional>
#include <map>
#include <memory>

// Makes fresh page tools for the document toolbar and the pen box: a tool is
// never reused after it was left. Each tool family registers its maker when
// the workspace opens; the toolbar tells the user when a tool has none.
class PageToolFactory {
 public:
  using Maker = std::function<std::shared_ptr<ToolBase>()>;

  void registerMaker(PageToolKind kind, Maker maker);
  bool canMake(PageToolKind kind) const;
  // A new tool of the kind; null when no maker is registered for it.
  std::shared_ptr<ToolBase> make(PageToolKind kind) const;

 private:
  std::map<PageToolKind, Maker> _makers;
};
