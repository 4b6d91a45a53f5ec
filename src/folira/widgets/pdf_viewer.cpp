#include "folira/widgets/pdf_viewer.h"

#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_viewer_page_layer.h"
#include "folira/widgets/pdf_viewer_state.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>

#include <exception>

namespace {

Q_LOGGING_CATEGORY(viewerLog, "folira.viewer")

void logFailure(const char* what) {
  try {
    throw;
  } catch (const std::exception& error) {
    qCWarning(viewerLog) << what << "failed:" << error.what();
  } catch (...) {
    qCWarning(viewerLog) << what << "failed";
  }
}

// Pointer ids of overlay pointers: apart from the viewport's own.
constexpr int overlayMouseId = -11;
constexpr int overlayPenId = -12;
constexpr int overlayTouchIdBase = 1 << 20;

}  // namespace

PdfViewer::PdfViewer(std::shared_ptr<const PdfDocumentRef> documentRef, std::shared_ptr<PdfViewerController> controller,
                     PdfViewerParams params, QWidget* parent)
    : QWidget(parent), _documentRef(std::move(documentRef)), _controller(std::move(controller)), _params(std::move(params)) {
  setFocusPolicy(Qt::NoFocus);
  _state = std::make_unique<PdfViewerState>(*this);
  _viewport = new InteractiveViewer(_state->transformationController(), this);
  _pageLayer = new PdfViewerPageLayer([this](QPainter& painter) { _state->_paintPageLayer(painter); }, _viewport);
  _viewport->hide();
  _state->_widgetUpdated(nullptr);
}

PdfViewer* PdfViewer::file(const QString& path, std::shared_ptr<PdfViewerController> controller, PdfViewerParams params,
                           QWidget* parent) {
  return new PdfViewer(std::make_shared<PdfDocumentRefFile>(path), std::move(controller), std::move(params), parent);
}

// The viewport reads the state's matrix holder: it goes first.
PdfViewer::~PdfViewer() {
  delete _viewport;
  _viewport = nullptr;
  _pageLayer = nullptr;
  _state.reset();
}

void PdfViewer::reconfigure(std::shared_ptr<const PdfDocumentRef> documentRef,
                            std::shared_ptr<PdfViewerController> controller, PdfViewerParams params) {
  PdfViewerState::Configuration previous{_documentRef, _controller, _params};
  _documentRef = std::move(documentRef);
  _controller = std::move(controller);
  _params = std::move(params);
  try {
    _state->_widgetUpdated(&previous);
  } catch (...) {
    logFailure("new configuration");
  }
}

void PdfViewer::showBanner(QWidget* banner) {
  if (_banner != banner) delete _banner;
  _banner = banner;
  _viewport->hide();
  for (const auto& overlay : _overlays)
    if (overlay) overlay->hide();
  if (_banner) {
    _banner->setParent(this);
    _banner->setGeometry(rect());
    _banner->show();
  }
  update();
}

void PdfViewer::showPages() {
  delete _banner;
  _viewport->setGeometry(rect());
  _pageLayer->setGeometry(_viewport->rect());
  _viewport->show();
  for (const auto& overlay : _overlays)
    if (overlay) overlay->show();
}

void PdfViewer::setOverlays(std::vector<QWidget*> overlays) {
  for (const auto& overlay : _overlays) delete overlay;
  _overlays.clear();
  for (QWidget* overlay : overlays) {
    overlay->setParent(this);
    overlay->installEventFilter(this);
    overlay->raise();
    overlay->setVisible(_viewport->isVisible());
    _overlays.emplace_back(overlay);
  }
}

void PdfViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), _params.backgroundColor);
}

void PdfViewer::resizeEvent(QResizeEvent*) {
  _viewport->setGeometry(rect());
  _pageLayer->setGeometry(_viewport->rect());
  if (_banner) _banner->setGeometry(rect());
  try {
    _state->_build();
  } catch (...) {
    logFailure("resize");
  }
}

void PdfViewer::handleKey(QKeyEvent* event) {
  bool handled = false;
  try {
    handled = _state->_onKeyEvent(*event);
  } catch (...) {
    logFailure("key");
    handled = true;
  }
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

bool PdfViewer::eventFilter(QObject* watched, QEvent* event) {
  try {
    trackOverlayPointer(event);
  } catch (...) {
    logFailure("overlay pointer");
  }
  return QWidget::eventFilter(watched, event);
}

// The viewport's gates must see every pointer that is down on the viewer,
// also those that the owner's overlays take.
void PdfViewer::trackOverlayPointer(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      _viewport->_handlePointerDown(overlayMouseId, PdfPointerDeviceKind::mouse);
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) _viewport->_handlePointerFinished(overlayMouseId);
      break;
    case QEvent::TabletPress:
      _viewport->_handlePointerDown(overlayPenId, PdfPointerDeviceKind::stylus);
      break;
    case QEvent::TabletRelease:
      _viewport->_handlePointerFinished(overlayPenId);
      break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
        if (point.state() == QEventPoint::Pressed)
          _viewport->_handlePointerDown(overlayTouchIdBase + point.id(), PdfPointerDeviceKind::touch);
        else if (point.state() == QEventPoint::Released || event->type() == QEvent::TouchCancel)
          _viewport->_handlePointerFinished(overlayTouchIdBase + point.id());
      }
      break;
    default:
      break;
  }
}
