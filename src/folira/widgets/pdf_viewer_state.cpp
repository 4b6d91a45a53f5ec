/*
 * Runs the PDF view: it holds the page layout, the current page, the zoom limits and the matrix
 * from document to view coordinates, and changes them on input, resizes and document events. A new
 * matrix settles the current page and schedules one rebuild after the next frame, which renews
 * layout, limits, viewport settings and text overlays and repaints. Animated moves go through
 * _goTo, where a newer move stops the running one. A document change drops what belongs to the old
 * document before the new one is laid out. Coroutines check a lifetime token after a wait before
 * they touch members again.
 */
#include "folira/widgets/pdf_viewer_state.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/widgets/canvas_link_painter.h"
#include "folira/widgets/device_pixel_region.h"
#include "folira/widgets/finite_positive.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_error_widget.h"
#include "folira/widgets/pdf_matrix4_ext.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "folira/widgets/pdf_viewer_coordinates.h"
#include "folira/widgets/pdf_viewer_guard.h"
#include "folira/widgets/pdf_viewer_matrix_calculator.h"
#include "folira/widgets/pdf_viewer_move_animation.h"
#include "folira/widgets/pdf_viewer_page_images.h"
#include "folira/widgets/pdf_viewer_page_layer.h"
#include "folira/widgets/pdf_viewer_pointer_input.h"
#include "folira/widgets/pdf_viewer_text_layer.h"
#include "folira/widgets/pdf_viewer_transformation_controller.h"
#include "folira/widgets/pdf_viewer_zoom_stops.h"
#include "folira/widgets/rect_ext.h"
#include "toolkit/async/detach.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(stateLog, "folira.viewer.state")

constexpr int interactionEndMs = 300;
// A share of the page's own area, not of the view: a page of 600 by 1000 counts while more than
// 200 units of its height show at full width.
constexpr double targetPageShare = 0.2;

template <typename Work>
void guarded(const char* what, Work&& work) {
  runGuardedInViewer(stateLog, what, std::forward<Work>(work));
}

// Exact comparison of scale and offset. Rotation and shear are not looked at, so it fits only
// matrices that zoom and move.
bool sameMatrix(const QTransform& a, const QTransform& b) {
  return a.m11() == b.m11() && a.m22() == b.m22() && a.dx() == b.dx() && a.dy() == b.dy();
}

// isEmpty() also covers negative sides, so two negative sides cannot multiply into a positive
// area.
double areaOf(const QRectF& rect) { return rect.isEmpty() ? 0 : rect.width() * rect.height(); }

// Selected text stays readable under the fill.
QColor selectionColorOf(const QPalette& palette) {
  QColor color = palette.color(QPalette::Highlight);
  // 102 of 255 is an opacity of 40 percent.
  color.setAlpha(102);
  return color;
}

}  // namespace

// Wires the parts to this state. The callbacks capture a bare `this`, so no part may call them
// once the state is gone; the link painter is shared only so that tap handlers given to overlays
// can watch it through a weak pointer.
PdfViewerState::PdfViewerState(PdfViewer& viewer)
    : _viewer(viewer),
      _txController(new PdfViewerTransformationController(
          [this](const QTransform& matrix) { return _makeMatrixInSafeRange(matrix); }, this)),
      _frameScheduler(&viewer),
      _pageImages(std::make_unique<PdfViewerPageImages>(*this)),
      _linkPainter(std::make_shared<CanvasLinkPainter>(CanvasLinkPainter::Host{
          .params = [this]() -> const PdfViewerParams& { return params(); },
          .hitTest = [this](QPointF local) { return _getPdfPageHitTestResult(local); },
          .scheduleViewerUpdate = [this] { _scheduleViewerUpdate(); },
          .clearAllTextSelections = [this] { _clearAllTextSelections(); },
      })),
      _textLayer(std::make_unique<PdfViewerTextLayer>()),
      _pointerInput(std::make_unique<PdfViewerPointerInput>(PdfViewerPointerInput::Handlers{
          .onTap = [this](QPointF local, PdfPointerDeviceKind kind) {
            if (_linkPainter->isEnabled()) _linkPainter->_handleLinkTap(local, kind);
          },
          .onHover = [this](QPointF local) { _onHover(local); },
          .onLeave = [this] {
            _linkPainter->onMouseLeave();
            _viewer.viewport().unsetCursor();
          },
          .onContextMenu = [this](QPointF, QPointF global) { _onContextMenu(global); },
      })) {
  _textLayer->onRepaint = [this] { _repaintPages(); };
  // Each _stopInteraction restarts this timer, so wheel steps at 0, 100 and 200 ms count as one
  // interaction that ends at 500 ms.
  _interactionTimer.setSingleShot(true);
  _interactionTimer.setInterval(interactionEndMs);
  connect(&_interactionTimer, &QTimer::timeout, this, [this] {
    _isInteracting = false;
    _scheduleViewerUpdate();
  });
  // Kept as one shared object because removing the listener takes the same pointer that was added.
  _documentListener = std::make_shared<const std::function<void()>>(
      [this] { guarded("document change", [this] { _onDocumentChanged(); }); });
}

// _dispose needs the parts alive, as it cancels renderings and clears layers. The page images were
// built with a reference to this state, so they go before the remaining members are destroyed.
PdfViewerState::~PdfViewerState() {
  guarded("disposal", [this] { _dispose(); });
  _pageImages.reset();
}

const PdfViewerParams& PdfViewerState::params() const { return _viewer.params(); }

const std::shared_ptr<const PdfDocumentRef>& PdfViewerState::documentRef() const { return _viewer.documentRef(); }

// The controller is fetched when the first document is in and kept for later ones, so a call
// before that throws.
PdfViewerController& PdfViewerState::controller() {
  if (!_viewerController) throw std::logic_error("the viewer has no controller yet");
  return *_viewerController;
}

double PdfViewerState::devicePixelRatio() const { return _viewer.devicePixelRatioF(); }

bool PdfViewerState::isScaling() const { return _viewer.viewport().isScaling(); }

bool PdfViewerState::isInMotion() const { return _viewer.viewport().isGesturing(); }

double PdfViewerState::currentZoom() const { return PdfMatrix4Ext::zoom(_txController->value()); }

QRectF PdfViewerState::visibleRect() const {
  return PdfMatrix4Ext::calcVisibleRect(_txController->value(), viewSize());
}

void PdfViewerState::afterNextFrame(std::function<void()> callback) {
  _frameScheduler.afterNextFrame(std::move(callback));
}

std::optional<QString> PdfViewerState::studySetFolder() const { return params().studySetFolder; }

// ---- configuration and document ----

void PdfViewerState::_widgetUpdated(const Configuration* previous) {
  // `previous` is null on the first call, which therefore takes the path that subscribes and
  // loads. With an equal reference the document, the listener and the current page all stay. The
  // path for a new document dereferences `ref`, so it must be set by then.
  const std::shared_ptr<const PdfDocumentRef>& ref = documentRef();
  if (previous && previous->documentRef && ref && previous->documentRef->equals(*ref)) {
    if (params().doChangesRequireReload(&previous->params)) {
      // Other settings that need a new layout keep the page images; only a change of colour
      // inversion makes them useless.
      if (params().invertPdfPageColors != previous->params.invertPdfPageColors) _releaseAllImages();
      _relayoutPages();
      _build();
    } else {
      // Hooks and callbacks take effect at once, without a new layout.
      if (_shown == Shown::pages) _refreshViewport();
      _repaintPages();
    }
    return;
  }
  // Unsubscribed before the pointer is replaced, or the previous document could still trigger
  // _onDocumentChanged here.
  if (_listenable) _listenable->removeListener(_documentListener);
  _listenable = ref->resolveListenable();
  _listenable->addListener(_documentListener);
  // Before the load, which may finish before it returns: its listener call
  // is then the only one with the document, so the viewer reports ready once.
  _onDocumentChanged();
  tk::detach(_listenable->load(), QStringLiteral("loading the viewer's document"));
}

// Also runs while a load is still going or after it failed: _document is then null, the controller
// stays detached and _build shows a banner. The controller is detached before the document changes
// and attached after the layout exists, so it is not bound to a state that lacks one.
void PdfViewerState::_onDocumentChanged() {
  _cancelPendingResize();
  _layout.reset();
  _stopInteraction();
  _releaseAllImages();
  _resetLinksAndText();
  _pageNumber.reset();
  _targetPageNumber.reset();
  // Makes the next _build with a usable size queue the move to the first page again.
  _initialized = false;
  _detachController();
  _document = _listenable ? _listenable->document() : nullptr;
  if (_document) {
    _relayoutPages();
    if (!_viewerController) _viewerController = _viewer.controller();
    _attachController();
  }
  _build();
}

void PdfViewerState::_attachController() {
  // Connected before the controller, whose listeners (the page field) read
  // the page the new matrix shows.
  _matrixConnection = connect(_txController, &PdfViewerTransformationController::changed, this, [this] {
    _determineCurrentPage();
    _scheduleViewerUpdate();
  });
  if (_viewerController) _viewerController->_attach(this);
}

void PdfViewerState::_detachController() {
  disconnect(_matrixConnection);
  // Another state may have taken the controller over by now; its binding must not be cleared from
  // here.
  if (_viewerController && _viewerController->_state == this) _viewerController->_attach(nullptr);
}

void PdfViewerState::_releaseAllImages() { _pageImages->_releaseAllImages(); }

void PdfViewerState::_resetLinksAndText() {
  _linkPainter->resetAll();
  _textLayer->clear();
}

// ---- build ----

void PdfViewerState::_build() {
  if (_disposed) return;
  _showDocumentState();
  // A widget has its real size only once shown: the document may be in
  // before the owner has sized and shown the viewer.
  if (!_document || !_viewer.isVisible()) return;
  const QSizeF size = _viewer.size();
  if (!PdfMatrix4Ext::isUsableSize(size)) return;
  // Taken before _initialized is set below, so the first size a document gets is not treated as a
  // resize.
  const bool sizeChanged = _updateViewSizeAndCoverScale(size);
  if (sizeChanged && _initialized && !params().preserveWidthOnResize) _queueResizeRenormalisation();
  if (!_initialized && _layout) {
    // Set before the queued move runs, so that further builds in the meantime do not queue a
    // second one. _onDocumentChanged clears it.
    _initialized = true;
    _queueReadyMove();
  }
  // Overlays are laid out for one fixed size. On the first build _showDocumentState comes before
  // the view size is known and makes none, so this call creates them.
  if (sizeChanged) _buildOverlays();
  _rebuildContents();
}

void PdfViewerState::_showDocumentState() {
  // A document wins over an error, and with neither the viewer counts as loading.
  const Shown wanted = _document ? Shown::pages : (_listenable && _listenable->error()) ? Shown::error : Shown::loading;
  // _build runs often; leaving here keeps it from creating a new banner each time.
  if (wanted == _shown) return;
  _shown = wanted;
  switch (wanted) {
    case Shown::pages:
      _viewer.showPages();
      _buildOverlays();
      return;
    case Shown::error:
      _viewer.showBanner(params().errorBannerBuilder
                             ? params().errorBannerBuilder(&_viewer, tk::ErrorRouter::describe(_listenable->error()))
                             : pdfErrorWidget(&_viewer, _listenable->error()));
      return;
    default:
      _viewer.showBanner(params().loadingBannerBuilder ? params().loadingBannerBuilder(&_viewer, 0, std::nullopt)
                                                       : nullptr);
      return;
  }
}

void PdfViewerState::_buildOverlays() {
  if (!params().viewerOverlayBuilder || !_viewSize) return;
  std::vector<QWidget*> overlays = params().viewerOverlayBuilder(&_viewer, *_viewSize, linkTapHandler());
  for (QWidget* overlay : overlays) overlay->setGeometry(QRect(QPoint(), _viewSize->toSize()));
  _viewer.setOverlays(std::move(overlays));
}

// The order follows the data: the layout gives the page rectangles, these give the current page,
// its width gives the second fit zoom and the minimum zoom, the zoom stops are computed from
// those, and the viewport takes the minimum zoom and the document size. Moving a step up would
// make it work with values from the previous round.
void PdfViewerState::_rebuildContents() {
  _relayoutPages();
  _determineCurrentPage();
  _calcAlternativeFitScale();
  _calcZoomStopTable();
  _refreshViewport();
  _buildPageOverlayWidgets();
  _repaintPages();
}

// ---- links and text ----

bool PdfViewerState::_textOverlaysAllowed() const {
  if (!params().textSelectionEnabled || !_document) return false;
  const std::optional<PdfPermissions> permissions = _document->permissions();
  // A document that reports no permissions is treated as unrestricted.
  return !permissions || (permissions->permissions & 4) != 0;
}

void PdfViewerState::_buildPageOverlayWidgets() {
  const QRectF visible = visibleRect();
  const PdfViewerParams& settings = params();
  // The factor applies to each side: a visible width of 400 with a factor of 0.5 gains 200 left
  // and right, 800 in all.
  const double grownWidth = visible.width() * settings.cacheExtentWidthFactor;
  const double grownHeight = visible.height() * settings.cacheExtentHeightFactor;
  // Text overlays are disabled while an interaction runs. When the interaction timer fires, it
  // schedules the update that comes back here with `enabled` true.
  _textLayer->rebuild({
      .layout = layout(),
      .pagesInViewOrder = _logicalPages(),
      .matrix = _txController->value(),
      .cacheExtent = visible.adjusted(-grownWidth, -grownHeight, grownWidth, grownHeight),
      .enabled = !_isInteracting,
      .allowed = _viewSize && _textOverlaysAllowed(),
      .selectionColor = selectionColorOf(_viewer.palette()),
      .textCursor = settings.textCursor,
      .globalToViewer = [viewer = &_viewer](QPointF global) { return QPointF(viewer->mapFromGlobal(global)); },
  });
}

PdfTextRenderBoxes& PdfViewerState::selectableRenderBoxes() { return _textLayer->selectables(); }

void PdfViewerState::_clearAllTextSelections() { _textLayer->clearAllTextSelections(); }

PdfLinkTapHandler PdfViewerState::linkTapHandler() {
  if (!_linkPainter->isEnabled()) return {};
  // Overlays may keep the handler longer than this state lives. The weak pointer then fails to
  // lock and the tap is reported as not handled.
  return [link = std::weak_ptr<CanvasLinkPainter>(_linkPainter)](QPointF local, PdfPointerDeviceKind kind) {
    const auto painter = link.lock();
    return painter && painter->_handleLinkTap(local, kind);
  };
}

void PdfViewerState::paintPageLinks(QPainter& painter, const QRectF& pageRect, const std::shared_ptr<PdfPage>& page) {
  if (_linkPainter->isEnabled()) _linkPainter->paintLinkHighlights(painter, pageRect, page);
}

void PdfViewerState::_onViewportPointerEvent(QEvent& event) {
  if (_shown == Shown::pages) _pointerInput->handle(event);
}

// The topmost layer that wants a cursor wins: a link above text.
void PdfViewerState::_onHover(QPointF local) {
  // Must run before the choice below, which reads the cursor that this call settles.
  if (_linkPainter->isEnabled()) _linkPainter->_handleLinkMouseCursor(local);
  // The text layer is told of the position even when a link's cursor wins.
  const std::optional<QCursor> textCursor = _textLayer->hover(local);
  const std::optional<QCursor>& cursor = _linkPainter->cursor() ? _linkPainter->cursor() : textCursor;
  if (cursor)
    _viewer.viewport().setCursor(*cursor);
  else
    _viewer.viewport().unsetCursor();
}

// Returns null when nothing is selected, so callers must check. The menu belongs to `parent`, and
// its action calls back into this state, so it must not be used after the state is gone.
QMenu* PdfViewerState::createSelectionMenu(QWidget* parent) {
  if (_textLayer->selectedText().isEmpty()) return nullptr;
  auto* menu = new QMenu(parent);
  menu->addAction(QStringLiteral("复制"), menu, [this] { copySelectedText(); });
  return menu;
}

void PdfViewerState::copySelectedText() const { QApplication::clipboard()->setText(_textLayer->selectedText()); }

void PdfViewerState::_onContextMenu(QPointF global) {
  QMenu* menu = createSelectionMenu(&_viewer);
  if (!menu) return;
  // popup() returns at once while the menu is still open, so the menu has to delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global.toPoint());
}

void PdfViewerState::_refreshViewport() {
  // No margin in the settings means an infinite one on all four sides, not zero.
  const double infinite = std::numeric_limits<double>::infinity();
  const PdfViewerParams& settings = params();
  // The viewport learns of a new minimum zoom, pan flag or document size only through this call,
  // so a change to one of them has to be followed by an update.
  _viewer.viewport().setSettings({
      .boundaryMargin = settings.boundaryMargin.value_or(QMarginsF(infinite, infinite, infinite, infinite)),
      .childSize = _layout ? _layout->documentSize : QSizeF(),
      .panEnabled = _panEnabled,
      .panGestureGate = settings.panGestureGate,
      .scaleEnabled = settings.scaleEnabled,
      .maxScale = settings.maxScale,
      .minScale = _minScale,
      .interactionEndFrictionCoefficient = settings.interactionEndFriction,
      .onInteractionStart = [this](const PdfViewerInteractionStart& start) { _onInteractionStart(start); },
      .onInteractionEnd = [this](const PdfViewerInteractionEnd& end) { _onInteractionEnd(end); },
      .onInteractionUpdate = settings.interactionUpdateCallback,
      .onWheelEvent = [this](const PdfViewerScrollSignal& signal) { _onWheelEvent(signal); },
  });
}

// Many changes within one frame, such as the ticks of a move and a new page number, lead to a
// single rebuild. The weak pointer covers a callback that comes after this state is gone.
void PdfViewerState::_scheduleViewerUpdate() {
  if (_updateScheduled || _disposed) return;
  _updateScheduled = true;
  _frameScheduler.afterNextFrame([this, life = std::weak_ptr<const bool>(_life)] {
    if (life.expired()) return;
    // Cleared before the rebuild, so that a change made during it can schedule the next one.
    _updateScheduled = false;
    // The document may have been replaced since the update was scheduled; a banner needs no page
    // contents.
    if (_shown == Shown::pages) guarded("viewer update", [this] { _rebuildContents(); });
  });
}

// The background is painted only around the pages: at DPR 2 filling the
// whole view costs as much as copying a page image.
void PdfViewerState::_paintPageLayer(QPainter& painter) {
  const QRect view(QPoint(), _viewer.size());
  if (!_layout || !_document) {
    painter.fillRect(view, params().backgroundColor);
    return;
  }
  painter.save();
  painter.setTransform(_txController->value(), true);
  // Asked with the same transform that paints the pages below, so the region left out of the
  // background matches the pixels the pages will cover.
  const QRegion pages = _pageImages->_opaqueDevicePixels(painter);
  painter.restore();
  // The view rectangle is in widget coordinates, hence the restore() before this fill.
  fillAroundDevicePixels(painter, view, pages, params().backgroundColor);
  painter.save();
  painter.setTransform(_txController->value(), true);
  _pageImages->_customPaint(painter, _layout->documentSize);
  painter.restore();
  // Painted last, on top of the pages, and without the view matrix on the painter: the layer got
  // the matrix in its rebuild.
  _textLayer->paint(painter);
}

void PdfViewerState::_repaintPages() { _viewer.pageLayer().update(); }

void PdfViewerState::_queueReadyMove() {
  // Runs from the event loop, after the _build that queued it has finished its limits and viewport
  // settings. Using `this` as context drops the call if the state is destroyed first.
  QTimer::singleShot(0, this, [this] { tk::detach(_moveToFirstPageAndReport(), QStringLiteral("the first page")); });
}

QCoro::Task<> PdfViewerState::_moveToFirstPageAndReport() {
  const std::weak_ptr<const bool> life = _life;
  // A duration of 0 sets the matrix at once instead of animating, so the ready callback finds the
  // first page in place.
  co_await _goToPage(1, std::nullopt, 0);
  // The document may have been closed or the state destroyed during the wait.
  if (life.expired() || !_document || !_viewerController) co_return;
  if (params().viewerReadyCallback) params().viewerReadyCallback(_document, *_viewerController);
}

// A view already in range does not move: a move would hold the matrix for
// its whole duration against gestures and setters.
void PdfViewerState::_queueResizeRenormalisation() {
  QTimer::singleShot(0, this, [this] {
    // A document change before the timer fires clears _initialized, and the view is then placed by
    // the move to the first page.
    if (!_initialized || _disposed) return;
    const QTransform safe = _makeMatrixInSafeRange(_txController->value());
    if (!sameMatrix(safe, _txController->value()))
      tk::detach(_goTo(safe, PdfViewerController::defaultMoveMs), QStringLiteral("keeping the view in range after a resize"));
  });
}

// ---- layout ----

void PdfViewerState::_relayoutPages() {
  if (!_document) return;
  const auto& pages = _document->pages();
  if (params().pageLayoutProvider)
    _layout = params().pageLayoutProvider(pages, params());
  else
    _layout = PdfPageLayout::layoutPages(PdfPageLayout::Pages(pages.begin(), pages.end()), params().pageMargin);
  // Page numbers are used as indexes into the new rectangles, so they are brought into range as
  // soon as the layout changes.
  _normalizePageStateForCurrentLayout();
  _updateCoverScale();
}

void PdfViewerState::_normalizePageStateForCurrentLayout() {
  // With 5 pages left, a current page 9 becomes 5; an empty layout clears both numbers. A number
  // that was not set stays unset.
  const int count = _layout ? static_cast<int>(_layout->pageRects.size()) : 0;
  for (std::optional<int>* page : {&_pageNumber, &_targetPageNumber}) {
    if (count < 1)
      page->reset();
    else if (*page)
      **page = std::clamp(**page, 1, count);
  }
}

// An explicit order replaces everything else; otherwise the extra pages follow the document's own.
// _getPageInfoForPageNumber must number the pages in the same way.
PdfPageLayout::Pages PdfViewerState::_logicalPages() const {
  if (_layout && _layout->orderedPages) return *_layout->orderedPages;
  PdfPageLayout::Pages pages;
  if (_document) pages.assign(_document->pages().begin(), _document->pages().end());
  if (_layout && _layout->exPages) pages.insert(pages.end(), _layout->exPages->begin(), _layout->exPages->end());
  return pages;
}

// Numbers start at 1. With 10 document pages and 2 extra ones, number 11 is index 10 and, less the
// 10 document pages, the first extra page; 13 gives null.
std::shared_ptr<PageInfo> PdfViewerState::_getPageInfoForPageNumber(int pageNumber) const {
  // Checked before the cast, since a zero or negative number would turn into a huge unsigned
  // index.
  if (pageNumber <= 0) return nullptr;
  const auto index = static_cast<std::size_t>(pageNumber - 1);
  if (_layout && _layout->orderedPages)
    return index < _layout->orderedPages->size() ? (*_layout->orderedPages)[index] : nullptr;
  const std::size_t documentPages = _document ? _document->pages().size() : 0;
  if (index < documentPages) return _document->pages()[index];
  if (_layout && _layout->exPages && index - documentPages < _layout->exPages->size())
    return (*_layout->exPages)[index - documentPages];
  return nullptr;
}

// Once there is a layout its rectangles decide, which may include extra pages that the document
// itself does not count.
int PdfViewerState::pageCount() const {
  if (_layout) return static_cast<int>(_layout->pageRects.size());
  return _document ? static_cast<int>(_document->pages().size()) : 0;
}

// Page images and link data are dropped because pages may have moved or changed; the text layer is
// not cleared but rebuilt with the new layout.
void PdfViewerState::relayout() {
  _releaseAllImages();
  _linkPainter->resetAll();
  _relayoutPages();
  _rebuildContents();
}

// ---- view size and zoom limits ----

bool PdfViewerState::_updateViewSizeAndCoverScale(QSizeF size) {
  // Returns true only when the size really changed, which is what _build uses to tell a resize
  // from an ordinary rebuild.
  if (!PdfMatrix4Ext::isUsableSize(size) || _viewSize == size) return false;
  const std::optional<QSizeF> previous = _viewSize;
  if (_initialized && previous && params().preserveWidthOnResize) _scheduleWidthPreservingResize(*previous, size);
  _viewSize = size;
  _updateCoverScale();
  // Called after the new size and cover zoom are stored, so the callback can already work with
  // them. `previous` is empty the first time.
  if (_viewerController && _viewerController->_state == this && params().viewSizeChangedCallback)
    params().viewSizeChangedCallback(size, previous, *_viewerController);
  return true;
}

// An empty layout (no pages, or a document without area) has no cover
// zoom: the minimum zoom then stays at the settings' one instead of
// becoming infinite.
void PdfViewerState::_updateCoverScale() {
  _coverScale.reset();
  if (!_viewSize || !_layout || _layout->pageRects.empty()) return;
  const QSizeF& document = _layout->documentSize;
  // The larger ratio makes the document cover the view in both directions: a view of 800 by 600
  // over a document of 1600 by 6000 gives max(0.5, 0.1) = 0.5.
  const double cover = std::max(_viewSize->width() / document.width(), _viewSize->height() / document.height());
  if (isFinitePositive(cover)) _coverScale = cover;
}

void PdfViewerState::_calcAlternativeFitScale() {
  _alternativeFitScale.reset();
  const int count = _layout ? static_cast<int>(_layout->pageRects.size()) : 0;
  // A page number without any page rectangles: there is nothing to index below, so only the
  // minimum zoom from the settings is left.
  if (_pageNumber && count == 0) {
    _minScale = params().minScale;
    return;
  }
  if (_pageNumber && _viewSize) {
    if (*_pageNumber < 1 || *_pageNumber > count) _pageNumber = count;
    const double pageWidth = _layout->pageRects[static_cast<std::size_t>(*_pageNumber - 1)].width();
    // Half the zoom at which the page fills the view's width between the margins: a view 820 wide,
    // margin 10 and a page 400 wide give 800 / 400 * 0.5 = 1. A view narrower than its margins
    // gives a negative value and is rejected below.
    const double fit = (_viewSize->width() - 2 * params().pageMargin) / pageWidth * 0.5;
    if (isFinitePositive(fit)) _alternativeFitScale = fit;
  }
  // The minimum zoom from the settings counts only without a cover zoom. Otherwise the smaller of
  // the two wins: cover 0.8 and fit 1 give 0.8.
  if (!_coverScale)
    _minScale = params().minScale;
  else
    _minScale = _alternativeFitScale ? std::min(*_coverScale, *_alternativeFitScale) : *_coverScale;
}

void PdfViewerState::_calcZoomStopTable() {
  _zoomStops = PdfViewerZoomStops::calcZoomStopTable(_coverScale, _alternativeFitScale, params().maxScale, _minScale);
}

// ---- view matrix ----

QTransform PdfViewerState::_makeMatrixInSafeRange(const QTransform& matrix) {
  if (_viewSize) _updateViewSizeAndCoverScale(*_viewSize);
  return _normalizeMatrix(matrix);
}

QTransform PdfViewerState::_calcMatrixFor(QPointF position, QSizeF size, double zoom) const {
  return PdfViewerMatrixCalculator::calcMatrixFor(position, size, zoom);
}

// Built afresh for each use because it takes the matrix and minimum zoom of the moment; one kept
// across a move would calculate from old values.
PdfViewerMatrixCalculator PdfViewerState::matrices() const {
  return PdfViewerMatrixCalculator(viewSize(), layout(), params(), _txController->value(), _minScale);
}

QTransform PdfViewerState::_normalizeMatrix(const QTransform& matrix) const {
  // Without a view size or a layout there is no range to keep to, so the matrix passes unchanged.
  if (!_viewSize || !_layout) return matrix;
  return matrices().normalizeMatrix(matrix);
}

void PdfViewerState::_scheduleWidthPreservingResize(QSizeF oldSize, QSizeF newSize) {
  const QTransform start = _txController->value();
  // Several resizes before the timer fires build on each other: for 800 to 900 to 1000, the second
  // step starts from the matrix already worked out for 900.
  _pendingResizeMatrix = PdfMatrix4Ext::calcWidthPreservingResize(_pendingResizeMatrix.value_or(start), oldSize, newSize);
  // Only the newest timer applies its result; the earlier ones find a higher generation and
  // return.
  const int generation = ++_resizeGeneration;
  QTimer::singleShot(0, this, [this, start, generation, document = _document, controller = _viewerController] {
    if (_disposed || generation != _resizeGeneration) return;
    // Taken out even if it is not applied below, so that the next resize starts from the view's
    // real matrix again.
    const std::optional<QTransform> pending = std::exchange(_pendingResizeMatrix, std::nullopt);
    if (!_initialized || _document != document || _viewerController != controller || !controller ||
        !controller->isReady() || !params().preserveWidthOnResize)
      return;
    // If the view has moved since the resize was scheduled, that movement wins and the prepared
    // matrix is dropped.
    if (pending && sameMatrix(_txController->value(), start)) {
      // A move still running would overwrite the new matrix at its next tick.
      _stopRunningMove();
      _txController->setValue(*pending);
    }
  });
}

void PdfViewerState::_cancelPendingResize() {
  // Makes a timer that is already queued return without doing anything.
  ++_resizeGeneration;
  _pendingResizeMatrix.reset();
}

// ---- moves ----

void PdfViewerState::_stopRunningMove() {
  // The member is emptied before stop(): stopping may resume the coroutine that waits for this
  // move, and that one must not find it still registered.
  if (const std::shared_ptr<PdfViewerMoveAnimation> running = std::exchange(_goToAnimation, nullptr)) running->stop();
}

QCoro::Task<> PdfViewerState::_goTo(QTransform target, int durationMs) {
  const std::weak_ptr<const bool> life = _life;
  // While the depth is above 0 the tick handler ignores matrices, so a last tick sent during the
  // stop cannot shift the view before the new move reads its starting point.
  ++_animResetDepth;
  _stopRunningMove();
  --_animResetDepth;
  // The target is brought into range once, up front, so the animation heads for a place where the
  // view can actually rest.
  const QTransform to = _makeMatrixInSafeRange(target);
  if (durationMs <= 0) {
    _txController->setValue(to);
    co_return;
  }
  // Released through the event loop: the move may end inside its own signal.
  const std::shared_ptr<PdfViewerMoveAnimation> move(
      new PdfViewerMoveAnimation(_txController->value(), to, durationMs),
      [](PdfViewerMoveAnimation* animation) { animation->deleteLater(); });
  _goToAnimation = move;
  connect(move.get(), &PdfViewerMoveAnimation::ticked, this, [this](const QTransform& matrix) {
    if (_animResetDepth == 0) guarded("move", [&] { _txController->setValue(matrix); });
  });
  move->start();
  // The local `move` keeps the animation alive during the wait, even after a newer move has taken
  // its place in _goToAnimation.
  co_await qCoro(move.get(), &PdfViewerMoveAnimation::ended);
  if (life.expired()) co_return;
  // A newer move may be registered by now and must stay.
  if (_goToAnimation == move) _goToAnimation.reset();
}

// Brings the number into range before moving. With 10 pages, 0 becomes 1, and both 10 and 15
// become 10 with the end anchor from the settings unless the caller gave one. Page 1 is left out
// of that rule, so a document with a single page opens without the end anchor.
QCoro::Task<> PdfViewerState::_goToPage(int pageNumber, std::optional<PdfPageAnchor> anchor, int durationMs) {
  const std::weak_ptr<const bool> life = _life;
  const int count = pageCount();
  if (pageNumber < 1) {
    pageNumber = 1;
  } else if (pageNumber != 1 && pageNumber >= count) {
    pageNumber = count;
    if (!anchor) anchor = params().pageEndAnchor;
  }
  // Catches the empty layout: with no pages, a request for 5 was turned into 0 above, and 1 is
  // larger than the number of rectangles.
  if (!_layout || pageNumber < 1 || pageNumber > static_cast<int>(_layout->pageRects.size())) co_return;
  const double margin = params().pageMargin;
  const QRectF area = RectExt::inflateHV(_layout->pageRects[static_cast<std::size_t>(pageNumber - 1)], margin, margin);
  co_await _goTo(matrices().calcMatrixForArea(area, anchor), durationMs);
  if (life.expired()) co_return;
  // Set after the move, not before: on the way each new matrix runs _guessCurrentPage, which
  // forgets a target page that is not yet visible enough.
  _setCurrentPageNumber(pageNumber);
}

QCoro::Task<bool> PdfViewerState::_goToDest(std::optional<PdfDest> dest) {
  const std::weak_ptr<const bool> life = _life;
  // A missing destination, or one that yields no matrix, leaves the view alone and returns false.
  const std::optional<QTransform> matrix =
      dest ? matrices().calcMatrixForDest(*dest, _getPageInfoForPageNumber(dest->pageNumber).get()) : std::nullopt;
  if (!matrix) co_return false;
  co_await _goTo(*matrix, PdfViewerController::defaultMoveMs);
  if (life.expired()) co_return false;
  _setCurrentPageNumber(dest->pageNumber);
  co_return true;
}

QCoro::Task<> PdfViewerState::_ensureVisible(QRectF rect, int durationMs) {
  return _goTo(matrices().calcMatrixToEnsureRectVisible(rect), durationMs);
}

QCoro::Task<> PdfViewerState::_setZoom(QPointF position, double zoom, int durationMs) {
  return _goTo(_calcMatrixFor(position, viewSize(), zoom), durationMs);
}

// Steps taken while a move runs count from where it ends, so that each of
// several quick steps goes one stop further.
QTransform PdfViewerState::_restingMatrix() const {
  return _goToAnimation && !_goToAnimation->hasEnded() ? _goToAnimation->target() : _txController->value();
}

QCoro::Task<> PdfViewerState::zoomUp(std::optional<QPointF> zoomCenter) {
  const QTransform resting = _restingMatrix();
  const QPointF centre = zoomCenter.value_or(PdfMatrix4Ext::calcPosition(resting, viewSize()));
  const double zoom = PdfViewerZoomStops::findNextZoomStop(_zoomStops, true, PdfMatrix4Ext::zoom(resting));
  // Returns without waiting for the move to end, whereas zoomDown waits for it.
  tk::detach(_setZoom(centre, zoom, PdfViewerController::defaultMoveMs), QStringLiteral("zooming in"));
  co_return;
}

QCoro::Task<> PdfViewerState::zoomDown(std::optional<QPointF> zoomCenter) {
  const QTransform resting = _restingMatrix();
  const QPointF centre = zoomCenter.value_or(PdfMatrix4Ext::calcPosition(resting, viewSize()));
  const double zoom = PdfViewerZoomStops::findNextZoomStop(_zoomStops, false, PdfMatrix4Ext::zoom(resting));
  co_await _setZoom(centre, zoom, PdfViewerController::defaultMoveMs);
}

bool PdfViewerState::setPanEnabled(bool enabled) {
  if (enabled == _panEnabled) return false;
  _panEnabled = enabled;
  // The flag reaches the viewport with the next rebuild, not at once.
  _scheduleViewerUpdate();
  return true;
}

// ---- current page ----

void PdfViewerState::_determineCurrentPage() { _setCurrentPageNumberInternal(_guessCurrentPage()); }

// A page that was asked for stays current while enough of it shows; otherwise the page with the
// largest visible share of its own area wins. When pages 1 and 2 both fit in the view, both shares
// are 1 and the scan alone would pick 1, so a jump to page 2 needs the target to be remembered.
std::optional<int> PdfViewerState::_guessCurrentPage() {
  if (!_layout || !_viewSize) return std::nullopt;
  const QRectF visible = visibleRect();
  const auto shareOf = [&](int pageNumber) {
    const QRectF& rect = _layout->pageRects[static_cast<std::size_t>(pageNumber - 1)];
    const double area = areaOf(rect);
    return area > 0 ? areaOf(rect.intersected(visible)) / area : 0.0;
  };
  const int count = static_cast<int>(_layout->pageRects.size());
  if (_targetPageNumber && *_targetPageNumber >= 1 && *_targetPageNumber <= count &&
      shareOf(*_targetPageNumber) > targetPageShare)
    return _targetPageNumber;
  // Once scrolled away, the target is forgotten for good; scrolling back does not restore its
  // preference.
  _targetPageNumber.reset();
  std::optional<int> best;
  double bestShare = 0;
  for (int pageNumber = 1; pageNumber <= count; ++pageNumber) {
    const double share = shareOf(pageNumber);
    // Strictly greater, so the lowest page number wins a tie, and a page that is not visible at
    // all is never picked.
    if (share > bestShare) {
      best = pageNumber;
      bestShare = share;
    }
  }
  return best;
}

void PdfViewerState::_setCurrentPageNumber(int pageNumber) {
  // Set even when the page is already current, so that the request holds against the scan in
  // _guessCurrentPage.
  _targetPageNumber = pageNumber;
  if (pageNumber == _pageNumber) return;
  _pageNumber = pageNumber;
  _scheduleViewerUpdate();
}

void PdfViewerState::_setCurrentPageNumberInternal(std::optional<int> pageNumber, bool doSetState) {
  // With no page in sight, for example in a wide gap between pages, the last number stays.
  if (!pageNumber || pageNumber == _pageNumber) return;
  _pageNumber = pageNumber;
  if (doSetState) _scheduleViewerUpdate();
}

// ---- coordinates ----

std::optional<QPointF> PdfViewerState::globalToLocal(QPointF global) const { return _viewer.mapFromGlobal(global); }

std::optional<QPointF> PdfViewerState::localToGlobal(QPointF local) const { return _viewer.mapToGlobal(local); }

std::optional<PdfPageHitTestResult> PdfViewerState::_getPdfPageHitTestResult(QPointF local) const {
  if (!_document || !_layout) return std::nullopt;
  bool invertible = false;
  const QTransform inverse = _txController->value().inverted(&invertible);
  // A matrix without an inverse, such as one with zoom 0, cannot be mapped back to the document,
  // so nothing is hit.
  if (!invertible) return std::nullopt;
  return PdfViewerCoordinates::hitTest(*_layout, _logicalPages(), PdfMatrix4Ext::transformOffset(inverse, local));
}

// ---- input ----

bool PdfViewerState::_onKeyEvent(QKeyEvent& event) {
  const int key = event.key();
  static const std::set<int> handledKeys{Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End,
                                         Qt::Key_Equal,  Qt::Key_Minus,    Qt::Key_Down, Qt::Key_Up,
                                         Qt::Key_Left,   Qt::Key_Right};
  // True means the key is consumed. Handled keys are also consumed on release and on auto-repeat
  // without acting, so holding Page Down moves one page only.
  if (!handledKeys.count(key)) return false;
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat() || !_document) return true;
  const bool control = event.modifiers().testFlag(Qt::ControlModifier);
  const double step = params().arrowKeyScrollStep;
  // Page keys count from the page last asked for, if it is still remembered, rather than from the
  // one the scan picked.
  const std::optional<int> basePage = _targetPageNumber ? _targetPageNumber : _pageNumber;
  const auto goToPage = [this](int pageNumber, std::optional<PdfPageAnchor> anchor) {
    tk::detach(_goToPage(pageNumber, anchor, PdfViewerController::defaultMoveMs), QStringLiteral("page key"));
  };
  switch (key) {
    case Qt::Key_PageUp:
      // On page 1 this asks for 0, which _goToPage turns back into 1; Page Down on the last page
      // is limited there too.
      if (basePage) goToPage(*basePage - 1, std::nullopt);
      break;
    case Qt::Key_PageDown:
      if (basePage) goToPage(*basePage + 1, std::nullopt);
      break;
    case Qt::Key_Home:
      goToPage(1, std::nullopt);
      break;
    case Qt::Key_End:
      goToPage(pageCount(), PdfPageAnchor::bottom);
      break;
    case Qt::Key_Equal:
      if (control) tk::detach(zoomUp(), QStringLiteral("zoom key"));
      break;
    case Qt::Key_Minus:
      if (control) tk::detach(zoomDown(), QStringLiteral("zoom key"));
      break;
    case Qt::Key_Down:
      // The content moves against the key: Down shifts the document up.
      _goToManipulated(QPointF(0, -step));
      break;
    case Qt::Key_Up:
      _goToManipulated(QPointF(0, step));
      break;
    case Qt::Key_Left:
      _goToManipulated(QPointF(step, 0));
      break;
    default:
      _goToManipulated(QPointF(-step, 0));
      break;
  }
  return true;
}

void PdfViewerState::_goToManipulated(QPointF documentDelta) {
  QTransform matrix = _txController->value();
  // translate() applies before the zoom, so the delta is in document units: a step of 40 at zoom 2
  // shifts the picture by 80 pixels.
  matrix.translate(documentDelta.x(), documentDelta.y());
  _txController->setValue(matrix);
}

void PdfViewerState::_onWheelEvent(const PdfViewerScrollSignal& signal) {
  if (!_document || !_layout) return;
  const QPointF delta = signal.scrollDelta;
  // With scaling turned off, Ctrl and the wheel scroll like the wheel alone.
  if (params().scaleEnabled && delta.y() != 0 && signal.modifiers.testFlag(Qt::ControlModifier)) {
    bool invertible = false;
    // The pointer is mapped through the matrix where the running move will end, the same one
    // zoomUp and zoomDown count from. Without an inverse the centre stays empty and they take the
    // middle of the view.
    const QTransform inverse = _restingMatrix().inverted(&invertible);
    const std::optional<QPointF> local = globalToLocal(signal.position);
    const std::optional<QPointF> centre =
        invertible && local ? std::optional<QPointF>(inverse.map(*local)) : std::nullopt;
    // A positive delta zooms out, a negative one zooms in.
    if (delta.y() >= 0)
      tk::detach(zoomDown(centre), QStringLiteral("wheel zoom"));
    else
      tk::detach(zoomUp(centre), QStringLiteral("wheel zoom"));
    return;
  }
  // A wheel step has no end of its own, so start and stop enclose it; the interaction then lasts
  // until the timer runs out.
  _startInteraction();
  const double factor = params().wheelScrollFactor;
  // A delta of 120 down with a factor of 0.5 shifts the document up by 60 of its units.
  _goToManipulated(QPointF(-delta.x() * factor, -delta.y() * factor));
  _stopInteraction();
}

void PdfViewerState::_startInteraction() {
  _interactionTimer.stop();
  _isInteracting = true;
}

void PdfViewerState::_stopInteraction() {
  _interactionTimer.stop();
  // Does not end the interaction itself but starts the countdown to it. After disposal the timer
  // must stay stopped.
  if (!_disposed) _interactionTimer.start();
}

void PdfViewerState::_onInteractionStart(const PdfViewerInteractionStart& start) {
  _startInteraction();
  if (params().interactionStartCallback) params().interactionStartCallback(start);
}

void PdfViewerState::_onInteractionEnd(const PdfViewerInteractionEnd& end) {
  if (params().interactionEndCallback) params().interactionEndCallback(end);
  _stopInteraction();
}

// ---- disposal ----

void PdfViewerState::_dispose() {
  // Runs its steps once only, however often it is called.
  if (_disposed) return;
  _cancelPendingResize();
  _interactionTimer.stop();
  _pageImages->_cancelAllPendingRenderings();
  // Set before the teardown below, so that whatever it triggers can no longer schedule updates or
  // restart the interaction timer.
  _disposed = true;
  // The token expires before the running move is stopped, because stopping may resume a waiting
  // coroutine, which then returns instead of setting a page number.
  _life.reset();
  _stopRunningMove();
  if (_listenable) _listenable->removeListener(_documentListener);
  _releaseAllImages();
  _resetLinksAndText();
  // Disconnects the matrix signal and clears the controller's pointer to this state, which would
  // otherwise dangle, since the controller is shared and can live longer.
  _detachController();
}
