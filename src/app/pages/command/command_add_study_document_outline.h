#pragma once

#include "database/models/study_document_outline.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// Adds a user outline entry; undo deletes it with whatever came below it.
class CommandAddStudyDocumentOutline : public CommandBase, public IUndoable {
 public:
  explicit CommandAddStudyDocumentOutline(StudyDocumentOutline outline) : outline(std::move(outline)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  StudyDocumentOutline outline;
};
