/*
 * Gives a tap count's stored name; anything but double_ becomes "single".
 */
#include "models/shortcut_tap_count.h"

QString shortcutTapCountName(ShortcutTapCount tapCount) {
  return tapCount == ShortcutTapCount::double_ ? QStringLiteral("double") : QStringLiteral("single");
}
