/*
 * Draws the divider and turns a drag on its handle into horizontal steps for the callback. The
 * mouse handlers set the hover and drag flags, either of which sends the eased value towards 1; as
 * that value changes, the line, pill and dots are repainted between their resting and emphasised
 * looks.
 */
#include "pages/study/study_detail_resize_divider.h"

#include "utils/eased_value.h"

#include <QMouseEvent>
#include <QPainter>

StudyDetailResizeDivider::StudyDetailResizeDivider(QWidget* parent, std::function<void(double)> onDrag)
    : QWidget(parent),
      _onDrag(std::move(onDrag)),
      _emphasis(new EasedValue(this, emphasisMillis, 0, [this] { update(); })) {
  setObjectName(QStringLiteral("study_detail_resize_divider"));
  setFixedWidth(stripWidth);
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
}

double StudyDetailResizeDivider::emphasis() const { return _emphasis->value(); }

// Centres the 56-pixel grab area vertically: a strip 100 high gives a top of 22. The area is
// taller than the 41-pixel pill drawn inside it.
QRect StudyDetailResizeDivider::_handleRect() const { return {0, (height() - 56) / 2, stripWidth, 56}; }

void StudyDetailResizeDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double emphasis = _emphasis->value();
  const double lineWidth = 1.5 + 0.5 * emphasis;
  painter.fillRect(QRectF((width() - lineWidth) / 2, 0, lineWidth, height()),
                   EasedValue::mix(QColor(0xAFC5FF), QColor(0x7EA5FF), emphasis));
  const QRectF pill(QPointF(width() / 2.0 - 11, height() / 2.0 - 20.5), QSizeF(22, 41));
  painter.setPen(QPen(EasedValue::mix(QColor(45, 91, 255, 40), QColor(45, 91, 255, 90), emphasis), 1));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(pill, 11, 11);
  painter.setPen(Qt::NoPen);
  painter.setBrush(EasedValue::mix(QColor(0x6F8FEA), QColor(0x2D5BFF), emphasis));
  for (int i = -1; i <= 1; ++i) painter.drawRect(QRectF(width() / 2.0 - 2, height() / 2.0 - 2 + i * 8, 4, 4));
}

void StudyDetailResizeDivider::_setHovered(bool hovered) {
  if (_hovered == hovered) return;
  _hovered = hovered;
  setCursor(hovered ? Qt::SplitHCursor : Qt::ArrowCursor);
  _easeToCurrentLook();
}

void StudyDetailResizeDivider::_setDragging(bool dragging) {
  if (_dragging == dragging) return;
  _dragging = dragging;
  _easeToCurrentLook();
}

void StudyDetailResizeDivider::_easeToCurrentLook() { _emphasis->easeTo(_hovered || _dragging ? 1.0 : 0.0); }

void StudyDetailResizeDivider::mousePressEvent(QMouseEvent* event) {
  // A press off the handle is ignored so that Qt offers it to the parent widget.
  if (!_handleRect().contains(event->position().toPoint())) return event->ignore();
  _lastX = event->globalPosition().x();
  _setDragging(true);
}

void StudyDetailResizeDivider::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) {
    _setHovered(_handleRect().contains(event->position().toPoint()));
    return;
  }
  // Steps are measured in global coordinates, so they stay right even if the callback moves this
  // strip under the pointer.
  const double x = event->globalPosition().x();
  const double dx = x - _lastX;
  _lastX = x;
  if (dx != 0) _onDrag(dx);
}

void StudyDetailResizeDivider::mouseReleaseEvent(QMouseEvent*) { _setDragging(false); }

void StudyDetailResizeDivider::leaveEvent(QEvent*) {
  // During a drag the pointer may leave the strip without ending the hover look or cursor.
  if (!_dragging) _setHovered(false);
}
