/*
 * Turns a wheel of 60 entries and reports the entry nearest its centre. The fractional _position
 * is what moves and is painted; the whole _value follows it by rounding. Dragging, snapping, wheel
 * notches and keys all pass through _turnTo, which keeps the two in step and calls the callback. A
 * drag may stop between entries, and its release starts the snap that centres the nearest one.
 */
#include "pages/study/study_timer_wheel_picker.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double kCentreMagnification = 1.05;
constexpr int kSnapMillis = 150;
// One notch of a mouse wheel.
constexpr double kWheelNotch = 120;

}  // namespace

// _value is set from the clamped _position, which relies on _position being declared first. The
// callback is not called for the starting value.
StudyTimerWheelPicker::StudyTimerWheelPicker(QString unit, int value, std::function<void(int)> changed, QWidget* parent)
    : QWidget(parent),
      _unit(std::move(unit)),
      _changed(std::move(changed)),
      _snap(new QVariantAnimation(this)),
      _position(std::clamp(value, 0, entryCount - 1)),
      _value(int(_position)) {
  setFixedHeight(pickerHeight);
  setFocusPolicy(Qt::WheelFocus);
  setCursor(Qt::OpenHandCursor);
  _snap->setDuration(kSnapMillis);
  _snap->setEasingCurve(QEasingCurve::OutCubic);
  connect(_snap, &QVariantAnimation::valueChanged, this, [this](const QVariant& position) { _turnTo(position.toDouble()); });
}

// Halves round up: 12.4 gives 12 and 12.5 gives 13.
int StudyTimerWheelPicker::entryAt(double position) {
  return std::clamp(int(std::lround(position)), 0, entryCount - 1);
}

void StudyTimerWheelPicker::setValue(int value) {
  // A snap still running would otherwise pull the wheel back from the new value.
  _snap->stop();
  _turnTo(std::clamp(value, 0, entryCount - 1));
}

void StudyTimerWheelPicker::_turnTo(double position) {
  _position = std::clamp(position, 0.0, double(entryCount - 1));
  update();
  const int entry = entryAt(_position);
  // Small moves repaint without a report: from 12.4 to 12.6 the callback gets 13 once. _value is
  // set before the call, so a callback that reads value() finds the new entry.
  if (entry == _value) return;
  _value = entry;
  if (_changed) _changed(_value);
}

void StudyTimerWheelPicker::_settle() {
  _snap->stop();
  _snap->setStartValue(_position);
  // Cast to double because QVariantAnimation interpolates between values of one type. The snap
  // stays within the entry already chosen, so it does not change the value.
  _snap->setEndValue(double(entryAt(_position)));
  _snap->start();
}

void StudyTimerWheelPicker::wheelEvent(QWheelEvent* event) {
  // Fine-grained devices send parts of a notch, which add up here. Three deltas of 50 make 150:
  // one notch is used and 30 is kept.
  _pendingWheel += event->angleDelta().y();
  const double notches = std::trunc(_pendingWheel / kWheelNotch);
  if (notches != 0) {
    _pendingWheel -= notches * kWheelNotch;
    // Turning the wheel away from the user shows the smaller entries.
    setValue(entryAt(_position) - int(notches));
  }
  event->accept();
}

void StudyTimerWheelPicker::mousePressEvent(QMouseEvent* event) {
  _snap->stop();
  _dragFromY = event->position().y();
  _dragFromPosition = _position;
  setCursor(Qt::ClosedHandCursor);
}

void StudyTimerWheelPicker::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragFromY) return;
  // Measured from the press, not from the last move. Dragging down 42 pixels from entry 20 gives
  // 20 - 42 / 28 = 18.5, which counts as 19.
  _turnTo(_dragFromPosition - (event->position().y() - *_dragFromY) / entryHeight);
}

void StudyTimerWheelPicker::mouseReleaseEvent(QMouseEvent*) {
  if (!_dragFromY) return;
  _dragFromY.reset();
  setCursor(Qt::OpenHandCursor);
  _settle();
}

void StudyTimerWheelPicker::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) return setValue(_value - 1);
  if (event->key() == Qt::Key_Down) return setValue(_value + 1);
  QWidget::keyPressEvent(event);
}

void StudyTimerWheelPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double centreY = height() / 2.0;
  QColor band = palette().color(QPalette::Highlight);
  band.setAlpha(28);
  painter.setPen(Qt::NoPen);
  painter.setBrush(band);
  painter.drawRoundedRect(QRectF(2, centreY - bandHeight / 2, width() - 4, bandHeight), 8, 8);
  const QFont base = font();
  // Takes one row more than fits at either end. At position 10 with a centre of 63, the rows run
  // from 6 to 14.
  const int first = std::max(0, int(std::floor(_position - centreY / entryHeight)) - 1);
  const int last = std::min(entryCount - 1, int(std::ceil(_position + centreY / entryHeight)) + 1);
  for (int entry = first; entry <= last; ++entry) {
    const double offset = entry - _position;
    const QRectF box(0, centreY + offset * entryHeight - entryHeight / 2, width(), entryHeight);
    QFont font = base;
    const bool centre = entry == _value;
    if (centre) font.setPointSizeF(base.pointSizeF() * kCentreMagnification);
    painter.setFont(font);
    // Opacity drops by 0.28 an entry: 0.72 for a neighbour, 0.44 for the next, and no lower than
    // 0.15.
    QColor text = palette().color(QPalette::WindowText);
    // Entries fade towards the wheel's rims.
    text.setAlphaF(float(std::clamp(1.0 - std::abs(offset) * 0.28, 0.15, 1.0)));
    painter.setPen(text);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("%1 %2").arg(entry).arg(_unit));
  }
}
