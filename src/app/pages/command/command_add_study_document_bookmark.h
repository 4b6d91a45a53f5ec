/*
 * Passes both directions to shared bookmark helpers.
 */
#pragma once

#include "database/models/study_document_bookmark.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"
#include "pages/command/study_document_bookmark_edits.h"

// Adds a page bookmark; undo deletes exactly that bookmark.
class CommandAddStudyDocumentBookmark : public CommandBase, public IUndoable {
 public:
  explicit CommandAddStudyDocumentBookmark(StudyDocumentBookmark bookmark) : bookmark(std::move(bookmark)) {}

  // Inserts the whole stored bookmark, so a redo brings it back under the same id, and that id is
  // all the undo needs to find it.
  QCoro::Task<bool> excuteAsync() override { return insertStudyDocumentBookmarkAsync(bookmark); }
  QCoro::Task<bool> undoAsync() override { return deleteStudyDocumentBookmarkAsync(bookmark.id); }

  StudyDocumentBookmark bookmark;
};
