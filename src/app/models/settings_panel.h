#pragma once

// The panel that the settings screen shows; not stored.
enum class SettingsPanel { settings, about, shortcutGestures, shortcutGestureAction, shortcuts };
