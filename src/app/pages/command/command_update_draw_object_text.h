#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// The styled characters and box size of a text box.
class CommandUpdateDrawObjectText : public CommandBase, public IUndoable {
 public:
  CommandUpdateDrawObjectText(QString filePathName, QString id, StyledCharacterList chars, double width, double height)
      : filePathName(std::move(filePathName)),
        id(std::move(id)),
        chars(std::move(chars)),
        width(width),
        height(height) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  QString id;
  StyledCharacterList chars;
  double width;
  double height;
  // The stored text and size before the last run.
  StyledCharacterList oldChars;
  double oldWidth = 0;
  double oldHeight = 0;

 private:
  QCoro::Task<bool> _writeAsync(StyledCharacterList text, double boxWidth, double boxHeight) const;
};
