#include "pages/review/review_flip_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

ReviewFlipView::ReviewFlipView(QWidget* face, QWidget* parent) : QWidget(parent), _face(face) {
  _face->setParent(this);
  // Taps on the face reach the view.
  _face->setAttribute(Qt::WA_TransparentForMouseEvents);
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

void ReviewFlipView::mouseReleaseEvent(QMouseEvent* event) {
  if (_flipping || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (_onTap) _onTap();
}
