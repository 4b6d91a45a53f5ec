#include "models/shortcut_gesture_action.h"

#include <array>

namespace {

constexpr std::array<const char*, 12> kNames = {
    "none",   "toggleEraser", "toggleTape",     "togglePreviousTool", "toggleLasso",    "enableRealtimeBeautify",
    "undo",   "redo",         "documentPullUp", "documentPullDown",   "documentZoomIn", "documentZoomOut",
};

}  // namespace

QString shortcutGestureActionName(ShortcutGestureAction action) {
  return QString::fromLatin1(kNames.at(size_t(action)));
}

std::optional<ShortcutGestureAction> shortcutGestureActionFromName(const QString& name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (name == QLatin1String(kNames[i])) return ShortcutGestureAction(i);
  }
  return std::nullopt;
}
