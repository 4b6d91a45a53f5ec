#pragma once

#include <QCoroTask>

#include <memory>

class DocumentController;
struct DocCardWithDetail;
class PdfCardController;
class PdfViewerController;
class StudyDetailVisualController;

// The two waits before a jump to a place in a document.
class StudyDetailLocateHelper {
 public:
  static constexpr int viewerAttempts = 11;
  static constexpr int viewerAttemptIntervalMs = 500;

  // Shows the document column when it is hidden and lets it lay out.
  static QCoro::Task<void> ensureDocumentViewVisibleAsync(std::shared_ptr<StudyDetailVisualController> visual);
  // The ready viewer of the active viewport, asked for up to 11 times
  // 500 ms apart; none when it never became ready.
  static QCoro::Task<std::shared_ptr<PdfViewerController>> waitForActivePdfViewerControllerAsync(
      std::shared_ptr<DocumentController> documents);
  // Shows the page in the active viewer, with the view before it in the
  // view history; nothing without a ready viewer.
  static QCoro::Task<void> openPageAsync(std::shared_ptr<DocumentController> documents, int pageNumber);
  // Shows the document column, waits for the active viewer and brings the
  // page's top into view; nothing when the viewer never became ready.
  static QCoro::Task<void> goToPdfPageAsync(std::shared_ptr<StudyDetailVisualController> visual,
                                           std::shared_ptr<DocumentController> documents, int pageNumber);
  // Shows the document column, then the card's first content in it;
  // nothing for a card without contents.
  static QCoro::Task<void> focusFirstContentAsync(std::shared_ptr<StudyDetailVisualController> visual,
                                                 std::shared_ptr<PdfCardController> cards,
                                                 std::shared_ptr<DocCardWithDetail> card);
};
