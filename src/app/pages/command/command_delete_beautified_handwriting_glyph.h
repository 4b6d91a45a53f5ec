#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QStringList>

#include <vector>

// Deletes whatever glyphs the store holds under the ids when it runs; they
// come back visible, also those a preview had hidden.
class CommandDeleteBeautifiedHandwritingGlyph : public CommandBase, public IUndoable {
 public:
  CommandDeleteBeautifiedHandwritingGlyph(QString filePathName, QStringList glyphIds)
      : filePathName(std::move(filePathName)), glyphIds(std::move(glyphIds)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  QStringList glyphIds;
  std::vector<BeautifiedHandwritingGlyph> deletedGlyphs;
};
