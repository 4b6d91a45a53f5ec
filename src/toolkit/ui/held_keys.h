#pragma once

#include <QSet>
#include <QtGlobal>

class QKeyEvent;

namespace tk {

// The logical keys held while a key event is handled: the keys pressed and
// not yet released, as an application-wide filter saw them, and the
// modifiers the event itself reports as held (a synthetic event may carry
// them without their own presses).
class HeldKeys {
 public:
  // Installs the filter on the application once.
  static void ensureInstalled();
  static QSet<qint64> heldFor(const QKeyEvent& event);
};

}  // namespace tk
