/*
 * Holds an on/off flag on a container widget and, when it flips, sends one event to each
 * descendant widget. A receiver then asks maybeActiveOf for the flag that governs it.
 */
#include "widgets/stylus/native_stylus_input_activity.h"

#include <QCoreApplication>

NativeStylusInputActivity::NativeStylusInputActivity(bool active, QWidget* parent) : QWidget(parent), _active(active) {}

void NativeStylusInputActivity::setActive(bool active) {
  if (active == _active) return;
  _active = active;
  for (QWidget* inside : findChildren<QWidget*>()) {
    QEvent changed(changedEvent());
    QCoreApplication::sendEvent(inside, &changed);
  }
}

bool NativeStylusInputActivity::maybeActiveOf(const QWidget& widget) {
  // The nearest activity decides alone: an active one nested in an inactive one still answers
  // true.
  for (const QWidget* above = widget.parentWidget(); above; above = above->parentWidget()) {
    if (const auto* activity = dynamic_cast<const NativeStylusInputActivity*>(above)) return activity->isActive();
  }
  return true;
}

QEvent::Type NativeStylusInputActivity::changedEvent() {
  // registerEventType hands out a new number on each call, so the static keeps one value for
  // senders and receivers to compare.
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}
