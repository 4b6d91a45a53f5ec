/*
 * Compares the buttons a stylus event reports with those the same device reported before, and
 * emits a trigger for each barrel button that is newly down.
 */
#include "services/shortcuts/stylus_button_tracker.h"

QList<ShortcutTrigger> StylusButtonTracker::handle(const tk::PointerEventData& event) {
  if (!event.isStylus()) return {};
  const int previous = _buttonsByDevice.value(event.device, 0);
  const bool ended = event.type == tk::PointerEventData::Type::cancel || event.type == tk::PointerEventData::Type::removed;
  // Cancel and removal count as all buttons up, so a button held in a later event triggers again.
  const int current = ended ? 0 : event.buttons;
  _buttonsByDevice.insert(event.device, current);
  QList<ShortcutTrigger> triggers;
  for (const int button : {tk::PointerEventData::firstBarrelButton, tk::PointerEventData::secondBarrelButton}) {
    if ((current & button) && !(previous & button)) {
      ShortcutTrigger trigger;
      trigger.stylusButton = button;
      triggers.append(trigger);
    }
  }
  return triggers;
}
