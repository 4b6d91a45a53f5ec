/*
 * Shows one poster over a whole window until it is closed. showAsync creates the viewer, and its
 * destruction, however it comes about, completes the awaiting caller. The pan and zoom surface
 * calls back into _paintPoster with its matrix, and its interactions pass through _bounded; an
 * event filter on the surface tells single clicks, double clicks and drags apart. Double clicks
 * animate the matrix, while single clicks wait for the double-click interval before they toggle
 * the controls. Loading runs alongside and leaves either an image or a failed flag, which the next
 * paint reads.
 */
#include "pages/activity_center/fullscreen_poster_viewer.h"

#include "pages/activity_center/poster_image_loader.h"
#include "pages/home/home_icon.h"
#include "pages/widgets/pan_zoom_surface.h"
#include "toolkit/async/detach.h"

#include <QApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

constexpr char32_t kClose = 0xe5cd;
constexpr int kFadeInMs = 160;
constexpr int kFadeOutMs = 180;

// The largest centred rectangle with the image's proportions: a 1000x2000 poster in an 800x800 box
// becomes 400x800 at (200, 0).
QRectF fitted(QSizeF image, QSizeF box) {
  const QSizeF size = image.scaled(box, Qt::KeepAspectRatio);
  return {QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size};
}

// Mixes the affine entries one by one, which suits matrices that only scale and move: halfway from
// 1x to 2.5x gives 1.75x.
QTransform blended(const QTransform& from, const QTransform& to, double t) {
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return {mix(from.m11(), to.m11()), mix(from.m12(), to.m12()), mix(from.m21(), to.m21()),
          mix(from.m22(), to.m22()), mix(from.dx(), to.dx()),   mix(from.dy(), to.dy())};
}

}  // namespace

FullscreenPosterViewer::FullscreenPosterViewer(ActivityCenterItem item, QWidget* window)
    : QWidget(window),
      _item(std::move(item)),
      _surface(new PanZoomSurface(1.0, 5.0, [this](QPainter& c, QSize s, const QTransform& m) { _paintPoster(c, s, m); },
                                  this)),
      _close(new QPushButton(this)),
      _hint(new QLabel(QStringLiteral("双指缩放 · 拖动查看 · 双击放大或复原"), this)),
      _singleTap(new QTimer(this)),
      _animation(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("fullscreenPosterViewer"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#fullscreenPosterViewer { background: black; }"));
  setFocusPolicy(Qt::StrongFocus);
  _surface->installEventFilter(this);
  _surface->onInteraction = [this] { _surface->setMatrix(_bounded(_surface->matrix(), _surface->size())); };
  _singleTap->setSingleShot(true);
  // A click counts as single only once the time for a second one, which would make it a double
  // click, has passed.
  _singleTap->setInterval(QApplication::doubleClickInterval());
  connect(_singleTap, &QTimer::timeout, this, &FullscreenPosterViewer::_toggleControls);
  _animation->setDuration(180);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _buildControls();
  // The window's resizes are watched because a child widget outside a layout does not follow its
  // parent's size.
  window->installEventFilter(this);
  setGeometry(window->rect());
  tk::detach(_loadAsync(), QStringLiteral("loading the poster"));
}

QCoro::Task<> FullscreenPosterViewer::showAsync(ActivityCenterItem item, QWidget* owner) {
  auto* viewer = new FullscreenPosterViewer(std::move(item), owner->window());
  // Shared by this coroutine and the destroyed handler, since a QPromise cannot be copied into
  // one.
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  QObject::connect(viewer, &QObject::destroyed, [closed] { closed->finish(); });
  // The viewer lies over the whole window, but lives no longer than the
  // page that opened it.
  QObject::connect(owner, &QObject::destroyed, viewer, &QObject::deleteLater);
  viewer->show();
  viewer->raise();
  // Escape reaches it wherever the focus was.
  viewer->grabKeyboard();
  viewer->_fade(viewer, 1.0, kFadeInMs);
  co_await closed->future();
}

void FullscreenPosterViewer::_buildControls() {
  _close->setObjectName(QStringLiteral("posterViewerClose"));
  _close->setIcon(HomeIcon::icon(kClose, 22, Qt::white));
  _close->setIconSize(QSize(22, 22));
  _close->setFixedSize(44, 44);
  _close->setCursor(Qt::PointingHandCursor);
  _close->setToolTip(QStringLiteral("关闭"));
  _close->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,40); border: none; border-radius: 22px; }"
                                       "QPushButton:hover { background: rgba(255,255,255,70); }"));
  connect(_close, &QPushButton::clicked, this, &FullscreenPosterViewer::closeViewer);
  _hint->setObjectName(QStringLiteral("posterViewerHint"));
  _hint->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,140); border-radius: 14px; "
                                      "padding: 6px 14px; font-size: 13px;"));
  _hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  _hint->adjustSize();
}

QCoro::Task<> FullscreenPosterViewer::_loadAsync() {
  // The viewer may be deleted during the download, so after the await no member is touched until
  // this guard has been checked.
  QPointer<FullscreenPosterViewer> self(this);
  try {
    QImage poster = co_await PosterImageLoader::loadAsync(_item.posterDownloadUrl);
    if (!self) co_return;
    _poster = std::move(poster);
  } catch (const std::exception&) {
    if (!self) co_return;
    _failed = true;
  }
  _surface->update();
}

void FullscreenPosterViewer::_paintPoster(QPainter& canvas, QSize size, const QTransform& matrix) const {
  if (_poster.isNull()) {
    canvas.setPen(QColor(255, 255, 255, 200));
    canvas.drawText(QRect(QPoint(), size), Qt::AlignCenter,
                    _failed ? QStringLiteral("海报加载失败，请返回后重新加载。") : QStringLiteral("正在加载..."));
    return;
  }
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  canvas.setTransform(matrix);
  canvas.drawImage(fitted(_poster.size(), size), _poster);
}

// Keeps the content's edges within the margin, which grows with the scale. For a width of 1000 the
// offset may run from -80 to 80 at 1x and from -1700 to 200 at 2.5x. The scale has to be at least
// 1: well below that the lower limit would pass the upper one, which std::clamp does not allow.
QTransform FullscreenPosterViewer::_bounded(const QTransform& matrix, QSizeF viewport) {
  const double scale = matrix.m11();
  const auto clampAxis = [scale](double offset, double extent) {
    return std::clamp(offset, extent - (extent + boundaryMargin) * scale, boundaryMargin * scale);
  };
  return {matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(), clampAxis(matrix.dx(), viewport.width()),
          clampAxis(matrix.dy(), viewport.height())};
}

void FullscreenPosterViewer::_handleDoubleTap(QPointF position) {
  // The slack above 1 keeps small rounding differences from counting as zoomed in.
  if (PanZoomSurface::zoomOf(_surface->matrix()) > 1.01) {
    _animateTo(QTransform());
    return;
  }
  // Scales about the clicked point so that it stays put: at (400, 300) the offset becomes (-600,
  // -450), since 400 - 2.5 * 400 = -600. A pan left over at 1x is dropped. For a point within the
  // surface the result already lies within the limits of _bounded.
  _animateTo(QTransform::fromTranslate(position.x(), position.y())
                 .scale(doubleTapScale, doubleTapScale)
                 .translate(-position.x(), -position.y()));
}

void FullscreenPosterViewer::_animateTo(const QTransform& target) {
  _animation->stop();
  // The previous run's handler holds its own from and target; left connected, it would write its
  // matrix as well.
  _animation->disconnect(this);
  const QTransform from = _surface->matrix();
  connect(_animation, &QVariantAnimation::valueChanged, this,
          [this, from, target](const QVariant& t) { _surface->setMatrix(blended(from, target, t.toDouble())); });
  _animation->start();
}

void FullscreenPosterViewer::_toggleControls() {
  _controlsVisible = !_controlsVisible;
  for (QWidget* control : {static_cast<QWidget*>(_close), static_cast<QWidget*>(_hint)}) {
    _fade(control, _controlsVisible ? 1.0 : 0.0, kFadeInMs);
  }
  // A control at opacity 0 still takes clicks, so the faded button is made transparent to the
  // mouse and clicks reach the surface beneath.
  _close->setAttribute(Qt::WA_TransparentForMouseEvents, !_controlsVisible);
}

void FullscreenPosterViewer::_fade(QWidget* target, double to, int milliseconds) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(target);
    effect->setOpacity(target == this ? 0.0 : 1.0);
    target->setGraphicsEffect(effect);
  }
  // No start value is set, so the fade begins at the current opacity and a second toggle midway
  // does not jump.
  auto* fade = new QPropertyAnimation(effect, "opacity", target);
  fade->setDuration(milliseconds);
  fade->setEndValue(to);
  // Effects inside an effect do not paint: the viewer's own one goes once
  // it has faded in.
  if (target == this && to == 1.0) connect(fade, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FullscreenPosterViewer::closeViewer() {
  // The disabled state marks a viewer that is already closing, so closing it again does nothing.
  if (!isEnabled()) return;
  setEnabled(false);
  releaseKeyboard();
  for (QWidget* control : {static_cast<QWidget*>(_close), static_cast<QWidget*>(_hint)}) {
    control->setGraphicsEffect(nullptr);
    control->hide();
  }
  _fade(this, 0.0, kFadeOutMs);
  QTimer::singleShot(kFadeOutMs, this, &QObject::deleteLater);
}

bool FullscreenPosterViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (watched != _surface) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      _pressedAt = static_cast<QMouseEvent*>(event)->position();
      break;
    case QEvent::MouseButtonRelease:
      // The release that ends a double click is no tap of its own.
      if (_afterDoubleClick) {
        _afterDoubleClick = false;
      } else if ((static_cast<QMouseEvent*>(event)->position() - _pressedAt).manhattanLength() < 6) {
        // Below 6 pixels of horizontal plus vertical travel it is a click: 3 and 2 count, 3 and 3
        // are a drag. The toggle itself waits for the timer.
        _singleTap->start();
      }
      break;
    case QEvent::MouseButtonDblClick:
      // Events come as press, release, double click, release: the first release has started the
      // timer, which is stopped here, and the flag makes the last release pass without starting it
      // again.
      _singleTap->stop();
      _afterDoubleClick = true;
      _handleDoubleTap(static_cast<QMouseEvent*>(event)->position());
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FullscreenPosterViewer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    closeViewer();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FullscreenPosterViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _surface->setGeometry(rect());
  _close->move(18, 18);
  _hint->move((width() - _hint->width()) / 2, height() - _hint->height() - 28);
}
