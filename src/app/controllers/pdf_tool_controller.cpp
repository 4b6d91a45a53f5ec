/*
 * Keeps one tool current and tells listeners about each switch. Construction enters the first
 * tool, a switch leaves the old one before entering the next, and closing leaves the last. After
 * that, switches are ignored, and a listener added later is not called.
 */
#include "controllers/pdf_tool_controller.h"

#include "pages/study/state_machine/tool_base.h"

#include <algorithm>

PdfToolController::PdfToolController(ToolPtr initialTool) : currentTool(std::move(initialTool)) {
  // The initial tool must not be null, as it is used at once.
  currentTool.value()->entry();
}

void PdfToolController::setNewTool(ToolPtr tool) {
  if (_closed || !tool) return;
  const ToolPtr previous = currentTool.value();
  previous->leave();
  currentTool.set(tool);
  tool->entry();
  // Listeners that register or leave while being told act on later switches.
  const std::vector<Registration> listeners = _changeListeners;
  for (const Registration& registration : listeners) registration.listener(previous, tool);
}

void PdfToolController::closeCurrentTool() {
  if (_closed) return;
  // Set before leave runs, so a tool that switches or closes from within its leave gets no further
  // than the check.
  _closed = true;
  currentTool.value()->leave();
  _changeListeners.clear();
}

void PdfToolController::addToolChangeListener(const void* owner, const QString& key, Listener listener) {
  const bool known = std::any_of(_changeListeners.begin(), _changeListeners.end(), [&](const Registration& known) {
    return known.owner == owner && known.key == key;
  });
  if (!known) _changeListeners.push_back({owner, key, std::move(listener)});
}

void PdfToolController::removeToolChangeListener(const void* owner, const QString& key) {
  std::erase_if(_changeListeners,
                [&](const Registration& known) { return known.owner == owner && known.key == key; });
}
