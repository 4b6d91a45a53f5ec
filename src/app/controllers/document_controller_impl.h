/*
 * Keeps a study set's documents, tabs, split viewports and view history in memory and in step with
 * their stored records. A change to a record is found by file path, written through a repository
 * and then copied over each held copy, while a view matrix is changed in memory first and put back
 * if its write fails. Saving views goes through one queue and is skipped until the stored state
 * has been applied. Back and forward steps move entries between two stacks that share a revision
 * counter. Much of this runs in coroutines, so the lists can change at a co_await, and pointers
 * into them must be looked up again afterwards.
 */
#pragma once

#include "controllers/document_controller.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/shared_task.h"

#include <QStringList>

#include <map>

// The documents, tabs and split viewports of the open study set, their
// stored row and each document's saved view. Registered for one workspace.
// Must be owned by a shared_ptr: its coroutines keep it alive.
class DocumentControllerImpl : public DocumentController,
                               public std::enable_shared_from_this<DocumentControllerImpl> {
 public:
  static constexpr double minViewPortWidth = 0.05;
  static constexpr double zoomStepPullShare = 0.8;

  DocumentControllerImpl(StudySet studySet, std::optional<QString> initialDocument);

  // Each share over their sum; equal shares when the sum is not positive.
  static void normaliseWidths(std::vector<double>& widths);

  const StudySet& currentStudySet() const override { return _studySet; }
  void setCurrentStudySetCoverPath(std::optional<QString> coverPath) override { _studySet.coverPath = std::move(coverPath); }
  // Refers to the live list, which reordering and deletion replace as a whole. Copy what is needed
  // before any co_await.
  const std::vector<StudyDocument>& documents() const override { return _documents; }
  const std::vector<StudyDocument>& openedDocuments() const override { return _opened; }
  // One entry per viewport, left to right by index. An empty optional is a viewport that shows no
  // document, so check each entry before reading it.
  std::vector<std::optional<StudyDocument>> displayedDocuments() const override { return _displayed; }
  int activeViewportIndex() const override { return _active; }
  std::optional<StudyDocument> activatedDocument() const override;
  const std::vector<double>& pdfViewPortWidths() const override { return _widths; }
  bool tabListVisable() const override { return _tabListVisable; }

  QCoro::Task<void> openDocumentAsync(StudyDocument document, bool insertAtFirst = false,
                                      std::optional<int> viewPortIndex = std::nullopt) override;
  QCoro::Task<void> activateDocumentFromTabAsync(StudyDocument document) override;
  QCoro::Task<void> closeDocumentAsync(StudyDocument document) override;
  QCoro::Task<void> closeViewPortAsync(int viewPortIndex) override;
  void setActivatedViewPortIndex(int viewPortIndex) override;
  QCoro::Task<void> updateRadioAsync(int dividerIndex, double delta) override;
  QCoro::Task<void> setTabListVisableAsync(bool visible) override;

  void invalidateDocument(const QString& filePathName) override;
  void refreshDocument(const QString& filePathName) override;
  std::vector<std::shared_ptr<PdfViewerController>> getPdfViewerControllers(const QString& filePathName) override;
  std::shared_ptr<PdfViewerController> getOrCreatePdfViewerController(const QString& filePathName,
                                                                      int viewportIndex) override;
  std::shared_ptr<PdfViewerController> getActivatePdfViewerController() override;

  // Returns false for an unknown document as well as for a failed write.
  QCoro::Task<bool> saveDocumentMatrixAsync(QString filePathName, QTransform matrix);
  std::optional<QTransform> getMatrix(const QString& filePathName) const override;
  QCoro::Task<void> saveMatrixSnapshotAsync(QString filePathName, QTransform matrix) override;
  QCoro::Task<void> saveCurrentViewStateAsync() override;
  QCoro::Task<void> recordViewNavigationAsync(std::function<QCoro::Task<void>()> navigation) override;
  QCoro::Task<void> navigateViewBackAsync() override;
  QCoro::Task<void> navigateViewForwardAsync() override;

  QCoro::Task<void> zoomInActiveDocumentAsync() override;
  QCoro::Task<void> zoomOutActiveDocumentAsync() override;
  QCoro::Task<void> pullActiveDocumentAsync(bool up) override;
  QCoro::Task<void> setActiveDocumentZoomAsync(int viewPortIndex, double zoom) override;
  std::optional<QString> getActiveLayerId(const QString& filePathName) const override;
  QCoro::Task<bool> setActiveLayerIdAsync(QString filePathName, QString layerId) override;

  QCoro::Task<bool> renameDocumentAsync(QString filePathName, QString aliasName) override;
  QCoro::Task<bool> reorderDocumentsAsync(QStringList filePathNames) override;
  QCoro::Task<bool> updateDocumentKuotuAsync(QString filePathName, qint64 kuotuLeft, qint64 kuotuRight) override;
  QCoro::Task<bool> updateDocumentVerticalMarginsAsync(QString filePathName, qint64 kuotuBottom,
                                                       DocumentPageMargins pageMargins, qint64 kuotuTop) override;

  void onInit();
  QCoro::Task<void> initAsync() override;
  QCoro::Task<void> addDocumentAsync(StudyDocument document) override;
  StudyDocumentVisualInfo currentVisualInfoSnapshot() const override { return _visualInfo; }
  // Only computes the row and changes nothing here. Its result has the form that
  // detachDocumentRuntimeBeforeDelete takes.
  StudyDocumentVisualInfo buildVisualInfoAfterDelete(const QString& filePathName) const override;
  void detachDocumentRuntimeBeforeDelete(const QString& filePathName,
                                         const StudyDocumentVisualInfo& visualInfo) override;
  QCoro::Task<void> reloadFromPersistenceAsync() override;
  QCoro::Task<void> reloadPageMetadataAsync() override;

  size_t viewHistoryBackCount() const { return _historyBack.size(); }
  size_t viewHistoryForwardCount() const { return _historyForward.size(); }
  // Goes up by one after the history stacks have changed, so an observer that reads the two counts
  // on a change sees the new sizes.
  tk::Rx<qint64> viewHistoryRevision{0};

 private:
  // A place to return to: the document, the viewport that showed it and the viewer's matrix at
  // that moment. It holds the path and not the record, so the document is looked up again on
  // restore and may be gone by then.
  struct ViewHistoryEntry {
    QString filePathName;
    int viewPortIndex;
    QTransform matrix;
    bool isSameAs(const ViewHistoryEntry& other) const;
  };
  using ViewerMap = std::map<int, std::map<QString, std::shared_ptr<PdfViewerController>>>;

  QCoro::Task<void> _loadAsync();
  QCoro::Task<std::optional<StudyDocumentVisualInfo>> _readOrInsertRowAsync();
  void _apply(std::vector<StudyDocument> read, StudyDocumentVisualInfo row);
  void _notify();
  // Points into held state, null when the path is unknown. The pointer must not be used after a
  // co_await, since the list may have been replaced or have grown meanwhile.
  const StudyDocument* _find(const QString& filePathName) const;
  StudyDocument* _findMutable(const QString& filePathName);
  bool _isOpen(const QString& filePathName) const;
  QCoro::Task<void> _showDocumentAsync(StudyDocument document, int viewPortIndex);
  QCoro::Task<bool> _updateVisualInfoAsync();
  QCoro::Task<bool> _replaceDocumentAsync(const QString& filePathName, StudyDocument::Changes changes);
  // Needed after every change to a record, because the document, tab and viewport lists each hold
  // their own copies.
  void _replaceEverywhere(const StudyDocument& document);
  void _pruneViewers();
  void _removeViewport(int viewPortIndex);
  std::vector<std::pair<QString, QTransform>> _captureVisibleDocumentMatrices() const;
  QCoro::Task<void> _saveVisibleDocumentMatricesAsync();
  QCoro::Task<void> _zoomStepAsync(bool in);
  bool _isZoomLocked(int viewPortIndex) const;
  void _reportZoom(int viewPortIndex, const PdfViewerController& viewer) const;
  // Null means that this viewport has no usable viewer for the document yet. Callers skip the
  // capture or wait, so null is an ordinary result here.
  std::shared_ptr<PdfViewerController> _readyViewer(const QString& filePathName, int viewPortIndex) const;
  std::optional<ViewHistoryEntry> _captureActiveView() const;
  // Serves both directions: the caller passes the stack to take from and the stack to push onto,
  // which must be the two history members because they are used by reference.
  QCoro::Task<void> _navigateHistoryAsync(std::vector<ViewHistoryEntry>& from, std::vector<ViewHistoryEntry>& to,
                                          const QString& direction);
  QCoro::Task<void> _restoreViewAsync(ViewHistoryEntry entry);

  StudySet _studySet;
  std::optional<QString> _initialDocument;
  std::optional<tk::SharedTask<void>> _initTask;
  // The row as last known in memory. It names documents by path, while the lists below hold the
  // full records.
  StudyDocumentVisualInfo _visualInfo{};
  // Gate for saving views: while it is false the save methods return at once, so views from before
  // the load cannot replace stored ones.
  bool _persistentStateApplied = false;
  std::vector<StudyDocument> _documents;
  std::vector<StudyDocument> _opened;
  // Indexed by viewport, in step with _widths.
  std::vector<std::optional<StudyDocument>> _displayed;
  std::vector<double> _widths;
  // Index into _displayed. It is 0 even while _displayed is empty, so check the range before using
  // it.
  int _active = 0;
  bool _tabListVisable = true;
  // Keyed by viewport index, then by file path, so a document shown in two viewports has a viewer,
  // and a matrix, for each.
  ViewerMap _viewers;
  tk::SerialQueue _viewStateSaveQueue;
  // The newest entry is at the back, in both stacks.
  std::vector<ViewHistoryEntry> _historyBack;
  std::vector<ViewHistoryEntry> _historyForward;
};
