/*
 * Keeps a sorted in-memory list of one document's bookmarks in step with the stored ones. A load
 * sets the two document keys and replaces the list; insert, delete and description edits write to
 * the repository first and touch the list only after that succeeds. Changes of the list go through
 * _setHeld, which sorts it and raises the revision. A coroutine that uses members after an await
 * takes a witness before it, and a load also compares its generation, so a late result can't
 * replace a newer document's list.
 */
#include "controllers/study_document_bookmark_controller_impl.h"

#include "database/db_helper.h"

#include <QDebug>

#include <algorithm>

namespace {

// The id settles what page and creation time leave equal, so std::sort, which is not stable, still
// gives the same order every time.
bool bookmarkOrder(const StudyDocumentBookmark& a, const StudyDocumentBookmark& b) {
  if (a.pageNumber != b.pageNumber) return a.pageNumber < b.pageNumber;
  if (a.creationTime != b.creationTime) return a.creationTime < b.creationTime;
  return a.id < b.id;
}

}  // namespace

bool StudyDocumentBookmarkControllerImpl::_holds(const QString& studySetId, const QString& filePathName) const {
  return currentStudySetId.value() == studySetId && currentFilePathName.value() == filePathName;
}

// The keys alone can't tell two loads of the same document apart; the generation does, so only the
// newer one may fill the list.
bool StudyDocumentBookmarkControllerImpl::_isLatestLoad(int generation, const QString& studySetId,
                                                        const QString& filePathName) const {
  return generation == _loadGeneration && _holds(studySetId, filePathName);
}

// The revision is raised last, so whoever reacts to it already reads the new, sorted list.
void StudyDocumentBookmarkControllerImpl::_setHeld(std::vector<StudyDocumentBookmark> bookmarks) {
  std::sort(bookmarks.begin(), bookmarks.end(), bookmarkOrder);
  _bookmarks = std::move(bookmarks);
  bookmarkRevision.set(bookmarkRevision.value() + 1);
}

// The pointer goes into _bookmarks and lasts only until the next _setHeld, so callers copy what
// they need before they await.
const StudyDocumentBookmark* StudyDocumentBookmarkControllerImpl::_held(const QString& id) const {
  const auto found = std::find_if(_bookmarks.begin(), _bookmarks.end(),
                                  [&](const StudyDocumentBookmark& bookmark) { return bookmark.id == id; });
  return found == _bookmarks.end() ? nullptr : &*found;
}

QCoro::Task<void> StudyDocumentBookmarkControllerImpl::loadForDocumentAsync(StudyDocument document) {
  // Raised for every document type: a PDF read still running when another type is opened then
  // finds itself outdated and drops its result.
  ++_loadGeneration;
  currentStudySetId.set(document.studysetId);
  currentFilePathName.set(document.filePathName);
  if (document.type != DocumentType::pdf) {
    _setHeld({});
    co_return;
  }
  co_await _loadAsync(document.studysetId, document.filePathName);
}

QCoro::Task<void> StudyDocumentBookmarkControllerImpl::_loadAsync(QString studySetId, QString filePathName) {
  const tk::LifeGuard::Witness alive = _life.witness();
  // Taken before the first await, while it is still the number the caller has just raised.
  const int generation = _loadGeneration;
  isLoading.set(true);
  try {
    std::vector<StudyDocumentBookmark> read = co_await _repos.getListAsync(studySetId, filePathName);
    if (!alive) co_return;
    if (_isLatestLoad(generation, studySetId, filePathName)) _setHeld(std::move(read));
  } catch (const std::exception& error) {
    if (!alive) co_return;
    if (_isLatestLoad(generation, studySetId, filePathName)) {
      qWarning().noquote() << QStringLiteral("加载 PDF 书签失败: ") + QString::fromUtf8(error.what());
      // After a failed read the list is emptied, so the previous document's bookmarks don't stay
      // under the new keys.
      _setHeld({});
    }
  }
  if (_isLatestLoad(generation, studySetId, filePathName)) isLoading.set(false);
}

QCoro::Task<bool> StudyDocumentBookmarkControllerImpl::insertBookmarkAsync(StudyDocumentBookmark bookmark) {
  const tk::LifeGuard::Witness alive = _life.witness();
  const auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.insertAsync(bookmark, *database)) co_return false;
  // From here on true means stored; the held list may be left as it was.
  if (!alive) co_return true;
  // With both keys empty no document is held, so the bookmark's own document becomes the held one.
  const bool firstHeld = currentStudySetId.value().isEmpty() && currentFilePathName.value().isEmpty();
  if (firstHeld) {
    currentStudySetId.set(bookmark.studySetId);
    currentFilePathName.set(bookmark.filePathName);
  }
  if (_holds(bookmark.studySetId, bookmark.filePathName)) {
    std::vector<StudyDocumentBookmark> held = _bookmarks;
    held.push_back(std::move(bookmark));
    _setHeld(std::move(held));
  }
  co_return true;
}

QCoro::Task<bool> StudyDocumentBookmarkControllerImpl::deleteAsync(QString bookmarkId) {
  const tk::LifeGuard::Witness alive = _life.witness();
  const StudyDocumentBookmark* held = _held(bookmarkId);
  if (!held) co_return false;
  // Copied because a load during the awaits below can replace the list that held points into.
  const StudyDocumentBookmark bookmark = *held;
  const auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.deleteAsync(bookmark, *database)) co_return false;
  if (!alive) co_return true;
  // Starts from the list as it is after the awaits, so bookmarks added meanwhile are kept.
  std::vector<StudyDocumentBookmark> remaining = _bookmarks;
  std::erase_if(remaining, [&](const StudyDocumentBookmark& known) { return known.id == bookmarkId; });
  _setHeld(std::move(remaining));
  co_return true;
}

QCoro::Task<bool> StudyDocumentBookmarkControllerImpl::updateDescriptionAsync(QString bookmarkId,
                                                                             QString description) {
  const tk::LifeGuard::Witness alive = _life.witness();
  const StudyDocumentBookmark* held = _held(bookmarkId);
  if (!held) co_return false;
  const StudyDocumentBookmark updated = held->copyWith(description.trimmed(), QDateTime::currentDateTime());
  const auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.updateAsync(updated, *database)) co_return false;
  if (!alive) co_return true;
  std::vector<StudyDocumentBookmark> list = _bookmarks;
  // Replaces in place only; a bookmark that left the list during the awaits is not added back.
  for (auto& bookmark : list) {
    if (bookmark.id == bookmarkId) bookmark = updated;
  }
  _setHeld(std::move(list));
  co_return true;
}

std::vector<StudyDocumentBookmark> StudyDocumentBookmarkControllerImpl::visibleBookmarks(const QString& query) const {
  const QString needle = query.trimmed().toLower();
  std::vector<StudyDocumentBookmark> visible = _bookmarks;
  if (needle.isEmpty()) return visible;
  std::erase_if(visible, [&](const StudyDocumentBookmark& bookmark) {
    // The page is matched as text: the query "2" keeps pages 2, 12 and 20.
    return !QString::number(bookmark.pageNumber).contains(needle) && !bookmark.description.toLower().contains(needle);
  });
  return visible;
}
