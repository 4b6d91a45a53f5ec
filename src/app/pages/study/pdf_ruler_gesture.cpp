/*
 * Turns pointer events into ruler moves. pointerDown() records the starting state, pointerMove()
 * applies one-pointer steps relative to the previous position but two-pointer poses relative to
 * the start, and pointerUp() resets the gesture once the last pointer has left.
 */
#include "pages/study/pdf_ruler_gesture.h"

#include "controllers/ruler_controller.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

double directionOf(QPointF from, QPointF to) { return std::atan2(to.y() - from.y(), to.x() - from.x()); }

}  // namespace

std::vector<std::pair<int, QPointF>>::iterator PdfRulerGesture::_find(int pointerId) {
  return std::find_if(_positions.begin(), _positions.end(), [&](const auto& entry) { return entry.first == pointerId; });
}

void PdfRulerGesture::pointerDown(int pointerId, QPointF global) {
  // A pointer pressed while the ruler is hidden is not recorded, so its later moves and release
  // are ignored.
  if (!_ruler.isVisible()) return;
  const QPointF position = _ruler.toViewport(global);
  if (const auto known = _find(pointerId); known != _positions.end())
    known->second = position;
  else
    _positions.emplace_back(pointerId, position);
  _rotating = QLineF(QPointF(), _ruler.toLocal(position)).length() < rotateRadius;
  if (_positions.size() == 1) _dragCenter = _ruler.center();
  if (_positions.size() == 2) {
    const QPointF first = _positions[0].second;
    const QPointF second = _positions[1].second;
    _start = TwoPointerStart{_ruler.center(), _ruler.angle(), directionOf(first, second),
                             {_ruler.toLocal(first), _ruler.toLocal(second)}};
  }
  if (_positions.size() <= 2) _angle = _ruler.angle();
}

void PdfRulerGesture::pointerMove(int pointerId, QPointF global, QSizeF viewSize) {
  const auto known = _find(pointerId);
  if (known == _positions.end()) return;
  const QPointF previous = known->second;
  known->second = _ruler.toViewport(global);
  if (_positions.size() == 1) {
    if (_rotating) {
      // Moving down 30 pixels lowers the angle by 10 degrees.
      _angle -= (known->second.y() - previous.y()) / pixelsPerDegree;
      _ruler.setAngle(_angle);
    } else if (_dragCenter) {
      _ruler.moveBy(known->second - previous, viewSize);
      _dragCenter = _ruler.center();
    }
    return;
  }
  if (!_start) return;
  const QPointF first = _positions[0].second;
  const QPointF second = _positions[1].second;
  // Folded below by half turns into -90 to 90 degrees, which removes the jump of atan2: from 3.0
  // to -3.0 radians the change is -6.0, and adding pi twice gives about 0.28.
  double change = directionOf(first, second) - _start->fingerAngle;
  while (change > M_PI / 2) change -= M_PI;
  while (change < -M_PI / 2) change += M_PI;
  // The finger angle is in radians and runs opposite to the ruler's, which is in degrees.
  const double angle = _start->angle - change * 180 / M_PI;
  const QPointF startMidLocal = (_start->local[0] + _start->local[1]) / 2;
  // Turns the starting midpoint, in ruler coordinates, to the new angle and subtracts it from the
  // current midpoint, which leaves the centre.
  const QPointF center = (first + second) / 2 - RulerController::rotate(startMidLocal, -angle);
  _ruler.setPose(center, viewSize, RulerController::normalizeAngle(angle));
}

void PdfRulerGesture::pointerUp(int pointerId) {
  const auto known = _find(pointerId);
  if (known == _positions.end()) return;
  _positions.erase(known);
  if (!_positions.empty()) return;
  _start.reset();
  _dragCenter.reset();
  _rotating = false;
  _angle = _ruler.angle();
}
