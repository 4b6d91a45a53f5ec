/*
 * Declares the bookmark controller that pairs a repository with one in-memory list, plus the load
 * counter and life guard its coroutines check after they resume.
 */
#pragma once

#include "controllers/study_document_bookmark_controller.h"
#include "database/repos/study_document_bookmark_repos.h"
#include "toolkit/async/life_guard.h"

// Holds the bookmarks of one PDF document at a time, always in bookmark
// order (page, creation time, id).
class StudyDocumentBookmarkControllerImpl final : public StudyDocumentBookmarkController {
 public:
  QCoro::Task<void> loadForDocumentAsync(StudyDocument document) override;
  QCoro::Task<bool> insertBookmarkAsync(StudyDocumentBookmark bookmark) override;
  QCoro::Task<bool> deleteAsync(QString bookmarkId) override;
  QCoro::Task<bool> updateDescriptionAsync(QString bookmarkId, QString description) override;
  std::vector<StudyDocumentBookmark> visibleBookmarks(const QString& query) const override;
  const std::vector<StudyDocumentBookmark>& bookmarks() const override { return _bookmarks; }

 private:
  QCoro::Task<void> _loadAsync(QString studySetId, QString filePathName);
  bool _isLatestLoad(int generation, const QString& studySetId, const QString& filePathName) const;
  bool _holds(const QString& studySetId, const QString& filePathName) const;
  // Null when the id is not in the list; otherwise valid only until the list is replaced.
  const StudyDocumentBookmark* _held(const QString& id) const;
  void _setHeld(std::vector<StudyDocumentBookmark> bookmarks);

  StudyDocumentBookmarkRepos _repos;
  std::vector<StudyDocumentBookmark> _bookmarks;
  // Raised by each loadForDocumentAsync call; a load whose number no longer matches leaves the
  // list alone.
  int _loadGeneration = 0;
  // Its witnesses tell a resumed coroutine whether members may still be touched.
  tk::LifeGuard _life;
};
