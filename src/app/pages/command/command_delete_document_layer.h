#pragma once

#include "database/models/document_layer.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// Deletes a drawing layer of a canvas scope (its content goes first, by the
// commands before it in the group). Undo puts the layer back at its place
// and makes it current again when it was current.
class CommandDeleteDocumentLayer : public CommandBase, public IUndoable {
 public:
  CommandDeleteDocumentLayer(QString filePathName, DocumentLayer layer)
      : filePathName(std::move(filePathName)), layer(std::move(layer)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  DocumentLayer layer;
  // Whether the layer was the scope's current one at the last run.
  bool _wasActive = false;
};
