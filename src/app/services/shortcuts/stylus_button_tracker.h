#pragma once

#include "models/shortcut_trigger.h"
#include "toolkit/ui/pointer_event_data.h"

#include <QHash>
#include <QList>

// Turns the barrel buttons of styluses into shortcut triggers: a button
// gives one single-press trigger on the first event that shows it held,
// whatever the event, and nothing while it stays held or when it goes up.
class StylusButtonTracker {
 public:
  // The triggers of the buttons this event pressed, first button first.
  QList<ShortcutTrigger> handle(const tk::PointerEventData& event);
  void clear() { _buttonsByDevice.clear(); }

 private:
  QHash<qint64, int> _buttonsByDevice;
};
