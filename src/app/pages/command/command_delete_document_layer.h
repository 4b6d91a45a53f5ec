#pragma once

#include "database/models/document_layer.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// Deletes a layer record (its content goes first, by the command before
// it in the group); undo puts the layer back at its place, current again
// when it was.
class CommandDeleteDocumentLayer : public CommandBase, public IUndoable {
 public:
  CommandDeleteDocumentLayer(QString filePathName, DocumentLayer layer)
      : filePathName(std::move(filePathName)), layer(std::move(layer)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  DocumentLayer layer;
  bool wasCurrent = false;
};
