/*
 * Keeps one maker function per tool kind and calls it anew for each tool asked for.
 */
#include "pages/study/state_machine/page_tool_factory.h"

// Registering a kind again replaces its earlier maker.
void PageToolFactory::registerMaker(PageToolKind kind, Maker maker) { _makers[kind] = std::move(maker); }

bool PageToolFactory::canMake(PageToolKind kind) const { return _makers.contains(kind); }

std::shared_ptr<ToolBase> PageToolFactory::make(PageToolKind kind) const {
  const auto found = _makers.find(kind);
  return found == _makers.end() ? nullptr : found->second();
}
