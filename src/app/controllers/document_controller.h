#pragma once

#include "database/models/document_page_margin.h"
#include "database/models/study_document.h"
#include "database/models/study_document_visual_info.h"
#include "database/models/study_set.h"
#include "controllers/document_viewport_callbacks.h"

#include "toolkit/rx/rx.h"
#include "toolkit/rx/signal.h"

#include <QCoroTask>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PdfViewerController;

// The documents of the open study workspace and the page viewers that show
// them. Registered only while a workspace is open: callers test the
// registration first and do nothing without one.
class DocumentController {
 public:
  virtual ~DocumentController() = default;

  virtual const StudySet& currentStudySet() const = 0;
  // The open set's cover changed outside the workspace (an import made its
  // first page the cover): the workspace's set takes the new path.
  virtual void setCurrentStudySetCoverPath(std::optional<QString> coverPath) = 0;
  // Every document of the open study set.
  virtual const std::vector<StudyDocument>& documents() const = 0;
  // The documents open in the workspace tabs, in tab order.
  virtual const std::vector<StudyDocument>& openedDocuments() const = 0;
  // One entry per viewport (index = viewport id); an entry may be empty.
  virtual std::vector<std::optional<StudyDocument>> displayedDocuments() const = 0;
  virtual int activeViewportIndex() const = 0;
  // The document shown in the active viewport.
  virtual std::optional<StudyDocument> activatedDocument() const = 0;
  // One share of the pane per viewport; they add up to 1.
  virtual const std::vector<double>& pdfViewPortWidths() const = 0;
  virtual bool tabListVisable() const = 0;
  // Raised on every change of the documents, the tabs, the documents per
  // viewport and the active viewport: views that read them rebuild on it.
  tk::Rx<qint64> stateRevision{0};
  // A viewport closed; those after it now have one index less.
  tk::Signal<int> viewPortClosed;

  // Saves the visible view matrices, then opens a document of the study set
  // as a tab (appended, or first with insertAtFirst) and shows it in the
  // given viewport or else the active one, which becomes active. A document
  // the study set does not hold is not shown.
  virtual QCoro::Task<void> openDocumentAsync(StudyDocument document, bool insertAtFirst = false,
                                              std::optional<int> viewPortIndex = std::nullopt) = 0;
  // The tab strip's tap: an open tab is shown in the active viewport.
  virtual QCoro::Task<void> activateDocumentFromTabAsync(StudyDocument document) = 0;
  // The last tab stays. Viewports that showed it show the first tab.
  virtual QCoro::Task<void> closeDocumentAsync(StudyDocument document) = 0;
  // The last viewport stays; the others share its width.
  virtual QCoro::Task<void> closeViewPortAsync(int viewPortIndex) = 0;
  // A tap on a viewport makes it the active one.
  virtual void setActivatedViewPortIndex(int viewPortIndex) = 0;
  // Moves the divider after the viewport by a share of the pane; a viewport
  // it would leave under 0.05 closes instead.
  virtual QCoro::Task<void> updateRadioAsync(int dividerIndex, double delta) = 0;
  virtual QCoro::Task<void> setTabListVisableAsync(bool visible) = 0;
  // Re-lays out and re-renders every ready viewer of the document and
  // repaints the canvas viewports registered for it.
  virtual void invalidateDocument(const QString& filePathName) = 0;
  // Repaints the page layers of every ready viewer of the document and the
  // canvas viewports registered for it; never fails.
  virtual void refreshDocument(const QString& filePathName) = 0;
  // The viewers that show the document or canvas scope, at most one per
  // viewport; empty when none does.
  // Canvas viewports join the refresh, invalidate and zoom actions here.
  void registerDocumentViewportCallbacks(const QString& filePathName, int viewportIndex,
                                         DocumentViewportCallbacks callbacks) {
    viewportCallbacks.add(filePathName, viewportIndex, std::move(callbacks));
  }
  void unregisterDocumentViewportCallbacks(const QString& filePathName, int viewportIndex, const void* owner) {
    viewportCallbacks.remove(filePathName, viewportIndex, owner);
  }
  DocumentViewportCallbackRegistry viewportCallbacks;
  virtual std::vector<std::shared_ptr<PdfViewerController>> getPdfViewerControllers(const QString& filePathName) = 0;
  // Created unattached on first use and kept.
  virtual std::shared_ptr<PdfViewerController> getOrCreatePdfViewerController(const QString& filePathName,
                                                                              int viewportIndex) = 0;
  // The viewer of the active viewport's document, if any.
  virtual std::shared_ptr<PdfViewerController> getActivatePdfViewerController() = 0;
  // Once the view state is loaded, queues the storing of the matrix as the
  // document's view transform behind earlier saves; before that, nothing.
  virtual QCoro::Task<void> saveMatrixSnapshotAsync(QString filePathName, QTransform matrix) = 0;
  // Runs the navigation and, when the active view changed, records the view
  // before it in the view history.
  virtual QCoro::Task<void> recordViewNavigationAsync(std::function<QCoro::Task<void>()> navigation) = 0;
  // The saved view of the document; nothing when none was saved or the
  // stored text is unreadable.
  virtual std::optional<QTransform> getMatrix(const QString& filePathName) const = 0;
  // Queues the saving of the visible views and then of the pane's row; used
  // when the workspace closes.
  virtual QCoro::Task<void> saveCurrentViewStateAsync() = 0;
  virtual QCoro::Task<void> navigateViewBackAsync() = 0;
  virtual QCoro::Task<void> navigateViewForwardAsync() = 0;
  // Nothing without an active document or with its zoom locked.
  virtual QCoro::Task<void> zoomInActiveDocumentAsync() = 0;
  virtual QCoro::Task<void> zoomOutActiveDocumentAsync() = 0;
  // Moves the active view by 0.8 of the viewport height; the content moves
  // up when up is true.
  virtual QCoro::Task<void> pullActiveDocumentAsync(bool up) = 0;
  // The zoom of the document in the viewport, about the view centre.
  virtual QCoro::Task<void> setActiveDocumentZoomAsync(int viewPortIndex, double zoom) = 0;
  // The drawing layer last made active in the document.
  virtual std::optional<QString> getActiveLayerId(const QString& filePathName) const = 0;
  virtual QCoro::Task<bool> setActiveLayerIdAsync(QString filePathName, QString layerId) = 0;
  // Only the alias name changes; false, with the lists unchanged, when the
  // write fails.
  virtual QCoro::Task<bool> renameDocumentAsync(QString filePathName, QString aliasName) = 0;
  // The document list in the given order of keys.
  virtual QCoro::Task<bool> reorderDocumentsAsync(QStringList filePathNames) = 0;
  // Store a copy of the document with the new expansions; false, with the
  // lists unchanged, when it is missing or the write fails.
  virtual QCoro::Task<bool> updateDocumentKuotuAsync(QString filePathName, qint64 kuotuLeft, qint64 kuotuRight) = 0;
  virtual QCoro::Task<bool> updateDocumentVerticalMarginsAsync(QString filePathName, qint64 kuotuBottom,
                                                               DocumentPageMargins pageMargins, qint64 kuotuTop) = 0;

  // Loads the documents and the visual-info row once; later calls wait for
  // the same load.
  virtual QCoro::Task<void> initAsync() = 0;
  // Stores a new document, lists it and opens it; a listed one is opened.
  // A failed store leaves the list unchanged.
  virtual QCoro::Task<void> addDocumentAsync(StudyDocument document) = 0;
  // A copy of the tabs and viewports as they are now.
  virtual StudyDocumentVisualInfo currentVisualInfoSnapshot() const = 0;
  // The tabs and viewports once the document is gone.
  virtual StudyDocumentVisualInfo buildVisualInfoAfterDelete(const QString& filePathName) const = 0;
  // Applies the visual info with the document out of every list, so that
  // no viewer shows it any more.
  virtual void detachDocumentRuntimeBeforeDelete(const QString& filePathName,
                                                 const StudyDocumentVisualInfo& visualInfo) = 0;
  // Reads the documents and the visual-info row again and applies them.
  virtual QCoro::Task<void> reloadFromPersistenceAsync() = 0;
  // Replaces the in-memory document records by freshly read ones.
  virtual QCoro::Task<void> reloadPageMetadataAsync() = 0;
};
