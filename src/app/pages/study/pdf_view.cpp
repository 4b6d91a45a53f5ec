/*
 * Builds a page viewer for one document and feeds it through hooks. The constructor wires hooks
 * and subscriptions, then checks the file header, waits for the inserted pages and the study set
 * directory, and only then creates the page painter and the viewer. From there the viewer calls
 * back: pageLayout() records page positions and failed pages, and the painters read them with a
 * fresh _frame(). Controller changes end in refresh(), while matrix changes lead to picture
 * loading, a delayed save and a zoom report. Coroutines here hold a QPointer and test it after
 * waiting, because the view may be deleted meanwhile.
 */
#include "pages/study/pdf_view.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/text_search_controller.h"
#include "controllers/ruler_controller.h"
#include "controllers/tape_controller.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_viewer.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/document_ruler_overlay.h"
#include "pages/study/pdf_ruler_gesture.h"
#include "pages/study/pdf_pan_gate.h"
#include "pages/study/pdf_tool_viewport_overlay.h"
#include "pages/study/shortcuts/shortcut_canvas_scope.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/state_machine/tool_base.h"
#include "services/diagnostics/performance_trace.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "utils/canvas_night_mode.h"
#include "utils/pdf_ex_image_cache.h"
#include "utils/pdf_page_render_scale.h"
#include "utils/pdf_tool_cursor.h"
#include "base/registered_controller.h"
#include "utils/tape_paint_helper.h"
#include "middlewares/local_storage.h"

#include <QPointer>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

QWidget* fileErrorPanel(const QString& message, QWidget* parent) {
  auto* panel = new QWidget(parent);
  // Without this the panel would not fill itself with its Window colour, and the pale red set
  // below would not show.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, QColor(0xFF, 0xEB, 0xEE));
  panel->setPalette(palette);
  auto* layout = new QVBoxLayout(panel);
  auto* label = new QLabel(message, panel);
  // errorText() finds the label by this name, so the two must stay in step.
  label->setObjectName(QStringLiteral("pdfFileError"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(14);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: #B71C1C;"));
  layout->addStretch();
  layout->addWidget(label);
  layout->addStretch();
  return panel;
}

QWidget* progressPanel(QWidget* parent, std::optional<int> percent = std::nullopt) {
  auto* panel = new QWidget(parent);
  auto* layout = new QVBoxLayout(panel);
  auto* bar = new QProgressBar(panel);
  bar->setTextVisible(false);
  // A range of 0 to 0 turns QProgressBar into a busy bar with no value, for when the percentage is
  // unknown; otherwise the range is 0 to 100.
  bar->setRange(0, percent ? 100 : 0);
  if (percent) bar->setValue(*percent);
  bar->setFixedWidth(160);
  layout->addStretch();
  layout->addWidget(bar, 0, Qt::AlignCenter);
  layout->addStretch();
  return panel;
}

// Maps the viewer's device kinds to those the pan gate takes. Trackpads and unknown devices fall
// through to mouse.
PointerKind pointerKindOf(PdfPointerDeviceKind kind) {
  switch (kind) {
    case PdfPointerDeviceKind::touch:
      return PointerKind::touch;
    case PdfPointerDeviceKind::stylus:
      return PointerKind::stylus;
    case PdfPointerDeviceKind::invertedStylus:
      return PointerKind::invertedStylus;
    case PdfPointerDeviceKind::mouse:
    case PdfPointerDeviceKind::trackpad:
    case PdfPointerDeviceKind::unknown:
      break;
  }
  return PointerKind::mouse;
}

// Passed when the listener is added in the constructor and again when the destructor removes it;
// both calls need the same key.
const QString toolListenerKey = QStringLiteral("PdfView::_handleToolChage");

// A dark shadow is lost on the dark background, where a dark page would run
// into the gap beside it: there a pale rim around the page keeps its edge.
PdfBoxShadow pageShadow(bool dark) {
  if (dark) return PdfBoxShadow{QColor(255, 255, 255, 110), QPointF(0, 0), 2, 1};
  return PdfBoxShadow{QColor(0, 0, 0, 138), QPointF(2, 2), 4, 2};
}

}  // namespace

// Prepares timers, hooks and subscriptions first and starts the loading last. The hooks capture
// this, so the destructor has to remove the listeners and the viewer that could still call them.
// Controllers looked up with registeredController() may be absent, and subscriptions to them are
// made only when they are present.
PdfView::PdfView(PdfViewSettings settings, std::shared_ptr<PdfViewerController> controller, Environment environment,
                 QWidget* parent)
    : QWidget(parent),
      _settings(std::move(settings)),
      _controller(std::move(controller)),
      _environment(std::move(environment)),
      _toolController(tk::Container::instance().find<PdfToolController>()),
      _layoutController(tk::Container::instance().find<PdfLayoutController>()),
      _drawObjectController(tk::Container::instance().find<DrawObjectController>()),
      _drawController(tk::Container::instance().find<DrawController>()),
      _rulerController(registeredController<RulerController>()) {
  if (_rulerController) _rulerGesture = std::make_unique<PdfRulerGesture>(*_rulerController);
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);
  _matrixSaveTimer.setSingleShot(true);
  _matrixSaveTimer.setInterval(matrixSaveDelayMs);
  connect(&_matrixSaveTimer, &QTimer::timeout, this, [this] { _flushPendingMatrixSave(); });
  _lockedPicturePressTimer.setSingleShot(true);
  _lockedPicturePressTimer.setInterval(lockedPicturePressMs);
  // The press may have been given up while the timer ran, so both the down sample and the picture
  // must still be there.
  connect(&_lockedPicturePressTimer, &QTimer::timeout, this, [this] {
    if (_pendingLockedPictureDown && _pendingLockedPicture) _showLockedPicture(_pendingLockedPicture);
  });
  _panGate = std::make_shared<const std::function<bool(const std::set<PdfPointerDeviceKind>&, int)>>(
      [this](const std::set<PdfPointerDeviceKind>& kinds, int count) { return isPanGestureAllowed(kinds, count); });
  _linkHandler = std::make_shared<const PdfLinkHandlerParams>(PdfLinkHandlerParams{
      [this](const PdfLink& link, PdfPointerDeviceKind kind) { handleNativeLink(link, kind); },
      // The page painters mark links themselves; the viewer's tinted boxes stay off.
      [](QPainter&, const QRectF&, const PageInfo&, const std::vector<PdfLink>&) {}});
  _underlayPainters = std::make_shared<const std::vector<PdfPagePainter>>(std::vector<PdfPagePainter>{
      [this](QPainter& canvas, const QRectF& rect, const PageInfo&) {
        canvas.fillRect(rect, CanvasNightMode::resolveCanvasBackgroundColor(*this));
      }});
  // The painters are listed from the page upwards: text highlights, stored objects, the pen, tapes
  // and links, then the other tools. Moving an entry changes what covers what.
  _overlayPainters = std::make_shared<const std::vector<PdfPagePainter>>(std::vector<PdfPagePainter>{
      [this](QPainter&, const QRectF&, const PageInfo&) { _traceFirstPagePainted(); },
      [this](QPainter& canvas, const QRectF& rect, const PageInfo& page) {
        // The keys come from the last pageLayout() run; a page that failed there gets a red notice
        // in place of its content.
        if (!_failedPageKeys.contains(page.stablePageKey())) return;
        canvas.save();
        canvas.fillRect(rect, QColor(0xFF, 0xEB, 0xEE));
        canvas.setPen(QColor(0xB7, 0x1C, 0x1C));
        canvas.drawText(rect, Qt::AlignCenter, QStringLiteral("页面无法显示"));
        canvas.restore();
      },
      [this](QPainter& canvas, const QRectF& rect, const PageInfo& page) {
        const auto tool = _currentTool();
        // The extraction tool paints the selected extraction itself.
        _highlights->paintUnderText(canvas, rect, _highlightPageOf(page), CanvasNightMode::isDarkMode(*this),
                                    tool->kind() != PageToolKind::extraction);
        // Multiply keeps dark text readable under a colour on a light page: yellow over white
        // gives yellow, yellow over black stays black. On a dark page Screen does the same for
        // light text, since anything screened over white stays white.
        const QPainter::CompositionMode blend =
            CanvasNightMode::isDarkMode(*this) ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply;
        tool->drawUnderText(canvas, rect, page, _settings.filePathName, *_controller, _settings.viewportIndex, blend,
                            CanvasNightMode::isDarkMode(*this));
      },
      [this](QPainter& canvas, const QRectF& rect, const PageInfo& page) {
        // Two page numbers go along: the position in the current layout, which follows the page
        // order, and the page's stored number. They can differ, so do not swap them.
        _pagePainter->paintObjects(canvas, rect, _positionOf(page), storedPageNumberOf(page), _frame());
      },
      [this](QPainter& canvas, const QRectF& rect, const PageInfo& page) {
        const auto tool = _currentTool();
        const auto frame = _frame();
        // The pen draws here, ahead of the tapes, and the last painter draws the tool only when it
        // is not the pen. The two tests exclude each other, so the current tool's draw() runs once
        // for a page.
        if (tool->kind() == PageToolKind::pen)
          tool->draw(canvas, rect, page, _settings.filePathName, *_controller, _settings.viewportIndex,
                     frame.invertCanvasColors, frame.darkMode);
      },
      [this](QPainter& canvas, const QRectF& rect, const PageInfo& page) {
        std::vector<Tape> preview;
        const bool previewing = _currentTool()->previewTapesForPage(_settings.filePathName, storedPageNumberOf(page),
                                                                    _settings.viewportIndex, preview);
        // A null pointer says that the tool has no preview. A preview that happens to be empty is
        // still passed as a pointer, so the two cases stay apart.
        _pagePainter->paintTapes(canvas, rect, _positionOf(page), storedPageNumberOf(page), _frame(),
                                 previewing ? &preview : nullptr);
        _pagePainter->paintHyperLinks(canvas, rect, _positionOf(page), storedPageNumberOf(page), _frame());
      },
      [this](QPainter& canvas, const QRectF& rect, const PageInfo& page) {
        const auto frame = _frame();
        // The tool showing a long-pressed locked picture is drawn in addition to the current tool,
        // which stays selected meanwhile.
        if (_lockedPictureTool)
          _lockedPictureTool->draw(canvas, rect, page, _settings.filePathName, *_controller, _settings.viewportIndex,
                                   frame.invertCanvasColors, frame.darkMode);
        const auto tool = _currentTool();
        if (tool->kind() != PageToolKind::extraction)
          _highlights->paintSelectedExtractHandles(
              canvas, rect, _highlightPageOf(page), _controller->currentZoom(),
              [this](QPointF point, qint64 pageNumber) { return _controller->defaultToDocument(point, int(pageNumber)); });
        if (tool->kind() != PageToolKind::pen)
          tool->draw(canvas, rect, page, _settings.filePathName, *_controller, _settings.viewportIndex,
                     frame.invertCanvasColors, frame.darkMode);
      }});
  // The listener is kept in a member because the destructor hands the same object back to
  // removeListener().
  _matrixListener = std::make_shared<const std::function<void()>>([this] { _handleMatrixChanged(); });
  _controller->addListener(_matrixListener);
  _toolController->addToolChangeListener(this, toolListenerKey,
                                         [this](const auto& oldTool, const auto&) { _handleToolChange(oldTool); });
  _subscriptions.push_back(_drawController->drawPathChageInfo.connect([this](const DrawPathChageInfo& change) {
    // The controller reports strokes of whatever file changed, so other documents are filtered
    // out. The page painter is missing until _showViewer() has run and again after a file change.
    if (change.filePathName != _settings.filePathName || !_pagePainter) return;
    _pagePainter->onStrokeChange(change);
    refresh();
  }));
  _subscriptions.push_back(_drawController->repaintRequested.connect([this](const QString& scope) {
    if (scope != _settings.filePathName || !_pagePainter) return;
    _pagePainter->onStrokesRepainted();
    refresh();
  }));
  // A picture added or moved may be one the view has not loaded yet.
  _subscriptions.push_back(_drawObjectController->drawObjectRevision.subscribe([this](qint64) {
    _scheduleVisibleImageUpdate();
    refresh();
  }));
  if (const auto layers = registeredController<DocumentLayerController>())
    _subscriptions.push_back(layers->layerRevision.subscribe([this](qint64) { refresh(); }));
  const auto search = registeredController<TextSearchController>();
  if (search) {
    _subscriptions.push_back(search->searchResultsRevision.subscribe([this](qint64) { refresh(); }));
    _subscriptions.push_back(search->currentMatch.subscribe([this](const auto&) { refresh(); }));
  }
  _highlights = std::make_unique<PageHighlightPainter>(search, registeredController<PdfCardController>());
  if (const auto tapes = registeredController<TapeController>())
    _subscriptions.push_back(tapes->tapeStateRevision.subscribe([this](qint64) { refresh(); }));
  if (const auto glyphs = registeredController<BeautifiedHandwritingController>())
    _subscriptions.push_back(glyphs->glyphStateRevision.subscribe([this](qint64) { refresh(); }));
  tk::detach(TapePaintHelper::warmUpTexturesAsync(), QStringLiteral("tape textures"));
  tk::detach(_loadPenCursorStyleAsync(), QStringLiteral("pen cursor style"));
  tk::detach(_loadDocumentDrawPathAsync(), QStringLiteral("loading the strokes of a page view"));
  // Comes last because opening may go on to _showViewer(), which needs the hooks and _highlights
  // made above.
  _build();
}

// Waits until the document's strokes are loaded, then tells the page painter to drop what it drew
// from the earlier state. The local copy of the controller keeps it alive during the wait even if
// the view is deleted.
QCoro::Task<void> PdfView::_loadDocumentDrawPathAsync() {
  const QPointer<PdfView> self(this);
  const auto strokes = _drawController;
  co_await strokes->getDocumentDrawPathAsync(_settings.filePathName);
  // After the wait the view may be gone, and touching a member then would read freed memory.
  if (!self) co_return;
  if (_pagePainter) _pagePainter->onStrokesRepainted();
  refresh();
}

QCoro::Task<void> PdfView::_loadPenCursorStyleAsync() {
  const QPointer<PdfView> self(this);
  const PenCursorStyle style = co_await LocalStorage::getPenCursorStyleAsync();
  // A style equal to the current one needs no work. If the viewer does not exist yet,
  // _reconfigureViewer() does nothing and _showViewer() picks the new style up through
  // toolCursor().
  if (!self || style == _penCursorStyle) co_return;
  _penCursorStyle = style;
  _reconfigureViewer();
}

// Teardown order matters: the pending matrix is written while the hooks and settings still exist,
// then the listeners go, then the viewer. Leaving out the flush would lose a pan or zoom made
// within the last 500 ms.
PdfView::~PdfView() {
  _clearLockedPictureInteraction();
  _matrixSaveTimer.stop();
  _flushPendingMatrixSave();
  _controller->removeListener(_matrixListener);
  _toolController->removeToolChangeListener(this, toolListenerKey);
  _subscriptions.clear();
  // The viewer calls this view's hooks until it is gone.
  delete _viewer;
  _viewer = nullptr;
  PdfExImageCache::instance().clearVisiblePaths(this);
}

// Reads just the first five bytes, so a file that cannot be opened, is shorter than that or has
// anything before the marker is refused. A truncated PDF with a good start passes; the viewer's
// error banner covers files that do not parse.
bool PdfView::hasPdfHeader(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() < 5) return false;
  return file.read(5) == QByteArrayLiteral("%PDF-");
}

// Also runs again when setSettings() brings another file path. An invalid header ends in the error
// panel without creating a viewer; otherwise a busy bar stays up until _waitForPagesAsync()
// finishes.
void PdfView::_build() {
  _pdfFileValid = hasPdfHeader(_settings.filePath);
  if (!_pdfFileValid) {
    _showError(QStringLiteral("PDF 文件校验失败，可能尚未正确下载，请重新下载文件。"));
    return;
  }
  _progress = progressPanel(this);
  _stack->addWidget(_progress);
  _stack->setCurrentWidget(_progress);
  tk::detach(_waitForPagesAsync(), QStringLiteral("opening a page view"));
}

// Inserted pages have to be loaded before the viewer exists, because pageLayout() asks for them
// synchronously.
QCoro::Task<void> PdfView::_waitForPagesAsync() {
  const QPointer<PdfView> self(this);
  const auto layoutController = _layoutController;
  const tk::SharedTask<void> loading = layoutController->loading();
  QString failure;
  try {
    co_await loading;
  } catch (...) {
    // Only the text is kept here. The view is tested for deletion next, and that has to come
    // before the error panel is made, on failure as on success.
    failure = tk::ErrorRouter::describe(std::current_exception());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) {
    _showError(QStringLiteral("扩展页加载失败：") + failure);
    co_return;
  }
  // _showViewer(), _para() and pageLayout() read directory() without waiting and fall back to an
  // empty value, so the wait has to happen here.
  co_await layoutController->directoryAsync();
  if (!self) co_return;
  _showViewer();
}

// Replaces an earlier error panel, so at most one exists. Deleting the widget also takes it out of
// the stacked layout.
void PdfView::_showError(const QString& message) {
  delete _errorPanel;
  _errorPanel = fileErrorPanel(message, this);
  _stack->addWidget(_errorPanel);
  _stack->setCurrentWidget(_errorPanel);
}

QString PdfView::errorText() const {
  const auto* label = _errorPanel ? _errorPanel->findChild<QLabel*>(QStringLiteral("pdfFileError")) : nullptr;
  // An error panel can outlive a later successful opening, so its text counts only while it is the
  // page on show.
  return label && _stack->currentWidget() == _errorPanel ? label->text() : QString();
}

void PdfView::_showViewer() {
  PdfViewPagePainter::Sources sources{_drawObjectController, _drawController, _toolController,
                                      registeredController<DocumentLayerController>(), registeredController<TapeController>(),
                                      registeredController<HyperLinkController>()};
  // Must exist before the viewer, whose draw hooks dereference _pagePainter without a null test.
  _pagePainter = std::make_unique<PdfViewPagePainter>(_settings.filePathName, _layoutController->directory().value_or(QString()),
                                                      std::move(sources),
                                                      // Image loads may finish after the view is gone.
                                                      [view = QPointer<PdfView>(this)] {
                                                        if (view) view->refresh();
                                                      });
  _viewer = new PdfViewer(std::make_shared<PdfDocumentRefFile>(_settings.filePath), _controller, _para(), this);
  // Pointer and wheel events are taken from the viewport, key events from the viewer itself;
  // eventFilter() tells them apart by the watched object.
  _viewer->viewport().installEventFilter(this);
  _viewer->installEventFilter(this);
  new ShortcutCanvasScope(&_viewer->viewport());
  if (const auto cursor = toolCursor()) _viewer->setCursor(*cursor);
  _stack->addWidget(_viewer);
  _stack->setCurrentWidget(_viewer);
  // Removed only after the viewer has become the current page, so the stack does not fall back to
  // another page in between.
  delete _progress;
  _progress = nullptr;
}

std::shared_ptr<ToolBase> PdfView::_currentTool() const { return _toolController->currentTool.value(); }

// The pen type is set only while the pen tool is current. An empty result means the tool has no
// cursor of its own, and callers then choose a default.
std::optional<QCursor> PdfView::toolCursor() const {
  const auto tool = _currentTool();
  std::optional<DrawToolType> penType;
  if (tool->kind() == PageToolKind::pen) penType = _drawController->currentTool.value();
  return resolvePdfToolCursor(penType, tool->kind() == PageToolKind::extraction, _penCursorStyle);
}

bool PdfView::isPanGestureAllowed(const std::set<PdfPointerDeviceKind>& kinds, int pointerCount) const {
  std::set<PointerKind> pointerKinds;
  // Kinds that map to the same pointer kind merge in the set: a mouse and a trackpad leave one
  // entry, while pointerCount still says 2.
  for (const PdfPointerDeviceKind kind : kinds) pointerKinds.insert(pointerKindOf(kind));
  const auto tool = _currentTool();
  PdfPanGate gate{tool->kind(), std::nullopt, _drawController->drawMode.value(), tool->blocksPan(_settings.viewportIndex)};
  if (tool->kind() == PageToolKind::pen) gate.penType = _drawController->currentTool.value();
  return gate.allows(pointerKinds, pointerCount);
}

// Builds the complete parameter set anew. Colours, cursors and the zoom lock are read at this
// moment and stay fixed until the next _reconfigureViewer(), whereas the callbacks read the view's
// members when they run.
PdfViewerParams PdfView::_para() {
  PdfViewerParams params;
  const bool dark = CanvasNightMode::isDarkMode(*this);
  params.pageMargin = 0;
  params.backgroundColor = CanvasNightMode::resolveViewportBackgroundColor(*this);
  params.invertPdfPageColors = CanvasNightMode::shouldInvertCanvasContent(*this);
  params.darkMode = dark;
  params.pageLayoutProvider = [this](const std::vector<std::shared_ptr<PdfPage>>& pages, const PdfViewerParams&) {
    return pageLayout(pages);
  };
  params.maxScale = 6;
  params.minScale = 0.1;
  params.boundaryMargin = QMarginsF(120, 120, 120, 120);
  params.pageAnchor = PdfPageAnchor::top;
  params.pageEndAnchor = PdfPageAnchor::bottom;
  params.textSelectionEnabled = true;
  // Over selectable text the tool's cursor wins; the I-beam appears only when the tool has none.
  params.textCursor = toolCursor().value_or(QCursor(Qt::IBeamCursor));
  params.pageShadow = pageShadow(dark);
  params.panGestureGate = _panGate;
  params.scaleEnabled = !(_environment.isZoomLocked && _environment.isZoomLocked(_settings.viewportIndex));
  params.interactionStartCallback = [this](const PdfViewerInteractionStart&) { _setInteractionActive(true); };
  params.interactionEndCallback = [this](const PdfViewerInteractionEnd&) {
    _saveMatrixAtInteractionEnd();
    _setInteractionActive(false);
  };
  params.viewSizeChangedCallback = [this](QSizeF, std::optional<QSizeF>, PdfViewerController&) {
    _scheduleVisibleImageUpdate();
  };
  params.preserveWidthOnResize = true;
  params.viewerReadyCallback = [this](const std::shared_ptr<PdfDocument>&, PdfViewerController& controller) {
    if (_environment.viewerReady) _environment.viewerReady(controller);
  };
  params.pageRenderScaleProvider = [this](const PageInfo& page, PdfViewerController& controller,
                                          double estimate) -> std::optional<double> {
    // Zoom is turned into device pixels first: a zoom of 1.5 on a display with ratio 2 asks for 3
    // pixels per page unit, and less would look blurred.
    return resolvePdfPageRenderScale(controller.currentZoom() * devicePixelRatioF(), estimate, page.width(),
                                     page.height());
  };
  // 100 MiB, as 100 × 1024 × 1024 bytes.
  params.maxImageBytesCached = 104857600;
  params.linkHandlerParams = _linkHandler;
  params.viewerOverlayBuilder = [this](QWidget* parent, QSizeF, const PdfLinkTapHandler&) -> std::vector<QWidget*> {
    auto* overlay = new PdfToolViewportOverlay(
        [this](QPainter& canvas, QSizeF size) {
          // The tools convert between page and view through the controller, which has no layout to
          // work with before it is ready.
          if (!_controller->isReady()) return;
          _currentTool()->drawViewportOverlay(canvas, size, _settings.filePathName, *_controller,
                                              _settings.viewportIndex, CanvasNightMode::isDarkMode(*this),
                                              CanvasNightMode::shouldInvertCanvasContent(*this));
        },
        parent);
    if (!_rulerController) return {overlay};
    // The ruler reads the active state through a function, so a later setSettings() shows up
    // without rebuilding the overlay.
    return {overlay, new DocumentRulerOverlay(_rulerController, false, [this] { return _settings.isActive; }, parent)};
  };
  params.loadingBannerBuilder = [](QWidget* parent, qint64 loaded, std::optional<qint64> total) {
    // Multiplies before dividing, since these are integers: 30 of 120 bytes gives 3000 / 120 = 25,
    // while 30 / 120 would already be 0. An unknown or zero total gives the busy bar and avoids a
    // division by zero.
    return progressPanel(parent, total && *total > 0 ? std::optional(static_cast<int>(loaded * 100 / *total))
                                                     : std::nullopt);
  };
  params.errorBannerBuilder = [](QWidget* parent, const QString&) {
    // The viewer's own message is ignored in favour of a fixed text. The panel belongs to the
    // viewer rather than to _errorPanel, so errorText() stays empty in this case.
    return fileErrorPanel(QStringLiteral("PDF 文件无法解析，可能是文件未完整下载、已损坏或已加密，请先在云端同步空间中重新下载文件。"),
                          parent);
  };
  params.pageOverlayPainters = _overlayPainters;
  params.pageDrawObjectProvider = [this](const PageInfo& page) {
    return _pagePainter->pageDrawObjects(storedPageNumberOf(page));
  };
  params.drawObjectPainter = [this](QPainter& canvas, const PageInfo&, const QRectF& region, double scale,
                                    const CanvasDrawObjectList& objects) {
    _pagePainter->paintRegionObjects(canvas, region, scale, objects, _frame());
  };
  params.drawObjectLoader = &PdfViewPagePainter::loadRegionPicturesAsync;
  params.pageUnderlayPainters = _underlayPainters;
  params.studySetFolder = _layoutController->directory();
  return params;
}

// Passes the same document reference and controller with new parameters. Call it whenever
// something that _para() reads at build time changes, such as the tool, the pen cursor style or
// the palette.
void PdfView::_reconfigureViewer() {
  if (!_viewer) return;
  _viewer->reconfigure(_viewer->documentRef(), _controller, _para());
  // A tool without a cursor must unset the old one, or the previous tool's cursor would stay.
  if (const auto cursor = toolCursor())
    _viewer->setCursor(*cursor);
  else
    _viewer->unsetCursor();
}

// Merges the document's own pages with the inserted ones. On success it replaces the failed keys
// and positions that the painters use and hands the page list to the layout controller; if the
// build throws, the viewer gets the document's own pages alone.
PdfPageLayout PdfView::pageLayout(const std::vector<std::shared_ptr<PdfPage>>& pages) {
  try {
    PdfViewPageLayout::Inputs inputs{pages,
                                     _layoutController->getExPageList(_settings.filePathName),
                                     &_settings,
                                     _layoutController->directory().value_or(QString()),
                                     &_layoutController->resourceCache(),
                                     &_logicalPageCache,
                                     0};
    PdfViewPageLayout result = PdfViewPageLayout::build(inputs);
    _failedPageKeys = std::move(result.failedPageKeys);
    _positions.clear();
    // Positions count from 1, so pages[0] is stored as 1. The key is the object's address, which
    // makes the map valid only for the page objects of this layout; it is cleared before refilling
    // so that addresses of earlier pages do not linger.
    for (std::size_t i = 0; i < result.pages.size(); ++i) _positions[result.pages[i].get()] = static_cast<int>(i) + 1;
    _layoutController->setPageInfo(_settings.filePathName, result.pages);
    return std::move(result.layout);
  } catch (const std::exception& error) {
    // The viewer does not catch what its layout hook raises.
    qWarning().noquote() << QStringLiteral("[PdfLayout] 页面布局失败: file=") + _settings.filePathName +
                                QStringLiteral(", error=") + QString::fromUtf8(error.what());
    // layoutPages() takes its own page list type, so the pointers are copied into one.
    PdfPageLayout::Pages own(pages.begin(), pages.end());
    return PdfPageLayout::layoutPages(own, 0);
  }
}

// A page that is not in the current layout counts as position 1, so callers always get a usable
// number.
int PdfView::_positionOf(const PageInfo& page) const {
  const auto found = _positions.find(&page);
  return found == _positions.end() ? 1 : found->second;
}

PageHighlightPainter::Page PdfView::_highlightPageOf(const PageInfo& page) const {
  const int position = _positionOf(page);
  // The last value is the page's origin, its point (0, 0), expressed in document coordinates.
  return {_settings.filePathName, position, storedPageNumberOf(page), _controller->defaultToDocument(QPointF(0, 0), position)};
}

// Taken anew for a paint or a visibility check. It carries a pointer to the controller's layout,
// so use it at once and do not store it.
PdfViewPagePainter::Frame PdfView::_frame() const {
  return {&_controller->layout(), _controller->visibleRect(), _controller->currentZoom() * devicePixelRatioF(),
          CanvasNightMode::shouldInvertCanvasContent(*this), CanvasNightMode::isDarkMode(*this)};
}

// The first paint that shows a rendered page rather than its white
// placeholder: the viewer holds a page image by then.
void PdfView::_traceFirstPagePainted() {
  // Runs for page after page, so it leaves early once the mark is made. The flag is set only
  // together with the mark; a call that finds tracing off or no cached image does not use it up.
  if (_firstPagePaintTraced || !PerformanceTrace::enabled() || _controller->debugImageCacheBytes() == 0) return;
  _firstPagePaintTraced = true;
  PerformanceTrace::mark(QStringLiteral("document.first_page_painted"));
}

// A request is dropped, not queued, while the viewer is not ready or the viewport is inactive.
void PdfView::refresh() {
  if (!_controller->isReady() || !_settings.isActive) return;
  _controller->pdfDrawRefresh();
}

// Stores the new settings first and then compares them with the old, so anything called below
// already sees the new values.
void PdfView::setSettings(PdfViewSettings settings) {
  const PdfViewSettings old = std::exchange(_settings, std::move(settings));
  if (old.pageOrder != _settings.pageOrder) {
    if (_controller->isReady()) _currentTool()->clearSelectionState(*_controller, _settings.viewportIndex);
    if (_pagePainter) _pagePainter->clearSnapshots();
    // Lets the current call finish before the relayout. The readiness test is repeated because a
    // file change further down may have removed the viewer by the time the timer fires.
    QTimer::singleShot(0, this, [self = QPointer<PdfView>(this)] {
      if (self && self->_controller->isReady()) self->_controller->relayout();
    });
  }
  // An inactive viewport gives up its pictures and partial page images to free memory.
  if (old.isActive && !_settings.isActive) {
    _clearVisibleImages();
    if (_controller->isReady()) _controller->releaseAllPartialImages();
  }
  if (old.filePath != _settings.filePath) {
    _clearVisibleImages();
    // The viewer goes before the page painter, because its hooks dereference the painter for as
    // long as it lives.
    delete _viewer;
    _viewer = nullptr;
    _pagePainter.reset();
    _build();
  }
}

void PdfView::_handleToolChange(const std::shared_ptr<ToolBase>& oldTool) {
  // Leaving the pen loads the document's strokes again, and the page painter then redraws from
  // them. Other tools skip this step.
  if (oldTool && oldTool->kind() == PageToolKind::pen && _pagePainter) {
    tk::detach(_loadDocumentDrawPathAsync(), QStringLiteral("reloading strokes after a tool change"));
  }
  _reconfigureViewer();
  refresh();
}

void PdfView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The background, shadow and inversion are fixed inside the viewer parameters, so a switch
  // between light and dark needs a new set.
  if (event->type() == QEvent::PaletteChange) _reconfigureViewer();
}

// Called on every matrix change, so the costly parts are put off: picture updates are merged and
// saving waits for a pause. A plain pan ends at the zoom test below.
void PdfView::_handleMatrixChanged() {
  _scheduleVisibleImageUpdate();
  if (!_controller->isReady()) return;
  _scheduleMatrixSave();
  const double zoom = _controller->currentZoom();
  // Compares with the last reported zoom, not the last seen one, so slow drift still gets through:
  // after 1.0 a zoom of 1.0005 is skipped, but 1.0012 is reported.
  if (_lastReportedZoom && std::abs(zoom - *_lastReportedZoom) < 0.001) return;
  _lastReportedZoom = zoom;
  // While the ruler is held its gesture is in charge of it, so the zoom is not pushed into it
  // then.
  if (_settings.isActive && _rulerController && _rulerController->isVisible() &&
      !(_rulerGesture && _rulerGesture->isPressed()))
    _rulerController->updateZoom(zoom);
  if (_environment.reportZoom) _environment.reportZoom(_settings.viewportIndex, zoom);
}

void PdfView::_scheduleMatrixSave() {
  _pendingMatrix = _controller->value();
  // Starting a running timer restarts it: changes at 0, 200 and 400 ms lead to one save at about
  // 900 ms, with the last matrix.
  _matrixSaveTimer.start();
}

void PdfView::_flushPendingMatrixSave() {
  if (!_pendingMatrix) return;
  // The pending value is emptied before the hook runs. A second flush then does nothing, and a
  // change made from inside the hook stays pending instead of being wiped.
  const QTransform matrix = *std::exchange(_pendingMatrix, std::nullopt);
  if (_environment.saveMatrix) _environment.saveMatrix(_settings.filePathName, matrix);
}

void PdfView::_saveMatrixAtInteractionEnd() {
  if (!_controller->isReady()) return;
  // Takes the matrix as it is now and writes it at once; the timer is stopped because nothing
  // remains for it to save.
  _pendingMatrix = _controller->value();
  _matrixSaveTimer.stop();
  _flushPendingMatrixSave();
}

void PdfView::_setInteractionActive(bool active) {
  if (_pagePainter) _pagePainter->setInteractionActive(active);
  // The pen's prediction history no longer fits a moved view.
  if (auto* pen = dynamic_cast<ToolDraw*>(_currentTool().get()))
    pen->setViewportInteractionActive(_settings.viewportIndex, active);
}

// Merges the many requests of one event loop turn, such as those of a fast pan, into a single
// update.
void PdfView::_scheduleVisibleImageUpdate() {
  if (_visibleImageUpdateScheduled) return;
  _visibleImageUpdateScheduled = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the update, so that a request raised while it runs schedules another one.
    _visibleImageUpdateScheduled = false;
    _updateVisibleImagePaths();
  });
}

void PdfView::_updateVisibleImagePaths() {
  // Stays empty when the view is inactive or not ready. The empty map is still passed on below,
  // which withdraws the pictures this view had asked for.
  std::map<QString, QSizeF> sizes;
  if (_settings.isActive && _controller->isReady() && _pagePainter) sizes = _pagePainter->visiblePictureSizes(_frame());
  _visibleImagePaths.clear();
  for (const auto& [path, size] : sizes) _visibleImagePaths.insert(path);
  if (_pagePainter) _pagePainter->setLoadablePictures(_visibleImagePaths);
  // The cache is shared and outlives the view, and a picture may arrive late, so the callback goes
  // through a QPointer.
  PdfExImageCache::instance().updateVisibleImages(this, sizes, [self = QPointer<PdfView>(this)] {
    if (self) self->refresh();
  });
}

// Withdraws this view's claim on the shared cache and forbids the painter to load pictures until
// the next _updateVisibleImagePaths().
void PdfView::_clearVisibleImages() {
  PdfExImageCache::instance().clearVisiblePaths(this);
  _visibleImagePaths.clear();
  if (_pagePainter) _pagePainter->setLoadablePictures({});
}

// Feeds the tools from the viewer's events without consuming them. Exceptions are caught inside,
// so the event still reaches the viewer when a tool fails.
bool PdfView::eventFilter(QObject* watched, QEvent* event) {
  try {
    if (watched == _viewer) {
      // Other events of the viewer itself are ignored here; pointer input is read from the
      // viewport alone and so is not handled twice.
      if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) _currentTool()->keyEvent();
    } else if (event->type() == QEvent::Wheel) {
      handleWheel(static_cast<QWheelEvent*>(event)->modifiers());
    } else {
      // Whatever else the viewport receives comes through here, paint and resize events included.
      // One event can hold several samples, as with touch, and each is given its pointer id before
      // it is routed.
      for (const DrawingPointerEvent& sample : DrawingPointerEvent::fromEvent(*event))
        handlePointer(_pointerIds.assign(sample));
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("[PdfView] pointer handling failed: ") + QString::fromUtf8(error.what());
  }
  // The viewer pans and zooms with the same events.
  return QWidget::eventFilter(watched, event);
}
