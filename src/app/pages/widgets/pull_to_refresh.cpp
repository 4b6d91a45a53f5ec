/*
 * Watches the mouse events of the area's window and turns a downward drag, begun while the area is
 * at its top, into a refresh. A press sets _pressedAt, moves set _distance and with it the
 * indicator, and a release at triggerDistance or beyond runs the callback. The filter returns
 * false throughout, so the content sees the same events.
 */
#include "pages/widgets/pull_to_refresh.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace {

// The pull's own disc: a ring on the base colour whose arc grows with the pull.
class PullIndicator : public QWidget {
 public:
  explicit PullIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pull_to_refresh_indicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(PullToRefresh::indicatorSize, PullToRefresh::indicatorSize);
    hide();
  }
  void setFraction(qreal fraction) {
    _fraction = fraction;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(disc);
    QColor arc = palette().color(QPalette::Highlight);
    // Alpha climbs from 0.45 towards 0.85, being 0.65 at half a pull; a full pull keeps the
    // highlight's own alpha, and that jump marks the point where letting go refreshes.
    if (_fraction < 1) arc.setAlphaF(0.45 + 0.4 * _fraction);
    painter.setPen(QPen(arc, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // drawArc counts sixteenths of a degree, with negative spans clockwise: the arc starts at
    // twelve o'clock and covers 150 degrees at half a pull, 300 at a full one.
    painter.drawArc(disc.adjusted(8, 8, -8, -8), 90 * 16, -qRound(_fraction * 300 * 16));
  }

 private:
  qreal _fraction = 0;
};

}  // namespace

PullToRefresh::PullToRefresh(QScrollArea* area, std::function<void()> onRefresh)
    : QObject(area), _area(area), _onRefresh(std::move(onRefresh)), _indicator(new PullIndicator(area)) {
  area->installEventFilter(this);
  watchWindow();
}

PullToRefresh::~PullToRefresh() {
  if (_window) _window->removeEventFilter(this);
}

qreal PullToRefresh::pullFraction() const { return std::min<qreal>(1, _distance / triggerDistance); }

// The area's window may only exist, or change, once it is shown.
void PullToRefresh::watchWindow() {
  QWindow* window = _area->window()->windowHandle();
  if (window == _window) return;
  if (_window) _window->removeEventFilter(this);
  _window = window;
  if (_window) _window->installEventFilter(this);
}

bool PullToRefresh::atTop() const {
  const QScrollBar* bar = _area->verticalScrollBar();
  // Content too short to scroll has an empty range, so it counts as being at the top.
  return bar->value() == bar->minimum();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _area) {
    if (event->type() == QEvent::Show) watchWindow();
    if (event->type() == QEvent::Hide) release();
    return false;
  }
  if (watched != _window) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) pressAt(mouse->scenePosition());
      break;
    }
    case QEvent::MouseMove:
      if (_pressedAt) moveTo(static_cast<QMouseEvent*>(event)->scenePosition());
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) release();
      break;
    default:
      break;
  }
  return false;
}

void PullToRefresh::pressAt(QPointF scenePosition) {
  QWidget* viewport = _area->viewport();
  const QPoint local = viewport->mapFrom(_area->window(), scenePosition.toPoint());
  if (!viewport->isVisible() || !viewport->rect().contains(local) || !atTop()) return;
  // A press on another top-level window over the area is not the area's.
  QWidget* hit = _area->window()->childAt(scenePosition.toPoint());
  // childAt finds the topmost child widget there; one laid over the viewport from outside it keeps
  // its press from starting a pull.
  if (hit && hit != viewport && !viewport->isAncestorOf(hit)) return;
  _pressedAt = scenePosition;
  _distance = 0;
}

void PullToRefresh::moveTo(QPointF scenePosition) {
  const QPointF moved = scenePosition - *_pressedAt;
  // At 0 the drag is still undecided. With a slop of 10, a move of (2, 4) waits, (12, 4) and (0,
  // -11) give the press up, and (3, 10) starts a pull. Dragging back to the press point returns to
  // 0, and the tests run again.
  if (_distance == 0) {
    const int slop = QApplication::startDragDistance();
    if (moved.y() < slop) {
      // An upward or sideways drag is a scroll or something else, no pull.
      if (moved.y() < -slop || std::abs(moved.x()) > slop) _pressedAt.reset();
      return;
    }
    // Asked again because the area may have scrolled since the press.
    if (std::abs(moved.x()) > moved.y() || !atTop()) {
      _pressedAt.reset();
      return;
    }
  }
  showPull(std::max<qreal>(0, moved.y()));
}

void PullToRefresh::release() {
  // Decided before the resets below clear what it reads. The callback runs last and so finds no
  // pull in progress.
  const bool refresh = _pressedAt && _distance >= triggerDistance;
  _pressedAt.reset();
  showPull(0);
  if (refresh && _onRefresh) _onRefresh();
}

void PullToRefresh::showPull(qreal distance) {
  _distance = distance;
  auto* indicator = static_cast<PullIndicator*>(_indicator);
  if (distance <= 0) {
    indicator->hide();
    return;
  }
  // The disc slides down from under the top edge and stops a little below it.
  const int travel = qRound(std::min<qreal>(distance, triggerDistance * 1.5) * 0.6);
  const QRect viewport = _area->viewport()->geometry();
  // The disc's lower edge lies travel pixels below the viewport's top: at 0 it would be wholly out
  // of view above, and the travel ends at 0.9 of triggerDistance.
  indicator->move(viewport.center().x() + 1 - indicatorSize / 2, viewport.top() + travel - indicatorSize);
  indicator->setFraction(pullFraction());
  indicator->raise();
  indicator->show();
}
