/*
 * Gives a free text its new rectangle, or its old one on undo. Only the rectangle is passed, so
 * the text content plays no part.
 */
#include "pages/command/command_set_mind_map_free_text_rect.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandSetMindMapFreeTextRect::excuteAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setMindMapFreeTextRectAsync(newRect, freeText); });
}

QCoro::Task<bool> CommandSetMindMapFreeTextRect::undoAsync() {
  return onRegisteredMindMap(
      [this](MindMapController& controller) { return controller.setMindMapFreeTextRectAsync(oldRect, freeText); });
}
