/*
 * Works from the bookmark copy taken at construction: the delete uses only its id, while undo
 * passes the whole record to the insert, so neither direction depends on what the other one
 * returned.
 */
#pragma once

#include "database/models/study_document_bookmark.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"
#include "pages/command/study_document_bookmark_edits.h"

// Deletes a page bookmark; undo inserts the same record again.
class CommandDeleteStudyDocumentBookmark : public CommandBase, public IUndoable {
 public:
  explicit CommandDeleteStudyDocumentBookmark(StudyDocumentBookmark bookmark) : bookmark(std::move(bookmark)) {}

  QCoro::Task<bool> excuteAsync() override { return deleteStudyDocumentBookmarkAsync(bookmark.id); }
  QCoro::Task<bool> undoAsync() override { return insertStudyDocumentBookmarkAsync(bookmark); }

  StudyDocumentBookmark bookmark;
};
