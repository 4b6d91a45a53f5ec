#pragma once

#include <QString>

#include <optional>

// What a shortcut or finger tap does; stored by name, in this order.
enum class ShortcutGestureAction {
  none,
  toggleEraser,
  toggleTape,
  togglePreviousTool,
  toggleLasso,
  enableRealtimeBeautify,
  undo,
  redo,
  documentPullUp,
  documentPullDown,
  documentZoomIn,
  documentZoomOut,
};

QString shortcutGestureActionName(ShortcutGestureAction action);
// The text under which the settings panels show the action.
QString shortcutGestureActionLabel(ShortcutGestureAction action);
// The action of exactly that name, or nothing.
std::optional<ShortcutGestureAction> shortcutGestureActionFromName(const QString& name);
