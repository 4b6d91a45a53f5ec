/*
 * Replaces handwritten strokes and glyphs with beautified glyphs. What was really removed is kept
 * in two lists, from which both undo and a failed run put the sources back.
 */
#include "pages/command/command_beautify_handwriting.h"

#include "pages/command/canvas_content_steps.h"
#include "pages/command/glyph_copies.h"

namespace steps = canvas_content_steps;

QCoro::Task<bool> CommandBeautifyHandwriting::excuteAsync() {
  if ((sourcePaths.empty() && sourceGlyphs.empty()) || targetGlyphs.empty()) co_return false;
  // Emptied first, so that a rollback can't put back what an earlier run removed.
  removedSourcePaths.clear();
  removedSourceGlyphs.clear();
  if (!sourcePaths.empty()) {
    removedSourcePaths = co_await steps::deleteStrokesAsync(filePathName, steps::strokeIdsOf(sourcePaths));
    // A smaller count means a source was already gone: if 4 of 5 strokes were deleted, those 4 go
    // back and the command fails.
    if (removedSourcePaths.size() != sourcePaths.size()) {
      co_await _putBackSourcesAsync();
      co_return false;
    }
  }
  if (!sourceGlyphs.empty()) {
    removedSourceGlyphs = co_await steps::deleteGlyphsAsync(filePathName, glyphIdsOf(sourceGlyphs));
    if (removedSourceGlyphs.size() != sourceGlyphs.size()) {
      co_await _putBackSourcesAsync();
      co_return false;
    }
  }
  if (co_await steps::addGlyphsAsync(filePathName, targetGlyphs)) co_return true;
  co_await _putBackSourcesAsync();
  co_return false;
}

QCoro::Task<bool> CommandBeautifyHandwriting::undoAsync() {
  const auto removedTargets = co_await steps::deleteGlyphsAsync(filePathName, glyphIdsOf(targetGlyphs));
  if (removedTargets.size() == targetGlyphs.size()) {
    // With nothing to put back, this part counts as done and the store isn't called.
    bool strokesBack = removedSourcePaths.empty();
    if (!strokesBack) strokesBack = co_await steps::addStrokesAsync(filePathName, removedSourcePaths);
    if (strokesBack) {
      bool glyphsBack = removedSourceGlyphs.empty();
      if (!glyphsBack) glyphsBack = co_await steps::addGlyphsAsync(filePathName, removedSourceGlyphs);
      if (glyphsBack) co_return true;
      // The strokes are back but the glyphs are not, so the strokes are taken out again before the
      // targets return.
      if (!removedSourcePaths.empty())
        co_await steps::deleteStrokesAsync(filePathName, steps::strokeIdsOf(removedSourcePaths));
    }
  }
  // Every failure ends here, including a partial deletion, and only the targets really removed are
  // added again.
  if (!removedTargets.empty()) co_await steps::addGlyphsAsync(filePathName, removedTargets);
  co_return false;
}

QCoro::Task<void> CommandBeautifyHandwriting::_putBackSourcesAsync() const {
  if (!removedSourceGlyphs.empty()) co_await steps::addGlyphsAsync(filePathName, removedSourceGlyphs);
  if (!removedSourcePaths.empty()) co_await steps::addStrokesAsync(filePathName, removedSourcePaths);
}
