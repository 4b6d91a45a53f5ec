#pragma once

#include "database/models/mind_map_free_text.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <memory>

// Removes a free text; undo adds the same object back.
class CommandDeleteMindMapFreeText : public CommandBase, public IUndoable {
 public:
  CommandDeleteMindMapFreeText(std::shared_ptr<MindMapFreeText> freeText) : freeText(std::move(freeText)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindMapFreeText> freeText;
};
