/*
 * Wraps a Qt animation whose steps are copied into _value and announced through _onStep. easeTo
 * starts or redirects the animation, while jumpTo stops it and sets the value directly; both keep
 * _target in line with the latest request.
 */
#include "utils/eased_value.h"

#include <QVariantAnimation>

#include <cmath>

EasedValue::EasedValue(QObject* parent, int millis, double initial, std::function<void()> onStep)
    : QObject(parent), _animation(new QVariantAnimation(this)), _onStep(std::move(onStep)), _value(initial), _target(initial) {
  _animation->setDuration(millis);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _value = value.toDouble();
    if (_onStep) _onStep();
  });
}

void EasedValue::easeTo(double target) {
  // Compared with the target and not the current value, so repeating a request midway does not
  // restart the running time.
  if (target == _target) return;
  _target = target;
  _animation->stop();
  // From wherever the last change left it, so a quick in and out does not jump.
  _animation->setStartValue(_value);
  _animation->setEndValue(target);
  _animation->start();
}

void EasedValue::jumpTo(double value) {
  // Stopped first, or a later step would overwrite the value set here.
  _animation->stop();
  _target = value;
  _value = value;
  if (_onStep) _onStep();
}

QColor EasedValue::mix(const QColor& from, const QColor& to, double t) {
  // Channels 0.2 and 0.6 at t = 0.25 give 0.3; t itself is not clamped.
  const auto channel = [t](float a, float b) { return a + (b - a) * float(t); };
  return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                          channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}
