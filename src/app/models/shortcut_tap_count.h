#pragma once

#include <QString>

// Whether a shortcut input is pressed once or twice in a row; stored by
// name ("single", "double"). The keyword `double` cannot name the second
// value, hence the trailing underscore.
enum class ShortcutTapCount { single, double_ };

QString shortcutTapCountName(ShortcutTapCount tapCount);
