#include "pages/study/study_detail_resize_divider.h"

#include <QMouseEvent>
#include <QPainter>

StudyDetailResizeDivider::StudyDetailResizeDivider(QWidget* parent, std::function<void(double)> onDrag)
    : QWidget(parent), _onDrag(std::move(onDrag)) {
  setObjectName(QStringLiteral("study_detail_resize_divider"));
  setFixedWidth(stripWidth);
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
}

QRect StudyDetailResizeDivider::_handleRect() const { return {0, (height() - 56) / 2, stripWidth, 56}; }

void StudyDetailResizeDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool active = _hovered || _dragging;
  const double lineWidth = active ? 2 : 1.5;
  painter.fillRect(QRectF((width() - lineWidth) / 2, 0, lineWidth, height()), QColor(active ? 0x7EA5FF : 0xAFC5FF));
  const QRectF pill(QPointF(width() / 2.0 - 11, height() / 2.0 - 20.5), QSizeF(22, 41));
  painter.setPen(QPen(QColor(45, 91, 255, 40), 1));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(pill, 11, 11);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(active ? 0x2D5BFF : 0x6F8FEA));
  for (int i = -1; i <= 1; ++i) painter.drawRect(QRectF(width() / 2.0 - 2, height() / 2.0 - 2 + i * 8, 4, 4));
}

void StudyDetailResizeDivider::_setHovered(bool hovered) {
  if (_hovered == hovered) return;
  _hovered = hovered;
  setCursor(hovered ? Qt::SplitHCursor : Qt::ArrowCursor);
  update();
}

void StudyDetailResizeDivider::_setDragging(bool dragging) {
  if (_dragging == dragging) return;
  _dragging = dragging;
  update();
}

void StudyDetailResizeDivider::mousePressEvent(QMouseEvent* event) {
  if (!_handleRect().contains(event->position().toPoint())) return event->ignore();
  _lastX = event->globalPosition().x();
  _setDragging(true);
}

void StudyDetailResizeDivider::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) {
    _setHovered(_handleRect().contains(event->position().toPoint()));
    return;
  }
  const double x = event->globalPosition().x();
  const double dx = x - _lastX;
  _lastX = x;
  if (dx != 0) _onDrag(dx);
}

void StudyDetailResizeDivider::mouseReleaseEvent(QMouseEvent*) { _setDragging(false); }

void StudyDetailResizeDivider::leaveEvent(QEvent*) {
  if (!_dragging) _setHovered(false);
}
