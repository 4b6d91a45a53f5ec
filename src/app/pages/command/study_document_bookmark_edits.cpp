/*
 * Forwards bookmark inserts and deletes to the registered controller and returns its answer; the
 * short circuit means nothing is awaited when no controller is registered.
 */
#include "pages/command/study_document_bookmark_edits.h"

#include "controllers/study_document_bookmark_controller.h"
#include "base/registered_controller.h"

QCoro::Task<bool> insertStudyDocumentBookmarkAsync(StudyDocumentBookmark bookmark) {
  const auto bookmarks = registeredController<StudyDocumentBookmarkController>();
  co_return bookmarks&& co_await bookmarks->insertBookmarkAsync(std::move(bookmark));
}

QCoro::Task<bool> deleteStudyDocumentBookmarkAsync(QString bookmarkId) {
  const auto bookmarks = registeredController<StudyDocumentBookmarkController>();
  co_return bookmarks&& co_await bookmarks->deleteAsync(std::move(bookmarkId));
}
