/*
 * Hands the owner's calls to the viewer state it is attached to, and keeps only a non-owning
 * pointer to that state, the listener list, one signal connection and a notification flag. _attach
 * follows the state's transformation controller, so a matrix change travels from its changed
 * signal through _notifyListeners to the listeners. Calls made through attachedState() throw
 * std::logic_error when no state is attached, while the others answer false, none or empty, or do
 * nothing. The coordinate conversions combine the current matrix with the layout, so the ones that
 * need a layout also throw until the viewer has one.
 */
#include "folira/widgets/pdf_viewer_controller.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/widgets/pdf_matrix4_ext.h"
#include "folira/widgets/pdf_viewer_coordinates.h"
#include "folira/widgets/pdf_viewer_page_images.h"
#include "folira/widgets/pdf_viewer_state.h"
#include "folira/widgets/pdf_viewer_transformation_controller.h"

#include <algorithm>

// The connected lambda captures this and has no context object, so Qt would not drop it with the
// controller. Without this disconnect, a later matrix change would call into a destroyed object.
PdfViewerController::~PdfViewerController() { QObject::disconnect(_matrixConnection); }

PdfViewerState& PdfViewerController::attachedState() const {
  if (!_state) throw std::logic_error("PdfViewerController is not attached to a viewer");
  return *_state;
}

PdfDocumentListenable& PdfViewerController::documentListenable() const {
  return attachedState().documentListenable();
}

// The old connection is cut before the pointer changes, so one matrix change never notifies twice
// and a former state no longer reaches the listeners. A null state leaves the controller detached
// with its listeners kept, and they work again after the next attach.
void PdfViewerController::_attach(PdfViewerState* state) {
  QObject::disconnect(_matrixConnection);
  _state = state;
  if (_state)
    _matrixConnection = QObject::connect(&_state->transformationController(), &PdfViewerTransformationController::changed,
                                         [this] { _notifyListeners(); });
}

// Calls the listeners in the order they were added. While it runs, _notifying makes addListener,
// removeListener and a nested notification throw, so a listener must not register, unregister or
// change the matrix in a way that signals back synchronously.
void PdfViewerController::_notifyListeners() {
  if (_notifying) throw std::logic_error("PdfViewerController listeners changed while being notified");
  _notifying = true;
  const std::vector<PdfViewerControllerListener> listeners = _listeners;
  try {
    for (const PdfViewerControllerListener& listener : listeners) (*listener)();
  } catch (...) {
    _notifying = false;
    throw;
  }
  _notifying = false;
}

// Stricter than being attached: a state without a document is not ready. A true answer also
// implies a non-null _state, which is why pdfDrawRefresh, invalidate and setEnablePan use the
// pointer directly.
bool PdfViewerController::isReady() const { return _state && _state->document() != nullptr; }

void PdfViewerController::addListener(PdfViewerControllerListener listener) {
  if (_notifying) throw std::logic_error("PdfViewerController listeners changed while being notified");
  _listeners.push_back(std::move(listener));
}

// Compares the shared pointers, not the functions they hold, so the caller must keep the pointer
// it registered. One call removes one entry: a listener added twice needs two removals, and an
// unknown one is ignored.
void PdfViewerController::removeListener(const PdfViewerControllerListener& listener) {
  if (_notifying) throw std::logic_error("PdfViewerController listeners changed while being notified");
  const auto found = std::find(_listeners.begin(), _listeners.end(), listener);
  if (found != _listeners.end()) _listeners.erase(found);
}

const QTransform& PdfViewerController::value() const { return attachedState().transformationController().value(); }

// The matrix is brought into the safe range before it is stored, so value() may afterwards differ
// from what was passed in.
void PdfViewerController::setValue(const QTransform& matrix) {
  PdfViewerState& state = attachedState();
  state.transformationController().setValue(state._makeMatrixInSafeRange(matrix));
}

QTransform PdfViewerController::makeMatrixInSafeRange(const QTransform& matrix) const {
  return attachedState()._makeMatrixInSafeRange(matrix);
}

const PdfViewerParams& PdfViewerController::params() const { return attachedState().params(); }

std::shared_ptr<const PdfDocumentRef> PdfViewerController::documentRef() const { return attachedState().documentRef(); }

const PdfTextRenderBoxes& PdfViewerController::selectableRenderBoxes() const {
  // A reference is returned, so the detached case needs an object that outlives the call; this
  // shared empty one serves it.
  static const PdfTextRenderBoxes none;
  return _state ? _state->selectableRenderBoxes() : none;
}

// Turns the state's nullable layout into a reference or an exception. documentSize() and the page
// conversions below go through here and so fail the same way before the first layout.
const PdfPageLayout& PdfViewerController::layout() const {
  const PdfPageLayout* layout = attachedState().layout();
  if (!layout) throw std::logic_error("the viewer has no layout yet");
  return *layout;
}

QSizeF PdfViewerController::documentSize() const { return layout().documentSize; }

// Being attached is not enough, as the widget may not have a size yet. centerPosition, visibleRect
// and calcMatrixFor inherit this exception.
QSizeF PdfViewerController::viewSize() const {
  PdfViewerState& state = attachedState();
  if (!state.hasViewSize()) throw std::logic_error("the viewer has not been measured yet");
  return state.viewSize();
}

int PdfViewerController::pageCount() const { return attachedState().pageCount(); }

PdfPageLayout::Pages PdfViewerController::logicalPages() const { return attachedState()._logicalPages(); }

std::optional<int> PdfViewerController::pageNumber() const { return attachedState().currentPageNumber(); }

double PdfViewerController::currentZoom() const { return attachedState().currentZoom(); }

double PdfViewerController::minScale() const { return attachedState().minScale(); }

QPointF PdfViewerController::centerPosition() const { return PdfMatrix4Ext::calcPosition(value(), viewSize()); }

QRectF PdfViewerController::visibleRect() const { return PdfMatrix4Ext::calcVisibleRect(value(), viewSize()); }

void PdfViewerController::pdfDrawRefresh() {
  if (isReady()) _state->_repaintPages();
}

void PdfViewerController::invalidate() {
  if (isReady()) _state->_scheduleViewerUpdate();
}

void PdfViewerController::setEnablePan(bool enabled) {
  if (isReady()) _state->setPanEnabled(enabled);
}

void PdfViewerController::relayout() { attachedState().relayout(); }

// A plain function that returns the state's task, so on a detached controller the exception comes
// from the call itself and not from awaiting the result. The other moves below behave alike.
QCoro::Task<> PdfViewerController::goTo(QTransform matrix, int durationMs) {
  return attachedState()._goTo(matrix, durationMs);
}

QCoro::Task<> PdfViewerController::goToPage(int pageNumber, std::optional<PdfPageAnchor> anchor, int durationMs) {
  return attachedState()._goToPage(pageNumber, anchor, durationMs);
}

QCoro::Task<bool> PdfViewerController::goToDest(std::optional<PdfDest> dest) {
  return attachedState()._goToDest(std::move(dest));
}

// Uses the fixed duration of 200 ms, as setZoom does; goTo and goToPage let the caller choose it.
QCoro::Task<> PdfViewerController::ensureVisible(QRectF rect) {
  return attachedState()._ensureVisible(rect, defaultMoveMs);
}

QTransform PdfViewerController::calcMatrixFor(QPointF position, double zoom) const {
  return attachedState()._calcMatrixFor(position, viewSize(), zoom);
}

QCoro::Task<> PdfViewerController::setZoom(QPointF position, double zoom) {
  return attachedState()._setZoom(position, zoom, defaultMoveMs);
}

QCoro::Task<> PdfViewerController::zoomUp() { return attachedState().zoomUp(); }

QCoro::Task<> PdfViewerController::zoomDown() { return attachedState().zoomDown(); }

std::optional<QPointF> PdfViewerController::globalToLocal(QPointF global) const {
  return _state ? _state->globalToLocal(global) : std::nullopt;
}

// Undoes the view matrix: local = document * zoom + translation, so the translation is taken off
// before dividing by the zoom. With zoom 2 and translation (-100, -50), the local point (300, 150)
// gives (200, 100) in the document.
std::optional<QPointF> PdfViewerController::globalToDocument(QPointF global) const {
  const std::optional<QPointF> local = globalToLocal(global);
  if (!local) return std::nullopt;
  const double zoom = currentZoom();
  return (*local - PdfMatrix4Ext::zoomedTranslation(value())) * (1 / zoom);
}

// The reverse of globalToDocument: zoom first, then translation, then the state maps the local
// point to global. The result can be none even when attached, if the state gives none.
std::optional<QPointF> PdfViewerController::documentToGlobal(QPointF document) const {
  if (!_state) return std::nullopt;
  return _state->localToGlobal(document * currentZoom() + PdfMatrix4Ext::zoomedTranslation(value()));
}

// Detached gives none, but an attached viewer without a layout throws, because documentToCurrent
// asks for layout().
std::optional<QPointF> PdfViewerController::globalToCurrent(QPointF global, int pageNumber) const {
  const std::optional<QPointF> document = globalToDocument(global);
  if (!document) return std::nullopt;
  return documentToCurrent(*document, pageNumber);
}

QPointF PdfViewerController::defaultToDocument(QPointF defaultPoint, int pageNumber) const {
  return PdfViewerCoordinates::defaultToDocument(layout(), defaultPoint, pageNumber);
}

std::optional<QPointF> PdfViewerController::currentToDefault(QPointF current, int pageNumber) const {
  // The local shared pointer keeps the page entry alive while its raw pointer is in use. It may be
  // null, which the conversion accepts.
  const std::shared_ptr<PageInfo> page = attachedState()._getPageInfoForPageNumber(pageNumber);
  return PdfViewerCoordinates::currentToDefault(layout(), current, pageNumber, page.get());
}

QPointF PdfViewerController::documentToCurrent(QPointF document, int pageNumber) const {
  return PdfViewerCoordinates::documentToCurrent(layout(), document, pageNumber);
}

std::optional<std::pair<QPointF, int>> PdfViewerController::documentToCurrent2(QPointF document) const {
  return PdfViewerCoordinates::documentToCurrent2(layout(), document);
}

QCoro::Task<std::optional<QImage>> PdfViewerController::renderImage(
    int pageNumber, QRectF regionInPageDefault, bool includeDrawObjects, double scale,
    std::shared_ptr<PdfPageRenderCancellationToken> cancellationToken, std::optional<bool> invertPdfPageColorsOverride) {
  return attachedState().pageImages()._renderImage(pageNumber, regionInPageDefault, includeDrawObjects, scale,
                                                  std::move(cancellationToken), invertPdfPageColorsOverride);
}

void PdfViewerController::releaseAllPartialImages() { attachedState().pageImages()._releaseAllPartialImages(); }

void PdfViewerController::releaseAllDrawObjectImage() { attachedState().pageImages()._releaseAllDrawObjectImage(); }

qint64 PdfViewerController::debugImageCacheBytes() const { return attachedState().pageImages()._debugImageCacheBytes(); }
