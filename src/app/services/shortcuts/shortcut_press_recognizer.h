#pragma once

#include "models/shortcut_binding.h"

#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Tells a single press of a shortcut input from a double one: when the
// input has a double-press binding, a first press waits 280 ms for the
// second; otherwise the single binding is due at once. Presses are counted
// per input, whatever tap count the arriving trigger carries.
class ShortcutPressRecognizer {
 public:
  static constexpr int doublePressMillis = 280;
  using Due = std::function<void(const ShortcutBinding&)>;

  explicit ShortcutPressRecognizer(Due due) : _due(std::move(due)) {}

  void press(const ShortcutTrigger& trigger, std::optional<ShortcutBinding> doubleBinding,
             std::optional<ShortcutBinding> singleBinding);
  // Cancels every waiting first press.
  void reset() { _pending.clear(); }
  bool hasPending() const { return !_pending.isEmpty(); }

 private:
  void fire(const std::optional<ShortcutBinding>& binding);

  QHash<QString, std::shared_ptr<QTimer>> _pending;
  Due _due;
};
