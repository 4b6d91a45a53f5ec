/*
 * Inserts an outline entry and deletes it by id. The controller is looked up on each run, and
 * without one both directions answer false.
 */
#include "pages/command/command_add_study_document_outline.h"

#include "controllers/study_document_outline_controller.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandAddStudyDocumentOutline::excuteAsync() {
  const auto outlines = registeredController<StudyDocumentOutlineController>();
  co_return outlines&& co_await outlines->insertUserOutlineAsync(outline);
}

QCoro::Task<bool> CommandAddStudyDocumentOutline::undoAsync() {
  const auto outlines = registeredController<StudyDocumentOutlineController>();
  co_return outlines&& co_await outlines->deleteAsync(outline.id);
}
