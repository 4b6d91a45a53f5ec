/*
 * Maps each shortcut action to its stored name and its display label through two tables indexed by
 * the enum's value.
 */
#include "models/shortcut_gesture_action.h"

#include <array>

namespace {

// Entry i belongs to enumerator i, so a new action needs an entry at the same place in both
// tables; at() throws for a value beyond them.
constexpr std::array<const char*, 12> kNames = {
    "none",   "toggleEraser", "toggleTape",     "togglePreviousTool", "toggleLasso",    "enableRealtimeBeautify",
    "undo",   "redo",         "documentPullUp", "documentPullDown",   "documentZoomIn", "documentZoomOut",
};

constexpr std::array<const char*, 12> kLabels = {
    "关闭", "切换橡皮擦", "切换胶带", "切换上次工具", "切换套索", "切换笔迹实时调整",
    "撤销", "恢复",       "文档上拉", "文档下拉",     "文档放大", "文档缩小",
};

}  // namespace

QString shortcutGestureActionName(ShortcutGestureAction action) {
  return QString::fromLatin1(kNames.at(size_t(action)));
}

QString shortcutGestureActionLabel(ShortcutGestureAction action) {
  return QString::fromUtf8(kLabels.at(size_t(action)));
}

std::optional<ShortcutGestureAction> shortcutGestureActionFromName(const QString& name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (name == QLatin1String(kNames[i])) return ShortcutGestureAction(i);
  }
  return std::nullopt;
}
