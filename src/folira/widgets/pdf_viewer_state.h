#pragma once

#include "folira/widgets/pdf_page_anchor.h"
#include "folira/widgets/pdf_page_hit_test_result.h"
#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_page_text_overlay3.h"
#include "folira/widgets/pdf_viewer_image_host.h"
#include "folira/widgets/pdf_viewer_params.h"
#include "folira/widgets/pdf_viewer_scroll_signal.h"
#include "toolkit/ui/frame_scheduler.h"

#include "folira/pdfium/pdf_dest.h"
#include "folira/pdfium/pdf_document_listenable.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class CanvasLinkPainter;
class PdfDocument;
class PdfDocumentRef;
class PdfViewer;
class PdfViewerController;
class PdfViewerMatrixCalculator;
class PdfViewerMoveAnimation;
class PdfViewerPointerInput;
class PdfViewerTextLayer;
class PdfViewerPageImages;
class PdfViewerTransformationController;
class QEvent;
class QKeyEvent;
class QMenu;
class QPainter;

// The state of one PdfViewer: its document, layout, view matrix, zoom
// tables, current page, interaction state and page images. The viewer
// widget hands it its configuration, size, keys and paints; it decides
// what the widget shows.
class PdfViewerState : public QObject, public PdfViewerImageHost {
  Q_OBJECT

 public:
  explicit PdfViewerState(PdfViewer& viewer);
  ~PdfViewerState() override;

  // Configuration: run at creation (no previous one) and after every
  // change of the component's reference, controller or settings.
  struct Configuration {
    std::shared_ptr<const PdfDocumentRef> documentRef;
    std::shared_ptr<PdfViewerController> controller;
    PdfViewerParams params;
  };
  void _widgetUpdated(const Configuration* previous);

  // PdfViewerImageHost.
  bool isMounted() const override { return !_disposed; }
  const PdfViewerParams& params() const override;
  std::shared_ptr<PdfDocument> document() const override { return _document; }
  const PdfPageLayout* layout() const override { return _layout ? &*_layout : nullptr; }
  std::shared_ptr<PageInfo> pageInfoForPageNumber(int pageNumber) const override {
    return _getPageInfoForPageNumber(pageNumber);
  }
  std::optional<int> currentPageNumber() const override { return _pageNumber; }
  QRectF visibleRect() const override;
  QSizeF viewSize() const override { return _viewSize.value_or(QSizeF()); }
  double currentZoom() const override;
  double devicePixelRatio() const override;
  bool isScaling() const override;
  bool isInMotion() const override;
  PdfViewerController& controller() override;
  void scheduleViewerUpdate() override { _scheduleViewerUpdate(); }
  void repaintPages() override { _repaintPages(); }
  void afterNextFrame(std::function<void()> callback) override;
  std::optional<QString> studySetFolder() const override;
  void paintPageLinks(QPainter& painter, const QRectF& pageRect, const std::shared_ptr<PdfPage>& page) override;

  const std::shared_ptr<const PdfDocumentRef>& documentRef() const;
  PdfDocumentListenable& documentListenable() const { return *_listenable; }
  PdfViewerTransformationController& transformationController() { return *_txController; }
  PdfViewerPageImages& pageImages() { return *_pageImages; }
  bool hasViewSize() const { return _viewSize.has_value(); }
  double minScale() const { return _minScale; }
  const std::vector<double>& zoomStops() const { return _zoomStops; }
  bool isInteracting() const { return _isInteracting; }
  bool panEnabled() const { return _panEnabled; }

  // Viewer build: measures, lays out and refreshes what the widget shows.
  void _build();
  void _scheduleViewerUpdate();
  void _paintPageLayer(QPainter& painter);
  // The page layer paints again at the next frame, without a rebuild.
  void _repaintPages();

  // Layout.
  void _relayoutPages();
  void _normalizePageStateForCurrentLayout();
  PdfPageLayout::Pages _logicalPages() const;
  std::shared_ptr<PageInfo> _getPageInfoForPageNumber(int pageNumber) const;
  void relayout();
  int pageCount() const;

  // View matrix and navigation.
  QTransform _makeMatrixInSafeRange(const QTransform& matrix);
  QTransform _calcMatrixFor(QPointF position, QSizeF viewSize, double zoom) const;
  QCoro::Task<> _goTo(QTransform target, int durationMs);
  // The view matrix once the running move, if any, has ended.
  QTransform _restingMatrix() const;
  QCoro::Task<> _goToPage(int pageNumber, std::optional<PdfPageAnchor> anchor, int durationMs);
  QCoro::Task<bool> _goToDest(std::optional<PdfDest> dest);
  QCoro::Task<> _ensureVisible(QRectF rect, int durationMs);
  QCoro::Task<> _setZoom(QPointF position, double zoom, int durationMs);
  QCoro::Task<> zoomUp(std::optional<QPointF> zoomCenter = std::nullopt);
  QCoro::Task<> zoomDown(std::optional<QPointF> zoomCenter = std::nullopt);
  bool setPanEnabled(bool enabled);

  // Coordinates needing the widget.
  std::optional<QPointF> globalToLocal(QPointF global) const;
  std::optional<QPointF> localToGlobal(QPointF local) const;
  std::optional<PdfPageHitTestResult> _getPdfPageHitTestResult(QPointF local) const;

  // Links and text.
  CanvasLinkPainter& linkPainter() { return *_linkPainter; }
  PdfViewerTextLayer& textLayer() { return *_textLayer; }
  PdfTextRenderBoxes& selectableRenderBoxes();
  void _clearAllTextSelections();
  // The link layer's tap handler, also handed to the owner's overlays.
  PdfLinkTapHandler linkTapHandler();
  // The copy menu of the current selection; none without selected text.
  QMenu* createSelectionMenu(QWidget* parent);
  void copySelectedText() const;
  // Pointer events that reach the viewport: taps, hover and the menu.
  void _onViewportPointerEvent(QEvent& event);

  // Input.
  bool _onKeyEvent(QKeyEvent& event);
  void _onWheelEvent(const PdfViewerScrollSignal& signal);
  void _onInteractionStart(const PdfViewerInteractionStart& start);
  void _onInteractionEnd(const PdfViewerInteractionEnd& end);

 private:
  void _onDocumentChanged();
  void _attachController();
  void _detachController();
  void _releaseAllImages();
  bool _updateViewSizeAndCoverScale(QSizeF size);
  void _scheduleWidthPreservingResize(QSizeF oldSize, QSizeF newSize);
  void _cancelPendingResize();
  QTransform _normalizeMatrix(const QTransform& matrix) const;
  // The matrices of the moves for the current view, layout and matrix.
  PdfViewerMatrixCalculator matrices() const;
  void _determineCurrentPage();
  std::optional<int> _guessCurrentPage();
  void _setCurrentPageNumber(int pageNumber);
  void _setCurrentPageNumberInternal(std::optional<int> pageNumber, bool doSetState = false);
  void _calcAlternativeFitScale();
  void _calcZoomStopTable();
  void _startInteraction();
  void _stopInteraction();
  void _goToManipulated(QPointF documentDelta);
  void _stopRunningMove();
  void _queueReadyMove();
  void _queueResizeRenormalisation();
  void _rebuildContents();
  void _showDocumentState();
  void _buildOverlays();
  void _buildPageOverlayWidgets();
  bool _textOverlaysAllowed() const;
  void _onHover(QPointF local);
  void _onContextMenu(QPointF global);
  void _resetLinksAndText();
  void _refreshViewport();
  void _updateCoverScale();
  QCoro::Task<> _moveToFirstPageAndReport();
  void _dispose();

  PdfViewer& _viewer;
  std::shared_ptr<PdfViewerController> _viewerController;
  PdfViewerTransformationController* _txController;
  std::shared_ptr<PdfViewerMoveAnimation> _goToAnimation;
  int _animResetDepth = 0;
  std::shared_ptr<PdfDocumentListenable> _listenable;
  PdfDocumentListener _documentListener;
  std::shared_ptr<PdfDocument> _document;
  std::optional<PdfPageLayout> _layout;
  std::optional<QSizeF> _viewSize;
  std::optional<QTransform> _pendingResizeMatrix;
  int _resizeGeneration = 0;
  std::optional<double> _coverScale;
  std::optional<double> _alternativeFitScale;
  double _minScale = 0.1;
  std::vector<double> _zoomStops{1.0};
  std::optional<int> _pageNumber;
  std::optional<int> _targetPageNumber;
  bool _initialized = false;
  bool _panEnabled = true;
  bool _isInteracting = false;
  QTimer _interactionTimer;
  bool _updateScheduled = false;
  QMetaObject::Connection _matrixConnection;
  tk::FrameScheduler _frameScheduler;
  std::unique_ptr<PdfViewerPageImages> _pageImages;
  std::shared_ptr<CanvasLinkPainter> _linkPainter;
  std::unique_ptr<PdfViewerTextLayer> _textLayer;
  std::unique_ptr<PdfViewerPointerInput> _pointerInput;
  // Gone at disposal: coroutines and queued tasks test it after every wait.
  std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
  bool _disposed = false;
  enum class Shown { nothing, loading, error, pages };
  Shown _shown = Shown::nothing;
};
