#include "runner/pen_cursor_channel_handler.h"

#include "toolkit/channel/not_implemented_error.h"
#include "toolkit/channel/platform_exception.h"
#include "utils/pdf_tool_cursor.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>

namespace {

// The system's cursors point to the top left, so the pencil is mirrored to
// put its tip there; the hot spot sits a sixteenth of the size in.
std::optional<QCursor> pencilCursorOfSize(int pixels, qreal scale) {
  if (pixels <= 0) return std::nullopt;
  QPixmap pixmap = QPixmap::fromImage(pencilPixmap(pixels).toImage().mirrored(false, true));
  if (pixmap.isNull()) return std::nullopt;
  pixmap.setDevicePixelRatio(scale);
  const int hotSpot = qRound(pixels / 16.0 / scale);
  return QCursor(pixmap, hotSpot, hotSpot);
}

}  // namespace

PenCursorChannelHandler::PenCursorChannelHandler(QWidget* view) : _view(view) { view->installEventFilter(this); }

PenCursorChannelHandler::~PenCursorChannelHandler() {
  _active = false;
  stopShowing();
  if (_view) _view->removeEventFilter(this);
}

QCoro::Task<tk::ChannelValue> PenCursorChannelHandler::handle(QString method, tk::ChannelValue) {
  if (method == QLatin1String("activate")) {
    if (!loadForViewScale()) {
      throw tk::PlatformException(QStringLiteral("cursor_load_failed"), QStringLiteral("无法加载铅笔光标资源"));
    }
    _active = true;
    if (_view && _view->underMouse()) showOverView();
    co_return tk::ChannelValue();
  }
  if (method == QLatin1String("deactivate")) {
    _active = false;
    stopShowing();
    co_return tk::ChannelValue();
  }
  throw tk::NotImplementedError(QStringLiteral("vorazo/pen_cursor"), method);
}

bool PenCursorChannelHandler::loadForViewScale() {
  const qreal scale = _view ? _view->devicePixelRatioF() : 1.0;
  const int pixels = qRound(logicalSize * scale);
  if (_loaded && _loadedSize == pixels) return true;
  std::optional<QCursor> cursor = pencilCursorOfSize(pixels, scale);
  if (!cursor) {
    qDebug().noquote() << "[PenCursor] 加载当前 DPI 的铅笔光标失败";
    return _loaded.has_value();
  }
  _loaded = std::move(cursor);
  _loadedSize = pixels;
  if (_shown) QGuiApplication::changeOverrideCursor(*_loaded);
  return true;
}

// The view's children set their own cursors, so the pencil is shown as the
// application's override while the pointer is over the view and dropped as
// it leaves; entering a child of the view is no leave.
void PenCursorChannelHandler::showOverView() {
  if (_shown || !_loaded) return;
  QGuiApplication::setOverrideCursor(*_loaded);
  _shown = true;
}

void PenCursorChannelHandler::stopShowing() {
  if (!_shown) return;
  QGuiApplication::restoreOverrideCursor();
  _shown = false;
}

bool PenCursorChannelHandler::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _view || !_active) return false;
  switch (event->type()) {
    case QEvent::Enter:
      loadForViewScale();
      showOverView();
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      stopShowing();
      break;
    case QEvent::ScreenChangeInternal:
      loadForViewScale();
      break;
    default:
      break;
  }
  return false;
}
