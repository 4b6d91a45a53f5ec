/*
 * Feeds drawing pointer events to the tap recogniser, starts the action of a recognised tap in the
 * background, and tells the caller whether to withhold the event from the tools.
 */
#include "pages/study/shortcuts/shortcut_tap_feed.h"

#include "base/registered_controller.h"
#include "pages/study/shortcuts/shortcut_gesture_controller.h"
#include "toolkit/async/detach.h"

namespace {

// Only a lift or a cancel can complete a gesture; the other phases just update the recogniser.
std::optional<ShortcutGestureKind> recognise(ShortcutTapRecognizer& recognizer, const DrawingPointerEvent& event) {
  const tk::PointerEventData data = event.toPointerEventData();
  switch (event.phase) {
    case DrawingPointerEvent::Phase::down:
      recognizer.handlePointerDown(data);
      return std::nullopt;
    case DrawingPointerEvent::Phase::move:
      recognizer.handlePointerMove(data);
      return std::nullopt;
    case DrawingPointerEvent::Phase::up:
      return recognizer.handlePointerUp(data);
    case DrawingPointerEvent::Phase::cancel:
      return recognizer.handlePointerCancel(data);
  }
  return std::nullopt;
}

}  // namespace

bool ShortcutTapFeed::keepsFromTools(const DrawingPointerEvent& event) {
  // Read before the event is handled, because the lift that ends a suppressed touch may also end
  // the suppression, and that lift must still be withheld.
  const bool wasKeeping = _recognizer.shouldSuppressToolEvents();
  const auto gesture = recognise(_recognizer, event);
  if (gesture) {
    if (const auto controller = registeredController<ShortcutGestureController>())
      tk::detach(controller->handleGestureAsync(*gesture), QStringLiteral("a shortcut tap"));
  }
  return gesture || wasKeeping || _recognizer.shouldSuppressToolEvents();
}
