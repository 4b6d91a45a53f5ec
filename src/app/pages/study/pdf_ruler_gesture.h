#pragma once

#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class RulerController;

// The move and turn gestures of the pointers that press the ruler: one
// pointer drags it, or turns it (3 pixels per degree) when it pressed near
// the centre; two pointers set its pose, keeping their midpoint's place on
// the ruler. Positions are global.
class PdfRulerGesture {
 public:
  static constexpr double rotateRadius = 32;
  static constexpr double pixelsPerDegree = 3;

  explicit PdfRulerGesture(RulerController& ruler) : _ruler(ruler) {}

  void pointerDown(int pointerId, QPointF global);
  void pointerMove(int pointerId, QPointF global, QSizeF viewSize);
  // Also for a cancel.
  void pointerUp(int pointerId);

  bool isPressed() const { return !_positions.empty(); }
  bool isRotating() const { return _rotating; }

 private:
  struct TwoPointerStart {
    QPointF center;
    double angle;
    double fingerAngle;
    std::array<QPointF, 2> local;
  };

  std::vector<std::pair<int, QPointF>>::iterator _find(int pointerId);

  RulerController& _ruler;
  // In the order the pointers went down.
  std::vector<std::pair<int, QPointF>> _positions;
  std::optional<TwoPointerStart> _start;
  std::optional<QPointF> _dragCenter;
  bool _rotating = false;
  double _angle = 0;
};
