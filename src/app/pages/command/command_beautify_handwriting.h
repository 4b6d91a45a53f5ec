#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// Replaces written strokes, and older glyphs, by new typeset glyphs in one
// step. Each direction either completes or puts back what it removed.
class CommandBeautifyHandwriting : public CommandBase, public IUndoable {
 public:
  CommandBeautifyHandwriting(QString filePathName, std::vector<BeautifiedHandwritingGlyph> targetGlyphs,
                             DrawPathList sourcePaths, std::vector<BeautifiedHandwritingGlyph> sourceGlyphs = {})
      : filePathName(std::move(filePathName)),
        sourcePaths(std::move(sourcePaths)),
        sourceGlyphs(std::move(sourceGlyphs)),
        targetGlyphs(std::move(targetGlyphs)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  DrawPathList sourcePaths;
  std::vector<BeautifiedHandwritingGlyph> sourceGlyphs;
  std::vector<BeautifiedHandwritingGlyph> targetGlyphs;
  DrawPathList removedSourcePaths;
  std::vector<BeautifiedHandwritingGlyph> removedSourceGlyphs;

 private:
  QCoro::Task<void> _putBackSourcesAsync() const;
};
