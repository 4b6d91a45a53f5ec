#pragma once

#include "database/models/study_document_outline.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <vector>

// Deletes an outline entry with its descendants; undo restores the subtree
// as it was at the last run.
class CommandDeleteStudyDocumentOutline : public CommandBase, public IUndoable {
 public:
  explicit CommandDeleteStudyDocumentOutline(StudyDocumentOutline outline) : outline(std::move(outline)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  StudyDocumentOutline outline;
  std::vector<StudyDocumentOutline> subtree;
};
