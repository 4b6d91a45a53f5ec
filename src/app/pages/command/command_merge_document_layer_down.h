#pragma once

#include "pages/command/command_base.h"

// Moves a layer's content onto the layer below it and deletes the layer.
// Cannot be undone: the history ends here.
class CommandMergeDocumentLayerDown : public CommandBase {
 public:
  CommandMergeDocumentLayerDown(QString filePathName, QString layerId)
      : filePathName(std::move(filePathName)), layerId(std::move(layerId)) {}

  QCoro::Task<bool> excuteAsync() override;

  QString filePathName;
  QString layerId;
};
