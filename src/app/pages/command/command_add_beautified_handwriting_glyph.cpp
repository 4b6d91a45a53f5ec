/*
 * Adds a batch of glyphs and removes it again by id, using the first glyph's filePathName as the
 * scope.
 */
#include "pages/command/command_add_beautified_handwriting_glyph.h"

#include "pages/command/canvas_content_steps.h"
#include "pages/command/glyph_copies.h"

QCoro::Task<bool> CommandAddBeautifiedHandwritingGlyph::excuteAsync() {
  if (glyphs.empty()) co_return false;
  co_return co_await canvas_content_steps::addGlyphsAsync(glyphs.front().filePathName, glyphs);
}

QCoro::Task<bool> CommandAddBeautifiedHandwritingGlyph::undoAsync() {
  if (glyphs.empty()) co_return false;
  // One removed glyph is enough for true, even if others were already gone.
  co_return !(co_await canvas_content_steps::deleteGlyphsAsync(glyphs.front().filePathName, glyphIdsOf(glyphs)))
      .empty();
}
