#include "pages/review/review_flip_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

ReviewFlipView::ReviewFlipView(QWidget* face, QWidget* parent) : QWidget(parent), _face(face) {
  _face->setParent(this);
  // The face's content is rebuilt for every card and side: presses on the
  // view and on all of it are watched where they are delivered.
  qApp->installEventFilter(this);
}

bool ReviewFlipView::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress;
  if (!press && event->type() != QEvent::MouseButtonRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  // A press passed on to the parents is seen again: only the first counts.
  if (press) {
    if (!_facePressAt) _facePressAt = mouse->globalPosition();
    return false;
  }
  if (!_facePressAt) return false;
  const QPointF moved = mouse->globalPosition() - *std::exchange(_facePressAt, std::nullopt);
  // The turn rebuilds the face's content, the release's receiver among it:
  // it runs once this event has been delivered.
  if (std::hypot(moved.x(), moved.y()) <= tapSlop) QMetaObject::invokeMethod(this, [this] { _tap(); }, Qt::QueuedConnection);
  return false;
}

void ReviewFlipView::_tap() {
  if (!_flipping && _onTap) _onTap();
}

void ReviewFlipView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _face->setGeometry(rect());
}

void ReviewFlipView::beginFlip(QPixmap outgoing, QPixmap incoming) {
  _outgoing = std::move(outgoing);
  _incoming = std::move(incoming);
  _angle = 0;
  _showIncoming = false;
  _flipping = true;
  _face->hide();
  update();
}

void ReviewFlipView::setFlipAngle(double angle, bool incoming) {
  _angle = angle;
  _showIncoming = incoming;
  update();
}

void ReviewFlipView::endFlip() {
  _flipping = false;
  _outgoing = {};
  _incoming = {};
  _face->show();
  update();
}

QTransform ReviewFlipView::flipTransform(const QRectF& face, double angle, const QRectF& bounds) {
  // A point x from the centre lands at x·cos / w, y / w with
  // w = 1 − perspective·x·sin: vertical edges stay vertical, the near edge
  // grows and the far one shrinks.
  const double cosine = std::cos(angle), sine = std::sin(angle);
  const QTransform rotation(cosine, 0, -perspective * sine, 0, 1, 0, 0, 0, 1);
  const QPointF centre = face.center();
  const QTransform centred = QTransform::fromTranslate(-centre.x(), -centre.y()) * rotation;
  // Fit the turned outline inside the bounds, about the same centre.
  const QRectF turned = centred.mapRect(face);
  double scale = 1;
  if (turned.width() > 0 && turned.height() > 0) {
    scale = std::min({1.0, (bounds.width() / 2) / std::max(-turned.left(), turned.right()),
                      (bounds.height() / 2) / std::max(-turned.top(), turned.bottom())});
  }
  return centred * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(bounds.center().x(), bounds.center().y());
}

void ReviewFlipView::paintEvent(QPaintEvent*) {
  if (!_flipping) return;
  const QPixmap& picture = _showIncoming ? _incoming : _outgoing;
  if (picture.isNull() || std::abs(std::cos(_angle)) < 1e-3) return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QRectF face(rect());
  painter.setTransform(flipTransform(face, _angle, face));
  painter.drawPixmap(face, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
}
