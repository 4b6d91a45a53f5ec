/*
 * Coroutines that bring a place in a document into view. The fuller jumps first make the document
 * column visible, because a viewer may become ready only after that, and then wait for the viewer
 * or pass the content to the card controller. openPageAsync does neither wait and acts only on a
 * viewer that is ready now.
 */
#include "pages/study/study_detail_locate_helper.h"

#include "controllers/document_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"

#include <QCoroTimer>

#include <chrono>

QCoro::Task<void> StudyDetailLocateHelper::ensureDocumentViewVisibleAsync(
    std::shared_ptr<StudyDetailVisualController> visual) {
  // The call below is a toggle, so without this check a visible column would be hidden.
  if (!visual || visual->isVisible(ViewType::document)) co_return;
  visual->toggleView(ViewType::document);
  // One turn of the event loop: the column is laid out and painted before
  // the caller looks for its viewer.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<std::shared_ptr<PdfViewerController>> StudyDetailLocateHelper::waitForActivePdfViewerControllerAsync(
    std::shared_ptr<DocumentController> documents) {
  // Sleeps only between attempts: 11 attempts have 10 pauses of 500 ms, so it gives up after about
  // 5 seconds. The caller must pass a non-null controller.
  for (int attempt = 0; attempt < viewerAttempts; ++attempt) {
    if (attempt > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(viewerAttemptIntervalMs));
    // Asked again on each attempt, since the active viewer may appear or change during the wait.
    std::shared_ptr<PdfViewerController> viewer = documents->getActivatePdfViewerController();
    if (viewer && viewer->isReady()) co_return viewer;
  }
  co_return std::shared_ptr<PdfViewerController>{};
}

QCoro::Task<void> StudyDetailLocateHelper::openPageAsync(std::shared_ptr<DocumentController> documents,
                                                        int pageNumber) {
  if (!documents) co_return;
  const auto viewer = documents->getActivatePdfViewerController();
  if (!viewer || !viewer->isReady()) co_return;
  // The jump is passed as a callback so that the controller can record the navigation around it;
  // the captured pointer keeps the viewer alive meanwhile.
  co_await documents->recordViewNavigationAsync([viewer, pageNumber]() -> QCoro::Task<void> {
    co_await viewer->goToPage(pageNumber);
  });
}

QCoro::Task<void> StudyDetailLocateHelper::focusFirstContentAsync(std::shared_ptr<StudyDetailVisualController> visual,
                                                                 std::shared_ptr<PdfCardController> cards,
                                                                 std::shared_ptr<DocCardWithDetail> card) {
  // Checked before the column is shown, so a card without contents leaves the layout untouched.
  if (!cards || !card || card->contents.empty()) co_return;
  co_await ensureDocumentViewVisibleAsync(std::move(visual));
  co_await cards->focusOnCardContentAsync(card, card->contents.front());
}

QCoro::Task<void> StudyDetailLocateHelper::goToPdfPageAsync(std::shared_ptr<StudyDetailVisualController> visual,
                                                           std::shared_ptr<DocumentController> documents,
                                                           int pageNumber) {
  if (!documents) co_return;
  co_await ensureDocumentViewVisibleAsync(std::move(visual));
  const auto viewer = co_await waitForActivePdfViewerControllerAsync(documents);
  if (viewer) co_await viewer->goToPage(pageNumber, PdfPageAnchor::top);
}
