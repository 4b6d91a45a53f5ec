/*
 * Brings open page viewers, card canvases and mind-map nodes up to date after a command changed a
 * document. The public functions find the viewers of a scope through the DocumentController and
 * pass each one to refreshViewer, which picks the calls for the wanted depth of refresh.
 */
#include "pages/command/command_viewer_refresh.h"

#include "controllers/document_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/card_canvas_repaint.h"
#include "base/registered_controller.h"

#include <QSet>

namespace {

void refreshViewer(PdfViewerController& viewer, ViewerRefresh how) {
  if (!viewer.isReady()) return;
  switch (how) {
    case ViewerRefresh::pdfDrawRefresh:
      viewer.pdfDrawRefresh();
      return;
    case ViewerRefresh::invalidate:
      viewer.invalidate();
      return;
    case ViewerRefresh::releaseImagesThenInvalidate:
      viewer.releaseAllDrawObjectImage();
      // Readiness is asked a second time, so invalidate is not called on a viewer that stopped
      // being ready during the release.
      if (viewer.isReady()) viewer.invalidate();
      return;
    case ViewerRefresh::releaseImagesThenRelayout:
      viewer.releaseAllDrawObjectImage();
      viewer.relayout();
      return;
  }
}

}  // namespace

void refreshViewersOf(const QString& filePathName, ViewerRefresh how) {
  const auto documents = registeredController<DocumentController>();
  if (!documents) return;
  for (const auto& viewer : documents->getPdfViewerControllers(filePathName)) {
    if (viewer) refreshViewer(*viewer, how);
  }
}

void repaintScope(const QString& filePathName, ViewerRefresh how) {
  refreshViewersOf(filePathName, how);
  refreshMindMapCardCanvasIfNeeded(filePathName);
}

void repaintScopesWithCanvases(const std::vector<QString>& filePathNames) {
  QSet<QString> seen;
  const auto canvases = registeredController<InfiniteCanvasController>();
  for (const QString& name : filePathNames) {
    // For the names a, b, a the viewers and canvases of a are refreshed once.
    if (seen.contains(name)) continue;
    seen.insert(name);
    refreshViewersOf(name);
    if (canvases) canvases->refreshDocument(name);
  }
  refreshMindMapCardCanvasesIfNeeded(filePathNames);
}
