/*
 * Hosts the viewport with its page layer, the banner and the owner's overlays as child widgets,
 * and hands Qt's events to PdfViewerState. The state decides what is shown by calling back into
 * showBanner, showPages and setOverlays. Resize, show, key and filtered pointer events reach it
 * through runGuardedInViewer. The viewport works on the state's transformation controller, so the
 * state is created before it and destroyed after it.
 */
#include "folira/widgets/pdf_viewer.h"

#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_viewer_guard.h"
#include "folira/widgets/pdf_viewer_page_layer.h"
#include "folira/widgets/pdf_viewer_state.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>


namespace {

Q_LOGGING_CATEGORY(viewerLog, "folira.viewer")


bool isPointerEvent(QEvent::Type type) {
  // Moves, ends and cancels are listed along with presses, so that the viewport receives whole
  // gestures. Keys and the remaining types stay with QWidget::event.
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

}  // namespace

PdfViewer::PdfViewer(std::shared_ptr<const PdfDocumentRef> documentRef, std::shared_ptr<PdfViewerController> controller,
                     PdfViewerParams params, QWidget* parent)
    : QWidget(parent), _documentRef(std::move(documentRef)), _controller(std::move(controller)), _params(std::move(params)) {
  // Clicks and the Tab key do not focus the viewer; an explicit setFocus still does.
  setFocusPolicy(Qt::NoFocus);
  // Without this attribute Qt would deliver touches as synthesized mouse events.
  setAttribute(Qt::WA_AcceptTouchEvents);
  _state = std::make_unique<PdfViewerState>(*this);
  _viewport = new InteractiveViewer(_state->transformationController(), this);
  _pageLayer = new PdfViewerPageLayer([this](QPainter& painter) { _state->_paintPageLayer(painter); }, _viewport);
  _viewport->hide();
  // Hover shows the link and text cursors.
  _viewport->setMouseTracking(true);
  _viewport->installEventFilter(this);
  // Comes last because the state may call showBanner or showPages, which use the viewport and the
  // page layer. The null pointer says that there is no previous configuration.
  _state->_widgetUpdated(nullptr);
}

PdfViewer* PdfViewer::file(const QString& path, std::shared_ptr<PdfViewerController> controller, PdfViewerParams params,
                           QWidget* parent) {
  // The caller owns the viewer unless it passes a parent.
  return new PdfViewer(std::make_shared<PdfDocumentRefFile>(path), std::move(controller), std::move(params), parent);
}

// The viewport reads the state's matrix holder: it goes first.
PdfViewer::~PdfViewer() {
  // Left to Qt, the viewport would be deleted in the QWidget destructor, after the _state member
  // is gone. The page layer is its child and goes with it, hence both pointers are cleared.
  delete _viewport;
  _viewport = nullptr;
  _pageLayer = nullptr;
  _state.reset();
}

void PdfViewer::reconfigure(std::shared_ptr<const PdfDocumentRef> documentRef,
                            std::shared_ptr<PdfViewerController> controller, PdfViewerParams params) {
  // Filled before the members change: during the call the state gets the old configuration here
  // and reads the new one through the viewer's getters.
  PdfViewerState::Configuration previous{_documentRef, _controller, _params};
  _documentRef = std::move(documentRef);
  _controller = std::move(controller);
  _params = std::move(params);
  runGuardedInViewer(viewerLog, "new configuration", [&] { _state->_widgetUpdated(&previous); });
}

// Takes ownership of the banner. Passing the current one again keeps it, and null leaves just the
// background. _banner is a QPointer, so it turns null if the widget is deleted elsewhere.
void PdfViewer::showBanner(QWidget* banner) {
  if (_banner != banner) delete _banner;
  _banner = banner;
  _viewport->hide();
  for (const auto& overlay : _overlays)
    if (overlay) overlay->hide();
  if (_banner) {
    // setParent hides a widget, so show() has to follow it.
    _banner->setParent(this);
    _banner->setGeometry(rect());
    _banner->show();
  }
  update();
}

void PdfViewer::showPages() {
  // Deleting the banner also nulls the QPointer, so resizeEvent no longer touches it.
  delete _banner;
  _viewport->setGeometry(rect());
  _pageLayer->setGeometry(_viewport->rect());
  _viewport->show();
  for (const auto& overlay : _overlays)
    if (overlay) overlay->show();
}

// Takes ownership of the widgets, none of which may be null. The old overlays are deleted first,
// so the new list must not contain any of them. Each one is raised in turn, which puts the last on
// top.
void PdfViewer::setOverlays(std::vector<QWidget*> overlays) {
  for (const auto& overlay : _overlays) delete overlay;
  _overlays.clear();
  for (QWidget* overlay : overlays) {
    overlay->setParent(this);
    // Lets trackOverlayPointer see presses that the overlay keeps for itself.
    overlay->installEventFilter(this);
    overlay->raise();
    overlay->setVisible(_viewport->isVisible());
    _overlays.emplace_back(overlay);
  }
}

// The viewport lies under the owner's overlays and fills the viewer: the
// pointer events they let through reach the viewer and go on to it, at the
// same positions.
bool PdfViewer::event(QEvent* event) {
  // An event the viewport itself ignores comes back up here: it goes on to
  // the viewer's parent instead of back down.
  if (isPointerEvent(event->type()) && _viewport && _viewport->isVisible() && !_forwardingPointerEvent) {
    // sendEvent delivers before it returns, so the flag covers just the time in which an ignored
    // event can climb back up from the viewport.
    _forwardingPointerEvent = true;
    const bool handled = QCoreApplication::sendEvent(_viewport, event);
    _forwardingPointerEvent = false;
    return handled;
  }
  return QWidget::event(event);
}

void PdfViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), _params.backgroundColor);
}

void PdfViewer::resizeEvent(QResizeEvent*) {
  // The children get their new size before the state builds.
  _viewport->setGeometry(rect());
  _pageLayer->setGeometry(_viewport->rect());
  if (_banner) _banner->setGeometry(rect());
  runGuardedInViewer(viewerLog, "resize", [this] { _state->_build(); });
}

void PdfViewer::showEvent(QShowEvent*) {
  runGuardedInViewer(viewerLog, "show", [this] { _state->_build(); });
}

void PdfViewer::handleKey(QKeyEvent* event) {
  // A key whose handling failed counts as handled.
  bool handled = true;
  runGuardedInViewer(viewerLog, "key", [&] { handled = _state->_onKeyEvent(*event); });
  // The accepted flag carries the result to keyPressEvent and keyReleaseEvent, which pass an
  // unhandled key to QWidget and so on to the parent.
  event->setAccepted(handled);
}

void PdfViewer::keyPressEvent(QKeyEvent* event) {
  handleKey(event);
  if (!event->isAccepted()) QWidget::keyPressEvent(event);
}

void PdfViewer::keyReleaseEvent(QKeyEvent* event) {
  handleKey(event);
  if (!event->isAccepted()) QWidget::keyReleaseEvent(event);
}

// Only observes: the base class returns false, so the event still reaches the watched widget.
// Whatever is watched besides the viewport is an overlay.
bool PdfViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _viewport)
    runGuardedInViewer(viewerLog, "viewport pointer", [&] { _state->_onViewportPointerEvent(*event); });
  else
    runGuardedInViewer(viewerLog, "overlay pointer", [&] { trackOverlayPointer(event); });
  return QWidget::eventFilter(watched, event);
}

// The viewport's gates must see every pointer that is down on the viewer,
// also those that the owner's overlays take. The ids are the viewport's
// own, so a pointer an overlay lets through counts once.
void PdfViewer::trackOverlayPointer(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      _viewport->_handlePointerDown(InteractiveViewer::mousePointerId, PdfPointerDeviceKind::mouse);
      break;
    case QEvent::MouseButtonRelease:
      // The mouse is one pointer whatever the number of buttons. If left and right are down and
      // right is released, buttons() still holds left and the pointer stays down.
      if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) _viewport->_handlePointerFinished(InteractiveViewer::mousePointerId);
      break;
    case QEvent::TabletPress:
      _viewport->_handlePointerDown(InteractiveViewer::penPointerId, PdfPointerDeviceKind::stylus);
      break;
    case QEvent::TabletRelease:
      _viewport->_handlePointerFinished(InteractiveViewer::penPointerId);
      break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      // One touch event carries several points, each with its own state, so a finger can land
      // while another lifts. Points that merely moved or rested change nothing, except on a
      // cancel, which finishes them too.
      for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
        if (point.state() == QEventPoint::Pressed)
          _viewport->_handlePointerDown(point.id(), PdfPointerDeviceKind::touch);
        else if (point.state() == QEventPoint::Released || event->type() == QEvent::TouchCancel)
          _viewport->_handlePointerFinished(point.id());
      }
      break;
    default:
      break;
  }
}
