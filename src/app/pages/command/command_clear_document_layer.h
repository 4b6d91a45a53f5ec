#pragma once

#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// Removes every stroke, tape and object of one layer; undo puts them back.
// A run that fails part way puts back what it had removed.
class CommandClearDocumentLayer : public CommandBase, public IUndoable {
 public:
  CommandClearDocumentLayer(QString filePathName, QString layerId)
      : filePathName(std::move(filePathName)), layerId(std::move(layerId)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  QString layerId;
  // What the last run removed.
  DrawPathList removedStrokes;
  std::vector<Tape> removedTapes;
  std::vector<TextOrPictureInfo> removedObjects;
};
