#pragma once

#include <QCoroTask>

#include <memory>

class DocumentController;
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
};
