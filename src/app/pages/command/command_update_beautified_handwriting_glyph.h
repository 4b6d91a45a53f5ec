#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// Stores new values of existing glyphs. The store writes glyph by glyph; a
// write that stops part-way is answered by writing the old values back.
class CommandUpdateBeautifiedHandwritingGlyph : public CommandBase, public IUndoable {
 public:
  CommandUpdateBeautifiedHandwritingGlyph(std::vector<BeautifiedHandwritingGlyph> newGlyphs,
                                          std::vector<BeautifiedHandwritingGlyph> oldGlyphs = {})
      : newGlyphs(std::move(newGlyphs)), oldGlyphs(std::move(oldGlyphs)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::vector<BeautifiedHandwritingGlyph> newGlyphs;
  // The stored glyphs before the last run.
  std::vector<BeautifiedHandwritingGlyph> oldGlyphs;

 private:
  // Writes `glyphs`; when that stops part-way, writes `restore` back.
  QCoro::Task<bool> _writeAsync(const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                const std::vector<BeautifiedHandwritingGlyph>& restore) const;
};
