/*
 * Writes the text and its rectangle together in one controller call. Undo passes the old pair, so
 * the text does not return without its former size.
 */
#include "pages/command/command_set_mind_map_free_text_content.h"

#include "pages/command/mind_map_command_call.h"

QCoro::Task<bool> CommandSetMindMapFreeTextContent::excuteAsync() {
  return onRegisteredMindMap([this](MindMapController& controller) {
    return controller.setMindMapFreeTextContentAsync(newRect, styledText, freeText);
  });
}

QCoro::Task<bool> CommandSetMindMapFreeTextContent::undoAsync() {
  return onRegisteredMindMap([this](MindMapController& controller) {
    return controller.setMindMapFreeTextContentAsync(oldRect, oldStyledText, freeText);
  });
}
