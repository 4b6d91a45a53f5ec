#pragma once

#include <QColor>
#include <QObject>

#include <functional>

class QVariantAnimation;

// A number that eases, ease-out, from where it stands to each new target
// over a fixed time: the 0-to-1 weight of a changing look. Every step
// calls onStep.
class EasedValue : public QObject {
 public:
  EasedValue(QObject* parent, int millis, double initial, std::function<void()> onStep);

  double value() const { return _value; }
  double target() const { return _target; }
  // A target it already stands at or heads to changes nothing.
  void easeTo(double target);
  // At once, with no steps in between.
  void jumpTo(double value);

  // The colour a weight t of the way from one colour to another.
  static QColor mix(const QColor& from, const QColor& to, double t);

 private:
  QVariantAnimation* _animation;
  std::function<void()> _onStep;
  double _value;
  double _target;
};
