/*
 * Runs and reverses an outline delete through the registered controller; a run must come first,
 * since undo restores what it captured.
 */
#include "pages/command/command_delete_study_document_outline.h"

#include "controllers/study_document_outline_controller.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandDeleteStudyDocumentOutline::excuteAsync() {
  const auto outlines = registeredController<StudyDocumentOutlineController>();
  if (!outlines) co_return false;
  // Taken before the delete, while there are entries to copy; an empty snapshot returns false
  // without deleting.
  subtree = outlines->subtreeSnapshot(outline.id);
  co_return !subtree.empty() && co_await outlines->deleteAsync(outline.id);
}

QCoro::Task<bool> CommandDeleteStudyDocumentOutline::undoAsync() {
  const auto outlines = registeredController<StudyDocumentOutlineController>();
  co_return outlines && !subtree.empty() && co_await outlines->restoreOutlinesAsync(subtree);
}
