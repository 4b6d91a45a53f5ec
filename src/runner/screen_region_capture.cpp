/*
 * Lets the user drag out a rectangle over a frozen picture of the screens, then grabs that
 * rectangle afresh and encodes it as PNG. The coroutine captureAsync takes the frozen picture,
 * shows the overlay and waits for its finished signal, while the mouse handlers move _anchor and
 * _current in the overlay's own coordinates. A completed drag, a cancel and a closed window end
 * alike in _end, which stores _result before it signals, because the coroutine reads it on waking.
 */
#include "runner/screen_region_capture.h"

#include "toolkit/channel/not_implemented_error.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

// Gives the desktop time to take a hidden window off the screen: the root window before the
// freeze, the overlay before the live grab.
constexpr int hiddenSettleMs = 120;
// Lets the window repaint what changed just before the call (a panel that
// closed) before the screen is frozen.
constexpr int repaintSettleMs = 50;
constexpr int dimmingAlpha = 120;
const QColor outlineColor(0, 174, 255);
constexpr int repaintMargin = 32;

// A failed encoding gives an empty array, which _takeSelection turns into no result.
QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

// Suspends the calling coroutine but not the event loop, so that pending hides and repaints go
// through meanwhile.
QCoro::Task<void> pauseAsync(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await qCoro(timer).waitForTimeout();
}

void restore(QWidget& root) {
  // Clearing just the minimised bit lets a maximised window come back maximised.
  root.setWindowState(root.windowState() & ~Qt::WindowMinimized);
  root.show();
  root.raise();
  root.activateWindow();
}

}  // namespace

QImage ScreenRegionCapture::grabScreens(const QRect& area) {
  double ratio = 1;
  for (const QScreen* screen : QGuiApplication::screens()) ratio = std::max(ratio, screen->devicePixelRatio());
  // The picture takes the highest ratio among the screens, so that the sharpest one loses no
  // detail: with screens at 1 and 1.5, an area of 200 x 100 becomes 300 x 150 pixels. The painter
  // still works in logical coordinates.
  QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // Parts of the area that no screen covers stay black.
  image.fill(Qt::black);
  QPainter painter(&image);
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect part = screen->geometry().intersected(area);
    if (part.isEmpty()) continue;
    // grabWindow counts from the screen's own corner: on a screen at (1920, 0), a part that starts
    // at (2000, 50) is read from (80, 50).
    const QPoint inScreen = part.topLeft() - screen->geometry().topLeft();
    painter.drawPixmap(part.translated(-area.topLeft()),
                       screen->grabWindow(0, inScreen.x(), inScreen.y(), part.width(), part.height()));
  }
  return image;
}

QCoro::Task<tk::ChannelValue> ScreenRegionCapture::handle(QWidget* root, QString method, tk::ChannelValue arguments) {
  if (method != QLatin1String("captureRegion")) throw tk::NotImplementedError(QStringLiteral("vorazo/screenshot"), method);
  const bool* hideApp = arguments.value("hideApp").getIf<bool>();
  const auto png = co_await captureAsync(root, hideApp && *hideApp);
  // A cancelled or failed capture is answered with an empty value, not with an exception.
  co_return png ? tk::ChannelValue(*png) : tk::ChannelValue();
}

QCoro::Task<std::optional<QByteArray>> ScreenRegionCapture::captureAsync(QWidget* root, bool hideApp, Grab grab) {
  // The root window may be destroyed while the coroutine is suspended, so it is checked again
  // before it is restored.
  QPointer<QWidget> guardedRoot(root);
  // Remembers whether this call did the hiding; a window that was already hidden is not brought up
  // at the end.
  const bool hidden = hideApp && root && root->isVisible();
  if (hidden) root->hide();
  co_await pauseAsync(hidden ? hiddenSettleMs : repaintSettleMs);
  std::optional<QByteArray> result;
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QRect virtualScreen = primary ? primary->virtualGeometry() : QRect();
  // Without a primary screen the rectangle is empty, no overlay appears and the result stays
  // empty.
  const QImage frozen = virtualScreen.width() > 1 && virtualScreen.height() > 1 ? grab(virtualScreen) : QImage();
  if (!frozen.isNull()) {
    QPointer<ScreenRegionCapture> overlay = new ScreenRegionCapture(virtualScreen, frozen, std::move(grab));
    overlay->show();
    overlay->raise();
    overlay->activateWindow();
    overlay->setFocus();
    co_await qCoro(overlay.data(), &ScreenRegionCapture::finished);
    if (overlay) {
      result = overlay->_result;
      // Deletion waits for the event loop, since the coroutine may be resumed from inside _end,
      // while the overlay is still emitting finished.
      overlay->deleteLater();
    }
  }
  if (hidden && guardedRoot) restore(*guardedRoot);
  co_return result;
}

QRect ScreenRegionCapture::selectionOf(QPoint anchor, QPoint current) {
  // QRect's second corner is inclusive, hence the - 1: a drag between (10, 10) and (30, 25), in
  // either direction, gives 20 x 15, and two equal points give 0 x 0.
  return QRect(QPoint(std::min(anchor.x(), current.x()), std::min(anchor.y(), current.y())),
               QPoint(std::max(anchor.x(), current.x()) - 1, std::max(anchor.y(), current.y()) - 1));
}

ScreenRegionCapture::ScreenRegionCapture(QRect virtualScreen, QImage frozen, Grab grab)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      _virtualScreen(virtualScreen),
      _frozen(std::move(frozen)),
      _grab(std::move(grab)) {
  setObjectName(QStringLiteral("screen_region_capture"));
  setWindowTitle(overlayTitle);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(virtualScreen);
}

QRect ScreenRegionCapture::_selection() const { return selectionOf(_anchor, _current); }

bool ScreenRegionCapture::_isLargeEnough(const QRect& selection) {
  // A click without a drag gives 0 x 0 and therefore ends as a cancel.
  return selection.width() > 1 && selection.height() > 1;
}

void ScreenRegionCapture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(rect(), _frozen);
  painter.fillRect(rect(), QColor(0, 0, 0, dimmingAlpha));
  const QRect selection = _selection();
  if (!_isLargeEnough(selection)) return;
  const double ratio = _frozen.devicePixelRatio();
  // Puts the undimmed picture back inside the selection. The source rectangle is in image pixels:
  // at ratio 1.5 a selection at (100, 40) of 200 x 100 is read from (150, 60) as 300 x 150.
  painter.drawImage(selection, _frozen,
                    QRectF(selection.topLeft() * ratio, QSizeF(selection.size()) * ratio));
  painter.setPen(QPen(outlineColor, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(selection);
  _paintSizeLabel(painter, selection);
}

void ScreenRegionCapture::_paintSizeLabel(QPainter& painter, const QRect& selection) const {
  const QString text = QStringLiteral("%1 x %2").arg(selection.width()).arg(selection.height());
  const QSize textSize = painter.fontMetrics().size(Qt::TextSingleLine, text);
  // The box adds 10 pixels of padding at the sides and 6 above and below, and stands 10 above the
  // selection: text 16 high makes a box 28 high that starts 38 above it.
  QRect box(selection.left(), selection.top() - textSize.height() - 22, textSize.width() + 20, textSize.height() + 12);
  // Below the selection when there is no room above it.
  if (box.top() < 0) box.moveTop(selection.bottom() + 11);
  painter.fillRect(box, QColor(32, 32, 32));
  painter.setPen(Qt::white);
  painter.drawText(box.adjusted(10, 6, -10, -6), Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void ScreenRegionCapture::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    _end(std::nullopt);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  _anchor = _current = event->position().toPoint();
  _dragging = true;
  update();
}

void ScreenRegionCapture::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  const QRect before = _selection();
  _current = event->position().toPoint();
  const QMargins margin(repaintMargin, repaintMargin, repaintMargin, repaintMargin);
  // The old rectangle is repainted together with the new one, or a shrinking selection would leave
  // its former outline behind.
  update((before + margin).united(_selection() + margin));
}

void ScreenRegionCapture::mouseReleaseEvent(QMouseEvent* event) {
  if (!_dragging || event->button() != Qt::LeftButton) return;
  _current = event->position().toPoint();
  _dragging = false;
  if (!_isLargeEnough(_selection())) {
    _end(std::nullopt);
    return;
  }
  // The overlay goes first, so that the live screen is taken without it.
  hide();
  // With the overlay as its context object, the timer is dropped if the overlay is destroyed
  // first.
  QTimer::singleShot(hiddenSettleMs, this, [this] { _takeSelection(); });
}

void ScreenRegionCapture::_takeSelection() {
  // Turns overlay coordinates back into virtual-screen ones: with the virtual screen starting at
  // (-1920, 0), a selection at (50, 50) is grabbed at (-1870, 50).
  const QImage live = _grab(_selection().translated(_virtualScreen.topLeft()));
  const QByteArray png = live.isNull() ? QByteArray() : pngOf(live);
  _end(png.isEmpty() ? std::nullopt : std::optional<QByteArray>(png));
}

void ScreenRegionCapture::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) _end(std::nullopt);
}

void ScreenRegionCapture::closeEvent(QCloseEvent* event) {
  // A close from outside must also signal, or captureAsync would go on waiting and a hidden root
  // window would not return.
  _end(std::nullopt);
  event->accept();
}

void ScreenRegionCapture::_end(std::optional<QByteArray> result) {
  // The first result stands; a close that comes during the wait before the live grab is not
  // overwritten by _takeSelection.
  if (_done) return;
  _done = true;
  _dragging = false;
  _result = std::move(result);
  hide();
  Q_EMIT finished();
}
