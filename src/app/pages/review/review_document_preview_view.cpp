/*
 * Shows the document of a review answer, either in a PDF viewer or on a pan and zoom canvas, or a
 * message when it cannot be shown. A new configuration either just refreshes the shared painter
 * context or rebuilds the body; for a PDF the page sources are loaded first, then the viewer is
 * created, and its ready callback moves to the answer. The viewer's layout callback stores the
 * page entries that focusing and picture lookup use later. Zoom changes from gestures, buttons and
 * focusing end in one sync step that updates the header. Visible pictures are reported to a shared
 * image cache under this widget's address.
 */
#include "pages/review/review_document_preview_view.h"

#include "folira/pdfium/pdf_page.h"
#include "folira/widgets/pdf_viewer.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/home/home_design.h"
#include "pages/review/review_document_preview_helper.h"
#include "pages/review/review_infinite_canvas_painter.h"
#include "pages/review/review_stroke_geometry_arrivals.h"
#include "pages/widgets/elided_label.h"
#include "pages/widgets/icon_glyph.h"
#include "pages/widgets/pan_zoom_surface.h"
#include "toolkit/async/detach.h"
#include "toolkit/json/json.h"
#include "toolkit/storage/stored_path.h"
#include "pages/study/pdf_view_page_layout.h"
#include "utils/canvas_night_mode.h"
#include "utils/pdf_ex_image_cache.h"
#include "pages/review/review_picture_path.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr char32_t documentIcon = 0xE873;
constexpr char32_t zoomOutIcon = 0xE15B;
constexpr char32_t zoomInIcon = 0xE145;
constexpr char32_t locateIcon = 0xE3B4;
// A focused rectangle fills at most this share of the view in either direction, which leaves some
// of its surroundings visible.
constexpr double focusFill = 0.7;
constexpr double canvasZoomStep = 1.2;

// The alpha bits are masked off and the rest is padded to six digits: 0xFF00C8FF gives #00c8ff.
QString cssColor(QRgb color) { return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QChar('0')); }

// A range from 0 to 0 puts the bar into its busy state, as no progress figure is known.
QWidget* progressIndicator(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  auto* bar = new QProgressBar(box);
  bar->setRange(0, 0);
  bar->setFixedWidth(160);
  layout->addStretch();
  layout->addWidget(bar, 0, Qt::AlignCenter);
  layout->addStretch();
  return box;
}

// The focus zoom divides by width and height, so a rectangle without area is replaced by a unit
// square around its centre. A point at (10, 20) becomes the square from (9.5, 19.5) to (10.5,
// 20.5).
QRectF atLeastUnitSquare(QRectF rect) {
  if (rect.width() > 0 && rect.height() > 0) return rect;
  const QPointF centre = rect.center();
  return {centre.x() - 0.5, centre.y() - 0.5, 1, 1};
}

}  // namespace

ReviewDocumentPreviewView::ReviewDocumentPreviewView(std::shared_ptr<const ReviewDocumentPreview> preview,
                                                     std::optional<QString> studySetDirectory, QWidget* parent)
    : QWidget(parent),
      _preview(std::move(preview)),
      _studySetDirectory(std::move(studySetDirectory)),
      _pdfViewerController(std::make_shared<PdfViewerController>()),
      _painterContext(std::make_shared<ReviewDocumentPagePainters::Context>()),
      _pageInks(std::make_shared<ReviewDocumentPageInks>([view = QPointer(this)] {
        // The controller is read through the view at the time of the call, because a change of
        // document replaces it.
        if (view) view->_pdfViewerController->pdfDrawRefresh();
      })),
      _pageResourceCache(std::make_unique<PdfPageResourceCache>()) {
  setObjectName(QStringLiteral("review_document_preview_container"));
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  // The listener is kept in a member because removing it from a controller takes the same shared
  // pointer that was added.
  _viewerListener = std::make_shared<const std::function<void()>>([view = QPointer(this)] {
    if (view) view->_scheduleVisibleImageUpdate();
  });
  // The listener must exist before it is attached, and both must be done before the first build.
  _attachViewerListener();
  _rebuild();
}

void ReviewDocumentPreviewView::_attachViewerListener() { _pdfViewerController->addListener(_viewerListener); }

ReviewDocumentPreviewView::~ReviewDocumentPreviewView() {
  // The viewer goes before the sources of its inserted pages are closed.
  _clearBody();
  _pdfViewerController->removeListener(_viewerListener);
  PdfExImageCache::instance().clearVisiblePaths(this);
  // Closing is asynchronous and outlasts this object. The cache is passed as a parameter, not
  // captured, because a coroutine keeps its parameters in its own frame while the captures of a
  // temporary lambda would be gone after the first suspension.
  tk::detach(
      [](std::unique_ptr<PdfPageResourceCache> cache) -> QCoro::Task<> { co_await cache->disposeAsync(); }(
          std::move(_pageResourceCache)),
      QStringLiteral("closing the review preview's page sources"));
}

// Tells whether two previews show the same answer spot, for example a.pdf::c1::textExtract.
// Strokes, layers and page settings are not part of it, so a change in those alone does not count
// as a new spot.
QString ReviewDocumentPreviewView::_buildPreviewSignature(const ReviewDocumentPreview* preview) {
  if (!preview) return QStringLiteral("empty");
  const QString type = preview->anchor.type == ReviewDocumentAnchorType::rectangleExtract ? QStringLiteral("rectangleExtract")
                                                                                         : QStringLiteral("textExtract");
  return preview->filePathName + QStringLiteral("::") + preview->anchorContentId + QStringLiteral("::") + type;
}

bool ReviewDocumentPreviewView::_isCanvas() const {
  return _preview && _preview->documentType == DocumentType::infiniteCanvas;
}

// A stored name that leads out of the study set's folder names no file.
QString ReviewDocumentPreviewView::_documentFilePath() const {
  return tk::StoredPath::resolve(_studySetDirectory.value_or(QString()), _preview->filePathName).value_or(QString());
}

// A reference is returned, so the fallback is a static object that outlives the call.
const QTransform& ReviewDocumentPreviewView::canvasMatrix() const {
  static const QTransform identity;
  return _canvas ? _canvas->matrix() : identity;
}

// The old body is deleted at once rather than later, so its viewer no longer runs when the caller
// goes on to change what the viewer reads. The zoom buttons belonged to that body.
void ReviewDocumentPreviewView::_clearBody() {
  if (_body) delete _body.data();
  _zoomActions.clear();
}

// The checks go from the missing preview to the missing file, and later ones rely on earlier ones:
// the file path can be formed only when there is a preview. A canvas needs no file, since its
// content comes from the preview's scene, but it does need the study set's folder for pictures.
void ReviewDocumentPreviewView::_rebuild() {
  _clearBody();
  _scheduleVisibleImageUpdate();
  _updatePainterContext();
  QWidget* body = nullptr;
  if (!_preview) {
    body = _buildMessageState(neutralGrey, QStringLiteral("当前答案卡未关联可定位文档位置"));
  } else if (!_preview->documentExists) {
    body = _buildMessageState(errorRed, QStringLiteral("文档加载失败"), QStringLiteral("当前答案卡关联的文档记录不存在"));
  } else if (!_studySetDirectory || _studySetDirectory->trimmed().isEmpty()) {
    body = _buildMessageState(errorRed, QStringLiteral("文档加载失败"), QStringLiteral("当前学习集目录不可用"));
  } else if (!_isCanvas() && (_documentFilePath().isEmpty() || !QFileInfo::exists(_documentFilePath()))) {
    body = _buildMessageState(errorRed, QStringLiteral("文档加载失败"),
                              QStringLiteral("未找到文档文件：") + _preview->filePathName);
  } else {
    body = _buildPreviewBody();
  }
  _body = body;
  _layout->addWidget(body);
}

// The new values are assigned into the existing context object instead of replacing the pointer.
// The page painters of a running viewer hold that pointer, so they see the change at their next
// paint without new viewer parameters.
void ReviewDocumentPreviewView::_updatePainterContext() {
  auto context = std::make_shared<ReviewDocumentPagePainters::Context>();
  context->preview = _preview;
  context->studySetDirectory = _studySetDirectory;
  context->darkMode = HomeDesign::isDark(*this);
  context->invertCanvasColors = CanvasNightMode::shouldInvertCanvasContent(*this);
  context->canvasBackground = CanvasNightMode::resolveCanvasBackgroundColor(*this);
  // The controller is held weakly, so the context does not keep a replaced one alive. The layout
  // pointer is meant for use within one paint and is not to be stored.
  context->layout = [controller = std::weak_ptr(_pdfViewerController)]() -> const PdfPageLayout* {
    const auto living = controller.lock();
    return living && living->isReady() ? &living->layout() : nullptr;
  };
  context->refresh = [view = QPointer(this)] {
    // Pictures can finish loading before the viewer is ready; nothing has been drawn by then, so
    // the refresh is skipped.
    if (view && view->_pdfViewerController->isReady()) view->_pdfViewerController->pdfDrawRefresh();
  };
  context->inks = _pageInks;
  *_painterContext = std::move(*context);
}

QWidget* ReviewDocumentPreviewView::_buildMessageState(QRgb color, const QString& message, const QString& detail) {
  auto* state = new QWidget(this);
  state->setObjectName(QStringLiteral("review_document_message"));
  auto* layout = new QVBoxLayout(state);
  layout->addStretch();
  auto* title = new QLabel(message, state);
  title->setObjectName(QStringLiteral("review_document_message_title"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 600; color: %1; }").arg(cssColor(color)));
  layout->addWidget(title);
  // A detail of nothing but spaces is treated as none, so no gap is left under the title.
  if (!detail.trimmed().isEmpty()) {
    layout->addSpacing(8);
    auto* text = new QLabel(detail, state);
    text->setObjectName(QStringLiteral("review_document_message_detail"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; color: %1; }").arg(cssColor(HomeDesign::secondaryText(*this).rgba())));
    layout->addWidget(text);
  }
  layout->addStretch();
  return state;
}

// The canvas is placed in the frame right away, whereas the PDF viewer arrives later, once its
// page sources are loaded. Until then the frame holds a progress bar.
QWidget* ReviewDocumentPreviewView::_buildPreviewBody() {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(_buildHeader());
  auto* frame = new QFrame(body);
  frame->setObjectName(QStringLiteral("review_document_preview_viewer"));
  const QColor background = CanvasNightMode::resolveViewportBackgroundColor(*this);
  frame->setStyleSheet(QStringLiteral("QFrame#review_document_preview_viewer { border: 1px solid %1; border-radius: 16px;"
                                      " background: %2; }")
                           .arg(HomeDesign::border(*this).name(), background.name()));
  auto* frameLayout = new QVBoxLayout(frame);
  // One pixel is left free on every side so that the content does not cover the frame's border.
  frameLayout->setContentsMargins(1, 1, 1, 1);
  column->addWidget(frame, 1);
  if (_isCanvas())
    frameLayout->addWidget(_buildInfiniteCanvasPreview());
  else
    _showPdfViewer(frame);
  return body;
}

// The preview must be set, as its display name is read here. The buttons start their work
// detached, because a click handler cannot wait for a coroutine.
QWidget* ReviewDocumentPreviewView::_buildHeader() {
  auto* header = new QFrame(this);
  header->setObjectName(QStringLiteral("review_document_header"));
  header->setStyleSheet(QStringLiteral("QFrame#review_document_header { border: 1px solid %1; border-radius: 12px;"
                                       " background: %2; } QLabel, QToolButton { color: %3; }"
                                       " QToolButton:disabled { color: %4; }")
                            .arg(HomeDesign::border(*this).name(), HomeDesign::surface(*this).name(),
                                 HomeDesign::primaryText(*this).name(), HomeDesign::hintTextColor(*this).name()));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(12, 6, 8, 6);
  auto* icon = new QLabel(IconGlyph::text(documentIcon), header);
  icon->setFont(IconGlyph::font(20));
  row->addWidget(icon);
  auto* name = new ElidedLabel(_preview->displayName(), header);
  name->setObjectName(QStringLiteral("review_document_name"));
  row->addWidget(name, 1);
  row->addWidget(_buildZoomAction(zoomOutIcon, QStringLiteral("缩小"), [this] {
    tk::detach(changeZoomAsync(false), QStringLiteral("a review preview zoom"));
  }));
  _zoomLabel = new QLabel(zoomText(), header);
  _zoomLabel->setObjectName(QStringLiteral("review_document_zoom"));
  _zoomLabel->setAlignment(Qt::AlignCenter);
  _zoomLabel->setMinimumWidth(56);
  row->addWidget(_zoomLabel);
  row->addWidget(_buildZoomAction(zoomInIcon, QStringLiteral("放大"), [this] {
    tk::detach(changeZoomAsync(true), QStringLiteral("a review preview zoom"));
  }));
  row->addWidget(_buildZoomAction(locateIcon, QStringLiteral("定位到当前答案摘录"), [this] {
    tk::detach(focusPreviewAsync(), QStringLiteral("locating the review answer"));
  }));
  return header;
}

// A button starts disabled while no zoom is known and is kept in a list, so that the first zoom
// reported can enable it. After a rebuild within the same document the zoom is still known and the
// buttons start enabled.
QToolButton* ReviewDocumentPreviewView::_buildZoomAction(char32_t icon, const QString& tooltip,
                                                         std::function<void()> action) {
  auto* button = new QToolButton(this);
  button->setText(IconGlyph::text(icon));
  button->setFont(IconGlyph::font(20));
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setEnabled(_hasZoom);
  connect(button, &QToolButton::clicked, this, std::move(action));
  _zoomActions.emplace_back(button);
  return button;
}

// The factor is shown as a rounded percentage: 1.256 reads 126%. Dashes stand in until a zoom has
// been reported.
QString ReviewDocumentPreviewView::zoomText() const {
  return _hasZoom ? QString::number(std::lround(_zoom * 100)) + '%' : QStringLiteral("--%");
}

void ReviewDocumentPreviewView::_setZoom(double zoom) {
  _hasZoom = true;
  _zoom = zoom;
  if (_zoomLabel) _zoomLabel->setText(zoomText());
  for (const auto& button : _zoomActions)
    if (button) button->setEnabled(true);
}

// Gesture callbacks arrive in quick succession, so for a PDF a change below 0.001 does not touch
// the widgets. The first known zoom is passed on whatever its value, because it also enables the
// buttons.
void ReviewDocumentPreviewView::_syncZoomState() {
  if (_isCanvas()) {
    if (_canvas) _setZoom(PanZoomSurface::zoomOf(_canvas->matrix()));
    return;
  }
  // The controller's zoom is read only from a ready viewer; before that the header keeps its last
  // text.
  if (!_pdfViewerController->isReady()) return;
  const double zoom = _pdfViewerController->currentZoom();
  if (_hasZoom && std::abs(_zoom - zoom) < 0.001) return;
  _setZoom(zoom);
}

// PDF.

PdfViewerParams ReviewDocumentPreviewView::_buildPdfViewerParams() {
  // The viewer calls these functions later and on its own schedule, so they hold the view through
  // a guarded pointer and check it first.
  PdfViewerParams params;
  const bool dark = HomeDesign::isDark(*this);
  params.pageMargin = pageMargin;
  params.backgroundColor = CanvasNightMode::resolveViewportBackgroundColor(*this);
  params.invertPdfPageColors = CanvasNightMode::shouldInvertCanvasContent(*this);
  params.darkMode = dark;
  params.pageLayoutProvider = [view = QPointer(this)](const std::vector<std::shared_ptr<PdfPage>>& pages,
                                                      const PdfViewerParams& settings) {
    // With the view gone there is no preview to lay out by, and the plain layout of the file's own
    // pages still gives the viewer a valid result.
    if (!view) return PdfPageLayout::layoutPages(PdfPageLayout::Pages(pages.begin(), pages.end()), settings.pageMargin);
    ReviewPdfLayoutResult result = ReviewDocumentPreviewHelper::buildLayout(
        *view->_preview, pages, settings.pageMargin, view->_pageResourceCache.get(), view->_studySetDirectory.value_or(QString()));
    // The entries are kept beside the layout because their indexes match its page rectangles.
    // Anchor and picture positions are looked up through both, so they must be replaced together
    // with every new layout.
    view->_layoutPages = std::move(result.pages);
    return std::move(result.layout);
  };
  params.maxScale = 6;
  params.minScale = 0.1;
  params.boundaryMargin.reset();
  params.textSelectionEnabled = false;
  params.pageShadow.reset();
  params.scaleEnabled = true;
  params.interactionUpdateCallback = [view = QPointer(this)](const PdfViewerScaleUpdate&) {
    if (view) view->_syncZoomState();
  };
  // From here until the end callback the ink images are only drawn transformed. An end without the
  // matching call below would leave the strokes at the resolution they had before the gesture.
  params.interactionStartCallback = [view = QPointer(this)](const PdfViewerInteractionStart&) {
    if (view) view->_pageInks->setInteractionActive(true);
  };
  params.interactionEndCallback = [view = QPointer(this)](const PdfViewerInteractionEnd&) {
    if (!view) return;
    view->_pageInks->setInteractionActive(false);
    view->_syncZoomState();
  };
  // This is the first moment at which layout and view size are known, so the answer is focused
  // here and not when the viewer is created. The focus is forced, since a rebuilt viewer starts at
  // its own position even if the same answer was focused before.
  params.viewerReadyCallback = [view = QPointer(this)](const std::shared_ptr<PdfDocument>&, PdfViewerController&) {
    if (!view) return;
    view->_syncZoomState();
    tk::detach(view->_focusPreviewAsync(true), QStringLiteral("focusing the review answer"));
  };
  params.preserveWidthOnResize = false;
  // The limit is 100 × 1024 × 1024 bytes.
  params.maxImageBytesCached = 104857600;
  params.loadingBannerBuilder = [](QWidget* parent, qint64, std::optional<qint64>) { return progressIndicator(parent); };
  params.errorBannerBuilder = [view = QPointer(this)](QWidget* parent, const QString& error) -> QWidget* {
    if (!view) return new QWidget(parent);
    // The message is built as a child of the view and then handed to the parent the viewer gives,
    // which from then on owns it.
    QWidget* state = view->_buildMessageState(errorRed, QStringLiteral("文档加载失败"), error);
    state->setParent(parent);
    return state;
  };
  // Both lists capture the shared context object, which is why later updates must change that
  // object in place.
  params.pageUnderlayPainters = ReviewDocumentPagePainters::underlayPainters(_painterContext);
  params.pageOverlayPainters = ReviewDocumentPagePainters::overlayPainters(_painterContext);
  params.studySetFolder = _studySetDirectory;
  return params;
}

// The signature joins the folder with the id and picture path of each inserted page, such as
// dir:p1:a.png,p2:. It stands for the set of page sources to be loaded.
void ReviewDocumentPreviewView::_showPdfViewer(QWidget* frame) {
  QString signature = _studySetDirectory.value_or(QString()) + ':';
  QStringList pages;
  for (const ExPage& page : _preview->scene.exPages) pages << page.id + ':' + page.picturePath.value_or(QString());
  signature += pages.join(',');
  auto* indicator = progressIndicator(frame);
  frame->layout()->addWidget(indicator);
  // With unchanged sources the load is still run, but only on the next turn of the event loop,
  // after the rebuild has put the new body into the layout. The frame is guarded, as another
  // rebuild may delete it before then.
  if (signature == _pageResourceSignature) {
    QTimer::singleShot(0, this, [this, frame = QPointer<QWidget>(frame)] { tk::detach(_loadPageResourcesAsync(frame)); });
    return;
  }
  _pageResourceSignature = signature;
  tk::detach(_loadPageResourcesAsync(frame), QStringLiteral("loading the review preview's page sources"));
}

// The frame is passed as a guarded pointer because a rebuild during the load deletes it. The later
// rebuild starts a load for its own frame, and this one then ends without creating a viewer.
QCoro::Task<> ReviewDocumentPreviewView::_loadPageResourcesAsync(QPointer<QWidget> frame) {
  QPointer<ReviewDocumentPreviewView> self(this);
  std::optional<QString> failure;
  try {
    co_await _pageResourceCache->loadAsync(_preview->scene.exPages, _studySetDirectory.value_or(QString()));
  } catch (const std::exception& error) {
    // The error is kept as text and shown after the checks below, since the view may no longer
    // exist when the load fails.
    failure = QString::fromUtf8(error.what());
  }
  // The view comes first: if it is gone, no member may be read any more.
  if (!self || !frame) co_return;
  // Taking an item out of a layout passes it to the caller, so both the progress bar and its
  // layout item are deleted here.
  while (QLayoutItem* item = frame->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (failure) {
    auto* label = new QLabel(QStringLiteral("PDF 资源加载失败：") + *failure, frame);
    label->setObjectName(QStringLiteral("review_document_resource_error"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    frame->layout()->addWidget(label);
    co_return;
  }
  // The parameters are built only now, after the wait, so they carry the colours and folder that
  // hold at this time. The controller is the one the listener is attached to.
  _viewer = PdfViewer::file(_documentFilePath(), _pdfViewerController, _buildPdfViewerParams(), frame);
  _viewer->setObjectName(QStringLiteral("review_document_pdf_") + _preview->filePathName + '_' + _preview->anchor.contentId);
  frame->layout()->addWidget(_viewer);
}

// The smaller of the two ratios is used so that the whole rectangle fits. A view of 800 × 600 and
// a rectangle of 200 × 100 give 560 / 200 = 2.8 and 420 / 100 = 4.2, so the zoom is 2.8. Only the
// lower limit is applied here.
double ReviewDocumentPreviewView::_calculatePreviewFocusZoom(QRectF rect) const {
  const QSizeF view = _pdfViewerController->viewSize();
  const double w = std::max(rect.width(), 1.0);
  const double h = std::max(rect.height(), 1.0);
  const double zoom = std::min(view.width() * focusFill / w, view.height() * focusFill / h);
  return std::max(zoom, _pdfViewerController->minScale());
}

QCoro::Task<> ReviewDocumentPreviewView::focusPreviewAsync() { return _focusPreviewAsync(true); }

QCoro::Task<> ReviewDocumentPreviewView::_focusPreviewAsync(bool force) {
  QPointer<ReviewDocumentPreviewView> self(this);
  if (!_preview) co_return;
  if (_isCanvas()) {
    _focusCanvasPreview();
    co_return;
  }
  // The page entries are filled by the layout callback, and without them the anchor's page cannot
  // be found.
  if (!_pdfViewerController->isReady() || _layoutPages.empty()) co_return;
  const QString signature = _buildPreviewSignature(_preview.get());
  // Without force, an answer that was already focused is left alone, so the user's own scrolling
  // is not undone.
  if (!force && signature == _lastFocusedSignature) co_return;
  const auto rect =
      ReviewDocumentPreviewHelper::resolveAnchorRectInDocument(_layoutPages, _pdfViewerController->layout(), *_preview);
  // An anchor whose pages are not laid out leaves the last focused signature as it was, so a later
  // attempt is not taken for a repeat.
  if (!rect) co_return;
  _lastFocusedSignature = signature;
  co_await _focusPdfPreviewRectAsync(*rect);
  // The view may have been deleted while the movement ran.
  if (self) _syncZoomState();
}

// The rectangle is taken by value and the controller copied to a local, so that both last through
// the wait even when the view is deleted or switches to another controller.
QCoro::Task<> ReviewDocumentPreviewView::_focusPdfPreviewRectAsync(QRectF rect) {
  const QRectF target = atLeastUnitSquare(rect);
  const auto controller = _pdfViewerController;
  co_await controller->goTo(controller->calcMatrixFor(target.center(), _calculatePreviewFocusZoom(target)));
}

QCoro::Task<> ReviewDocumentPreviewView::changeZoomAsync(bool zoomIn) {
  QPointer<ReviewDocumentPreviewView> self(this);
  if (_isCanvas()) {
    _changeCanvasZoom(zoomIn);
    co_return;
  }
  // The local copy keeps this controller alive across the wait, even if a new document replaces
  // the member meanwhile.
  const auto controller = _pdfViewerController;
  if (!controller->isReady()) co_return;
  if (zoomIn)
    co_await controller->zoomUp();
  else
    co_await controller->zoomDown();
  if (self) _syncZoomState();
}

// Canvas.

QWidget* ReviewDocumentPreviewView::_buildInfiniteCanvasPreview() {
  // The three colour settings are taken once, when the surface is made, while preview, folder and
  // revision are read from the view at each paint.
  const bool dark = HomeDesign::isDark(*this);
  const bool invert = CanvasNightMode::shouldInvertCanvasContent(*this);
  const QColor background = CanvasNightMode::resolveCanvasBackgroundColor(*this);
  auto* surface = new PanZoomSurface(
      canvasMinScale, canvasMaxScale,
      [this, dark, invert, background](QPainter& canvas, QSize size, const QTransform& matrix) {
        ReviewInfiniteCanvasPainter({.revision = _canvasRevision,
                                     .backgroundColor = background,
                                     .darkMode = dark,
                                     .invertCanvasColors = invert,
                                     .onImageLoaded =
                                         [view = QPointer(this)] {
                                           if (!view || !view->_canvas) return;
                                           // The revision goes up along with the repaint request,
                                           // so the painter is handed a different number once a
                                           // picture has arrived.
                                           ++view->_canvasRevision;
                                           view->_canvas->update();
                                         },
                                     .preview = _preview,
                                     .studySetDirectory = _studySetDirectory,
                                     .onViewportChanged = [this](const QRectF& shown) { _updateVisibleImages(shown); },
                                     .strokeBounds = &_strokeBounds,
                                     .deferGeometry = true})
            .paint(canvas, size, matrix);
      },
      this);
  surface->setObjectName(QStringLiteral("review_document_canvas"));
  // The initial matrix depends on the surface's size, which is not known here, so it is set on the
  // first resize with a real size.
  surface->onResized = [this](QSize size) { _onCanvasResized(size); };
  surface->onInteraction = [this] { _syncZoomState(); };
  _canvas = surface;
  // Strokes are painted with deferred geometry, so the surface has to be painted again when
  // geometry arrives. Assigning a new object also drops the one tied to an earlier surface.
  _strokeGeometryArrivals = std::make_unique<ReviewStrokeGeometryArrivals>([surface = QPointer(surface)] {
    if (surface) surface->update();
  });
  return surface;
}

void ReviewDocumentPreviewView::_onCanvasResized(QSize size) {
  // The size is stored even when the matrix is left alone, because focusing and the search for
  // visible pictures use it.
  _canvasViewSize = size;
  // The starting matrix is set only once per document, so that later resizes keep the position the
  // user moved to.
  if (_canvasMatrixInitialized || size.width() <= 0 || size.height() <= 0 || !_canvas) return;
  _canvas->setMatrix(_buildInitialCanvasMatrix(*_preview, size));
  _canvasMatrixInitialized = true;
  QTimer::singleShot(0, this, [this] { _syncZoomState(); });
}

// Accepts a JSON array of at least 16 numbers and uses the first 16. Parsing is told not to throw;
// broken text gives a value that is not an array and so ends in none, as does blank text.
std::optional<QTransform> ReviewDocumentPreviewView::_tryParseSavedCanvasMatrix(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  const tk::Json json = tk::Json::parse(text.toStdString(), nullptr, false);
  if (!json.is_array() || json.size() < 16) return std::nullopt;
  double m[16];
  for (int i = 0; i < 16; ++i) {
    // Only numbers written as floating point pass: 1.0 is accepted, while a plain 1 makes the
    // whole matrix invalid.
    if (!json[static_cast<std::size_t>(i)].is_number_float()) return std::nullopt;
    m[i] = json[static_cast<std::size_t>(i)].get<double>();
  }
  // Column-major 4×4; only a matrix that keeps the plane and adds no
  // perspective becomes the 2-D view matrix.
  const bool affine2d = m[2] == 0 && m[3] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 0 && m[9] == 0 && m[10] == 1 &&
                        m[11] == 0 && m[14] == 0 && m[15] == 1;
  for (const double value : m)
    if (!std::isfinite(value)) return std::nullopt;
  if (!affine2d) return std::nullopt;
  // The first two columns carry scale and shear and the last one the translation. With 2.0 at
  // indexes 0 and 5 and -100.0 at index 12, the point (80, 0) is shown at (60, 0).
  return QTransform(m[0], m[1], m[4], m[5], m[12], m[13]);
}

// A saved position wins over the default, which puts the scene point (sceneOffset, sceneOffset) in
// the middle of the view. That point is the origin of the stored canvas coordinates, as the focus
// matrix adds the same offset.
QTransform ReviewDocumentPreviewView::_buildInitialCanvasMatrix(const ReviewDocumentPreview& preview, QSizeF size) {
  if (const auto saved = _tryParseSavedCanvasMatrix(preview.position)) return *saved;
  return QTransform::fromTranslate(size.width() / 2 - sceneOffset, size.height() / 2 - sceneOffset);
}

// An anchor counts only when it is a single rectangle. Several entries or rectangles, and text
// extracts, give none, and the caller falls back to the saved view or the content.
std::optional<QRectF> ReviewDocumentPreviewView::_resolveCanvasAnchorRect(const ReviewDocumentAnchor& anchor) {
  if (anchor.type != ReviewDocumentAnchorType::rectangleExtract || anchor.rectExtractData.size() != 1 ||
      anchor.rectExtractData.front().rect.size() != 1)
    return std::nullopt;
  const RectExtractPos& pos = anchor.rectExtractData.front().rect.front();
  return QRectF(pos.offset, QSizeF(pos.width, pos.height));
}

// Gives the rectangle around everything in the layers, or none when there is nothing, which the
// caller must tell apart from an empty rectangle at the origin.
std::optional<QRectF> ReviewDocumentPreviewView::_resolveCanvasContentBounds(const ReviewDocumentPreview& preview) {
  std::optional<QRectF> bounds;
  auto add = [&bounds](const QRectF& rect) { bounds = bounds ? bounds->united(rect) : rect; };
  for (const ReviewDocumentLayerPreview& layer : preview.scene.layers) {
    // An object's offset is its centre, so half the size is taken off to reach the corner.
    // Rotation is not considered here.
    for (const auto& object : layer.drawObjects)
      add(QRectF(object.offsetX - object.width / 2, object.offsetY - object.height / 2, object.width, object.height));
    for (const auto& path : layer.drawPaths) {
      const auto& points = path.stroke->pointList()->points();
      if (points.empty()) continue;
      // The extremes start from the first point and not from zero; otherwise a stroke far from the
      // origin would stretch its box back to it. This is why strokes without points are skipped
      // before.
      double left = points.front().x, right = left, top = points.front().y, bottom = top;
      for (const auto& point : points) {
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
      }
      const QRectF box(QPointF(left, top), QPointF(right, bottom));
      // The points mark the middle of the stroke, so the box grows by its width, and by at least
      // 24 for thin strokes. A dot with a width of 3 thus gets a box of 48 × 48.
      const double grow = std::max(path.stroke->baseStrokeWidth, 24.0);
      add(box.translated(path.stroke->offsetXOfPage, path.stroke->offsetYOfPage).adjusted(-grow, -grow, grow, grow));
    }
    for (const auto& tape : layer.tapes)
      add(QRectF(tape.start, tape.end).normalized().adjusted(-tape.width, -tape.width, tape.width, tape.width));
  }
  return bounds;
}

// The rectangle's centre is moved by the scene offset and then mapped to the middle of the view.
// For a view 1000 wide and a zoom of 2, a centre at x = 300 gives a shift of 500 - 600 = -100, and
// 2 × 300 - 100 is 500 again. The zoom is kept within the canvas limits, so a very large rectangle
// may not fit completely.
QTransform ReviewDocumentPreviewView::_buildCanvasFocusMatrix(QRectF rect, QSizeF viewSize) {
  const QRectF target = atLeastUnitSquare(rect);
  const double zoom = std::clamp(std::min(focusFill * viewSize.width() / target.width(),
                                          focusFill * viewSize.height() / target.height()),
                                 canvasMinScale, canvasMaxScale);
  const QPointF centre = target.center() + QPointF(sceneOffset, sceneOffset);
  return QTransform(zoom, 0, 0, zoom, viewSize.width() / 2 - zoom * centre.x(), viewSize.height() / 2 - zoom * centre.y());
}

void ReviewDocumentPreviewView::_focusCanvasPreview() {
  // The size is unknown until the first resize, and a matrix made from an empty view would have no
  // usable zoom.
  if (!_canvas || !(_canvasViewSize.width() > 0) || !(_canvasViewSize.height() > 0)) return;
  // The target is chosen in order: the anchor rectangle, the saved view, the bounds of the
  // content, and for an empty canvas an area of 480 × 360 around the origin.
  if (const auto anchor = _resolveCanvasAnchorRect(_preview->anchor))
    _canvas->setMatrix(_buildCanvasFocusMatrix(*anchor, _canvasViewSize));
  else if (const auto saved = _tryParseSavedCanvasMatrix(_preview->position))
    _canvas->setMatrix(*saved);
  else
    _canvas->setMatrix(_buildCanvasFocusMatrix(
        _resolveCanvasContentBounds(*_preview).value_or(QRectF(QPointF(-240, -180), QPointF(240, 180))), _canvasViewSize));
  _syncZoomState();
}

void ReviewDocumentPreviewView::_changeCanvasZoom(bool zoomIn) {
  if (!_canvas || width() <= 0 || height() <= 0) return;
  // The scene point shown at half the widget's width and height stays where it is while the zoom
  // changes. With no shift, a zoom of 1 and a width of 600, the point is x = 300; zooming to 1.2
  // gives a shift of 300 - 360 = -60, and 1.2 × 300 - 60 is 300.
  const QPointF half(width() / 2.0, height() / 2.0);
  const QTransform matrix = _canvas->matrix();
  const QPointF pivot = matrix.inverted().map(half);
  // The step is a factor, so zooming in and then out returns to the same zoom unless a limit was
  // reached in between.
  const double zoom = std::clamp(PanZoomSurface::zoomOf(matrix) * (zoomIn ? canvasZoomStep : 1 / canvasZoomStep),
                                 canvasMinScale, canvasMaxScale);
  _canvas->setMatrix(QTransform(zoom, 0, 0, zoom, half.x() - zoom * pivot.x(), half.y() - zoom * pivot.y()));
  _syncZoomState();
}

// Configuration.

void ReviewDocumentPreviewView::_resetDocumentState() {
  // The pictures this view reported belong to the old document, so they are withdrawn before the
  // new one reports its own.
  PdfExImageCache::instance().clearVisiblePaths(this);
  // The listener leaves the old controller before the member is replaced, as afterwards the old
  // one could no longer be reached. A fresh controller also means not ready, so nothing reads the
  // old layout in the time before the new viewer is there.
  _pdfViewerController->removeListener(_viewerListener);
  _pdfViewerController = std::make_shared<PdfViewerController>();
  _attachViewerListener();
  _layoutPages.clear();
  _hasZoom = false;
  _zoom = 1.0;
  _canvasViewSize = {};
  _canvasMatrixInitialized = false;
}

void ReviewDocumentPreviewView::setConfiguration(std::shared_ptr<const ReviewDocumentPreview> preview,
                                                 std::optional<QString> studySetDirectory) {
  // The old file name and signature are read before the members change, since the decisions below
  // compare old with new.
  const QString oldFile = _preview ? _preview->filePathName : QString();
  const QString newFile = preview ? preview->filePathName : QString();
  const QString oldSignature = _buildPreviewSignature(_preview.get());
  const bool directoryChanged = studySetDirectory != _studySetDirectory;
  // The cached bounds belong to the strokes of one preview object and are dropped when another
  // takes its place, even for the same document.
  if (preview != _preview) _strokeBounds.clear();
  _preview = std::move(preview);
  _studySetDirectory = std::move(studySetDirectory);
  // Another answer in the same file keeps the controller and the known zoom; only a new file or a
  // missing preview starts from scratch.
  if (oldFile != newFile || !_preview) _resetDocumentState();
  // When the answer spot and the folder are unchanged, only the painter context is renewed. The
  // existing body stays, and with it the user's position and zoom.
  if (oldSignature == _buildPreviewSignature(_preview.get()) && !directoryChanged) {
    _updatePainterContext();
    return;
  }
  // The next focus must not be skipped as a repeat, so the record is cleared before the rebuild.
  _lastFocusedSignature.reset();
  _rebuild();
  // A new viewer focuses once it is ready; a canvas after its first layout.
  if (_isCanvas()) QTimer::singleShot(0, this, [this] { _focusCanvasPreview(); });
}

// Pictures.

QRectF ReviewDocumentPreviewView::_previewPictureBounds(const ReviewDocumentDrawObjectPreview& object) {
  // Gives the upright box around a turned picture. A picture of 100 × 40 turned by a quarter has
  // cosine 0 and sine 1 and so takes up 40 × 100 around the same centre.
  const double c = std::abs(std::cos(object.radian));
  const double s = std::abs(std::sin(object.radian));
  const double w = object.width * c + object.height * s;
  const double h = object.width * s + object.height * c;
  return {object.offsetX - w / 2, object.offsetY - h / 2, w, h};
}

void ReviewDocumentPreviewView::_scheduleVisibleImageUpdate() {
  // Scrolling notifies many times in one turn of the event loop, and the flag folds these into a
  // single update.
  if (_visibleImageUpdateScheduled) return;
  _visibleImageUpdateScheduled = true;
  QTimer::singleShot(0, this, [this] {
    // The flag is cleared before the update, so that a request made while it runs is scheduled
    // again and not lost.
    _visibleImageUpdateScheduled = false;
    _updateVisibleImages();
  });
}

// Maps each visible picture file to the size in device pixels at which it is shown. An empty map
// means that nothing is visible, or that view or document are not ready.
std::map<QString, QSizeF> ReviewDocumentPreviewView::_visiblePictureSizes(std::optional<QRectF> canvasViewport) const {
  std::map<QString, QSizeF> sizes;
  if (!_preview || !_preview->documentExists || !_studySetDirectory) return sizes;
  std::optional<QRectF> shown;
  double scale = 1;
  const bool canvas = _isCanvas();
  if (canvas) {
    if (!_canvas) return sizes;
    // The painter passes the area it has just drawn; a call from the timer has none and works it
    // out from the surface's size and matrix.
    shown = canvasViewport ? *canvasViewport
                           : ReviewInfiniteCanvasPainter::visibleCanvasRect(_canvasViewSize.toSize(), _canvas->matrix());
    scale = PanZoomSurface::zoomOf(_canvas->matrix());
  } else if (_pdfViewerController->isReady()) {
    shown = _pdfViewerController->visibleRect();
    scale = _pdfViewerController->currentZoom();
  }
  // Written as a negated comparison, so that a NaN size is turned away as well.
  if (!shown || !(shown->width() > 0) || !(shown->height() > 0)) return sizes;
  const double ratio = devicePixelRatioF();
  for (const ReviewDocumentLayerPreview& layer : _preview->scene.layers) {
    for (const ReviewDocumentDrawObjectPreview& object : layer.drawObjects) {
      if (object.type != ReviewDocumentDrawObjectType::picture || object.pictureData.value_or(QString()).trimmed().isEmpty())
        continue;
      QRectF bounds = _previewPictureBounds(object);
      if (!canvas) {
        // On a PDF the visible rectangle is in document coordinates while objects are stored
        // relative to their page, so the page origin is added. Canvas objects are compared as they
        // are stored.
        const auto origin = ReviewDocumentPreviewHelper::pageOriginInDocument(_layoutPages, _pdfViewerController->layout(),
                                                                             object.pageNumber);
        if (!origin) continue;
        bounds.translate(*origin);
      }
      if (!bounds.intersects(*shown)) continue;
      const auto path = ReviewPicturePath::resolve(_studySetDirectory, *object.pictureData);
      if (!path) continue;
      // A picture 200 wide at a zoom of 1.5 on a screen with a ratio of 2 needs 600 pixels.
      const QSizeF size(object.width * scale * ratio, object.height * scale * ratio);
      auto& kept = sizes[*path];
      // A file can be shown more than once, and the largest width and height are kept: uses of 600
      // × 100 and 300 × 400 ask for 600 × 400. A new map entry starts with a negative size, so the
      // first use always replaces it.
      kept = QSizeF(std::max(kept.width(), size.width()), std::max(kept.height(), size.height()));
    }
  }
  return sizes;
}

void ReviewDocumentPreviewView::_updateVisibleImages(std::optional<QRectF> canvasViewport) {
  // The address of this view is the key for its pictures in the shared cache, and the same key
  // withdraws them on reset and destruction. The callback may come after the view is gone, hence
  // the guarded pointer.
  PdfExImageCache::instance().updateVisibleImages(this, _visiblePictureSizes(canvasViewport), [view = QPointer(this)] {
    if (!view) return;
    if (view->_pdfViewerController->isReady()) view->_pdfViewerController->pdfDrawRefresh();
    ++view->_canvasRevision;
    if (view->_canvas) view->_canvas->update();
  });
}
