/*
 * Replaces stored handwriting glyphs with the command's new values and can put the previous ones
 * back. A run reads the stored counterpart of each new glyph into oldGlyphs, then hands both lists
 * to one shared write; undo calls the same write with the lists swapped.
 */
#include "pages/command/command_update_beautified_handwriting_glyph.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "pages/command/glyph_copies.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateBeautifiedHandwritingGlyph::excuteAsync() {
  if (newGlyphs.empty()) co_return false;
  const auto store = registeredController<BeautifiedHandwritingController>();
  if (!store) co_return false;
  // Captured anew at each run, so a redo records what is stored at that moment. One glyph without
  // a stored counterpart ends the run before anything is written.
  oldGlyphs.clear();
  for (const auto& glyph : newGlyphs) {
    const auto stored = store->getGlyph(glyph.filePathName, glyph.id);
    if (!stored) co_return false;
    oldGlyphs.push_back(stored->copyWith());
  }
  co_return co_await _writeAsync(newGlyphs, oldGlyphs);
}

QCoro::Task<bool> CommandUpdateBeautifiedHandwritingGlyph::undoAsync() {
  if (oldGlyphs.empty()) co_return false;
  co_return co_await _writeAsync(oldGlyphs, newGlyphs);
}

QCoro::Task<bool> CommandUpdateBeautifiedHandwritingGlyph::_writeAsync(
    const std::vector<BeautifiedHandwritingGlyph>& glyphs,
    const std::vector<BeautifiedHandwritingGlyph>& restore) const {
  const auto store = registeredController<BeautifiedHandwritingController>();
  if (!store) co_return false;
  if (!co_await store->updateGlyphsAsync(glyphCopiesOf(glyphs))) {
    // The glyphs after the one that stopped the write were never changed;
    // writing them back too changes nothing.
    co_await store->updateGlyphsAsync(glyphCopiesOf(restore));
    co_return false;
  }
  if (registeredController<DocumentController>()) {
    std::vector<QString> documents;
    // Both lists add their file names, once per glyph: two glyphs of one document in each list
    // give four equal entries.
    for (const auto& list : {newGlyphs, oldGlyphs}) {
      for (const auto& glyph : list) documents.push_back(glyph.filePathName);
    }
    repaintScopesWithCanvases(documents);
  }
  co_return true;
}
