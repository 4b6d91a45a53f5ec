#include "services/shortcuts/shortcut_press_recognizer.h"

void ShortcutPressRecognizer::press(const ShortcutTrigger& trigger, std::optional<ShortcutBinding> doubleBinding,
                                    std::optional<ShortcutBinding> singleBinding) {
  if (trigger.applePencilDoubleTap) {
    fire(doubleBinding);
    return;
  }
  const QString input = trigger.inputSignature();
  if (_pending.remove(input) > 0) {
    fire(doubleBinding);
    return;
  }
  if (!doubleBinding) {
    fire(singleBinding);
    return;
  }
  // A timer may be dropped from inside its own timeout: it stops at once
  // and is deleted after the signal has returned.
  std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* dropped) {
    dropped->stop();
    dropped->deleteLater();
  });
  timer->setSingleShot(true);
  timer->setInterval(doublePressMillis);
  QObject::connect(timer.get(), &QTimer::timeout, [this, input, singleBinding = std::move(singleBinding)] {
    _pending.remove(input);
    fire(singleBinding);
  });
  _pending.insert(input, timer);
  timer->start();
}

void ShortcutPressRecognizer::fire(const std::optional<ShortcutBinding>& binding) {
  if (binding) _due(*binding);
}
