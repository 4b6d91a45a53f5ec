/*
 * Keeps the added glyphs by value, so that redo can add the same ones.
 */
#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// New glyphs of one scope, all or nothing.
class CommandAddBeautifiedHandwritingGlyph : public CommandBase, public IUndoable {
 public:
  // All glyphs must share one filePathName, since only the first one's is used.
  explicit CommandAddBeautifiedHandwritingGlyph(std::vector<BeautifiedHandwritingGlyph> glyphs)
      : glyphs(std::move(glyphs)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::vector<BeautifiedHandwritingGlyph> glyphs;
};
