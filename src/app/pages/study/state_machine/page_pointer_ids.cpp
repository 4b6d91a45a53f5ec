/*
 * Renumbers pointer events from a running counter, remembering the id of each pressed source until
 * its up or cancel.
 */
#include "pages/study/state_machine/page_pointer_ids.h"

DrawingPointerEvent PagePointerIds::assign(DrawingPointerEvent event) {
  const Source source{event.kind, event.deviceId, event.pointerId};
  if (event.phase == DrawingPointerEvent::Phase::down) {
    event.pointerId = _next;
    _pressed[source] = _next;
    // After the largest int the count restarts at 1, which avoids signed overflow and skips 0.
    _next = _next == std::numeric_limits<int>::max() ? 1 : _next + 1;
    return event;
  }
  const auto found = _pressed.find(source);
  event.pointerId = found == _pressed.end() ? 0 : found->second;
  const bool ends = event.phase == DrawingPointerEvent::Phase::up || event.phase == DrawingPointerEvent::Phase::cancel;
  if (ends && found != _pressed.end()) _pressed.erase(found);
  return event;
}
