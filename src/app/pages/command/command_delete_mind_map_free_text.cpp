/*
 * Has the registered mind map controller delete the held free text, or add it again on undo, and
 * returns the outcome of that call as its own.
 */
#include "pages/command/command_delete_mind_map_free_text.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandDeleteMindMapFreeText::excuteAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.deleteMindMapFreeTextAsync(freeText); });
}

QCoro::Task<bool> CommandDeleteMindMapFreeText::undoAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.addMindMapFreeTextAsync(freeText); });
}
