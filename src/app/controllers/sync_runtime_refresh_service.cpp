/*
 * Makes an open study set show the rows a pull has written to the database. Calls for one set form
 * a queue: each waits for the one before it, reloads the documents, then the other live
 * controllers, then repaints and cleans up page files. The document controller found at the start
 * is passed along and later compared with the current one, because the user can close or switch
 * the set while a step is suspended. Controllers are looked up again at their turn, so one that
 * has gone by then is skipped.
 */
#include "controllers/sync_runtime_refresh_service.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/review_controller.h"
#include "controllers/study_document_bookmark_controller.h"
#include "controllers/study_document_outline_controller.h"
#include "controllers/tape_controller.h"
#include "controllers/text_search_controller.h"
#include "database/db_helper.h"
#include "database/models/ex_page.h"
#include "pages/command/command_edit_page.h"
#include "pages/command/command_manager.h"
#include "services/downloaded_page_resource_cleanup_service.h"
#include "toolkit/di/container.h"

namespace {

// The controller when it is registered and already made; never makes one.
template <typename T>
std::shared_ptr<T> findInitialized() {
  auto& container = tk::Container::instance();
  // A controller that is only prepared counts as absent, because find would be the call that
  // creates it.
  if (!container.isRegistered<T>() || container.isPrepared<T>()) return nullptr;
  return container.find<T>();
}

// The pointer held by the if keeps the controller alive until its reload ends, even when the
// container drops it meanwhile.
template <typename T>
QCoro::Task<void> reloadIfAlive() {
  if (const auto controller = findInitialized<T>()) co_await controller->reloadAsync();
}

// The other controller holds the active PDF document of this set.
template <typename T>
bool holdsActivePdf(const T& controller, const StudyDocument& document) {
  // All three must match, so a refresh never switches the other controller to a new document: with
  // a.pdf active while it still holds b.pdf, it is left alone.
  return document.type == DocumentType::pdf && controller.currentStudySetId.value() == document.studysetId &&
         controller.currentFilePathName.value() == document.filePathName;
}

}  // namespace

// One instance serves all callers, which is what lets their refreshes of a set share a queue.
SyncRuntimeRefreshService& SyncRuntimeRefreshService::instance() {
  static SyncRuntimeRefreshService service;
  return service;
}

QCoro::Task<void> SyncRuntimeRefreshService::refreshCurrentStudyRuntimeAsync(QString studySetId) {
  // The previous task is copied out, since the insert below replaces its entry in the hash.
  std::optional<tk::SharedTask<void>> before;
  if (const auto previous = _pendingRefreshes.constFind(studySetId); previous != _pendingRefreshes.constEnd()) {
    before = previous->task;
  }
  // The ticket tells this call's entry from a later one. If A takes 1 and B takes 2 for the same
  // set, B's entry replaces A's; A ends, finds 2 and leaves it, and B removes it.
  const quint64 ticket = ++_lastTicket;
  // The lambda captures nothing and gets its values as parameters, which are copied into the
  // coroutine frame. Captures would die with the temporary lambda while the coroutine is still
  // suspended.
  const tk::SharedTask<void> refresh([](SyncRuntimeRefreshService* self, QString id,
                                        std::optional<tk::SharedTask<void>> tail) -> QCoro::Task<void> {
    // The outcome is dropped on purpose: a failed predecessor delays this refresh but does not
    // fail it.
    if (tail) co_await tk::awaitOutcome(*tail);
    co_await self->_refreshCurrentStudyRuntimeAsync(id);
  }(this, studySetId, before));
  _pendingRefreshes.insert(studySetId, {ticket, refresh});
  // The error is taken as a value so that the queue entry is removed before it is thrown on to the
  // caller.
  auto outcome = co_await tk::awaitOutcome(refresh);
  // A missing entry yields ticket 0, which matches no call because tickets start at 1.
  if (_pendingRefreshes.value(studySetId).ticket == ticket) _pendingRefreshes.remove(studySetId);
  if (!outcome) std::rethrow_exception(outcome.error());
}

// Comparing the instance as well as the id catches a set that was closed and opened again: the id
// is the same, but the new controller is not the one this refresh reloaded.
bool SyncRuntimeRefreshService::_isRefreshActive(const QString& studySetId,
                                                 const std::shared_ptr<DocumentController>& started) {
  const auto now = findInitialized<DocumentController>();
  return now && now == started && now->currentStudySet().id == studySetId;
}

QCoro::Task<void> SyncRuntimeRefreshService::_refreshCurrentStudyRuntimeAsync(QString studySetId) {
  const auto documents = findInitialized<DocumentController>();
  if (documents && documents->currentStudySet().id == studySetId) {
    // This comes before the keys are collected, so they name the documents as they stand after the
    // pull. An error in this or the next reload leaves the stale mark in place and skips the
    // cleanup.
    co_await _reloadDocumentsAsync(studySetId, documents);
    // Tabs first, then viewports; a document shown in both repaints once.
    QStringList keys;
    const auto collect = [&keys](const QString& key) {
      if (!keys.contains(key)) keys << key;
    };
    for (const auto& document : documents->openedDocuments()) collect(document.filePathName);
    for (const auto& shown : documents->displayedDocuments()) {
      if (shown) collect(shown->filePathName);
    }
    co_await _reloadControllersAsync(studySetId, documents);
    // The controllers hold the pulled rows now, whether or not the user
    // stayed, so the mark goes either way; only a set still open has its
    // history cleared.
    const bool stale = _historyStaleStudySets.remove(studySetId);
    if (_isRefreshActive(studySetId, documents)) {
      for (const QString& key : keys) {
        documents->invalidateDocument(key);
        documents->refreshDocument(key);
      }
      const auto commands = findInitialized<CommandManager>();
      if (stale && commands) co_await commands->clearHistoryAsync();
    }
  }
  // This runs for a set that is not open too. It comes after the history step, so the protected
  // paths are asked for once any clearing is done.
  co_await DownloadedPageResourceCleanupService::cleanupAsync(studySetId,
                                                              CommandEditPage::protectedResourcePaths(studySetId));
}

QCoro::Task<void> SyncRuntimeRefreshService::_reloadDocumentsAsync(QString studySetId,
                                                                   std::shared_ptr<DocumentController> documents) {
  // The inserted pages are put in place before the documents are
  // published, so no viewer lays out a document without its pages.
  std::vector<ExPage> pages;
  auto database = co_await DBHelper::instance().database();
  for (const auto& row : co_await database->query(QStringLiteral("SELECT * FROM ExPages WHERE studySetId = ?"),
                                                  {studySetId.toStdString()})) {
    pages.push_back(ExPage::fromMap(row));
  }
  std::optional<PdfLayoutController::Installer> installer;
  // The snapshot is prepared in an awaited step but installed by a plain call, so no suspension
  // falls inside the installation. The installer is missing without a layout controller and may
  // also be empty, hence the double check.
  if (const auto layout = findInitialized<PdfLayoutController>()) installer = co_await layout->preparePageSnapshotAsync(pages);
  if (installer && *installer) (*installer)();
  co_await documents->reloadFromPersistenceAsync();
}

// The reloads run strictly one after another, and an error in one ends the sequence for those
// behind it.
QCoro::Task<void> SyncRuntimeRefreshService::_reloadControllersAsync(QString studySetId,
                                                                     std::shared_ptr<DocumentController> started) {
  if (const auto draw = findInitialized<DrawController>()) co_await draw->reloadAsync();
  co_await reloadIfAlive<DrawObjectController>();
  co_await reloadIfAlive<BeautifiedHandwritingController>();
  co_await reloadIfAlive<TapeController>();
  co_await reloadIfAlive<DocumentLayerController>();
  co_await reloadIfAlive<HyperLinkController>();
  co_await reloadIfAlive<PdfCardController>();
  // Bookmarks and the outline belong to a single document, so they are loaded again for the active
  // one instead of being reloaded as a whole.
  if (findInitialized<StudyDocumentBookmarkController>()) co_await _refreshBookmarkControllerAsync(started);
  if (findInitialized<StudyDocumentOutlineController>()) co_await _refreshOutlineControllerAsync(started);
  co_await reloadIfAlive<MindMapController>();
  co_await reloadIfAlive<InfiniteCanvasController>();
  if (const auto review = findInitialized<ReviewController>()) {
    co_await review->refreshStudySetMembershipStatusIfLoadedAsync(studySetId);
    co_await review->refreshReviewGroupItemsIfLoadedAsync();
    co_await review->reloadLoadedReviewCardsIfNeededAsync();
    review->notifyReviewRuntimeChanged();
  }
  // The search is refreshed last, over reloaded controllers, and only if the set is still open
  // after all the waits above.
  if (const auto search = findInitialized<TextSearchController>(); search && _isRefreshActive(studySetId, started)) {
    co_await search->refreshSearchAsync();
  }
}

QCoro::Task<void> SyncRuntimeRefreshService::_refreshBookmarkControllerAsync(std::shared_ptr<DocumentController> documents) {
  const auto bookmarks = findInitialized<StudyDocumentBookmarkController>();
  const auto active = documents->activatedDocument();
  if (bookmarks && active && holdsActivePdf(*bookmarks, *active)) co_await bookmarks->loadForDocumentAsync(*active);
}

QCoro::Task<void> SyncRuntimeRefreshService::_refreshOutlineControllerAsync(std::shared_ptr<DocumentController> documents) {
  const auto outline = findInitialized<StudyDocumentOutlineController>();
  const auto active = documents->activatedDocument();
  if (outline && active && holdsActivePdf(*outline, *active)) co_await outline->loadForDocumentAsync(*active);
}
