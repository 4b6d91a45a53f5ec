/*
 * Deletes the glyphs held under the ids and keeps visible copies of them, which undo adds back. A
 * run that deletes nothing reports failure and leaves the list empty.
 */
#include "pages/command/command_delete_beautified_handwriting_glyph.h"

#include "pages/command/canvas_content_steps.h"

QCoro::Task<bool> CommandDeleteBeautifiedHandwritingGlyph::excuteAsync() {
  deletedGlyphs.clear();
  for (const auto& glyph : co_await canvas_content_steps::deleteGlyphsAsync(filePathName, glyphIds)) {
    deletedGlyphs.push_back(glyph.copyWith({.isVisible = true}));
  }
  co_return !deletedGlyphs.empty();
}

QCoro::Task<bool> CommandDeleteBeautifiedHandwritingGlyph::undoAsync() {
  return canvas_content_steps::addGlyphsAsync(filePathName, deletedGlyphs);
}
