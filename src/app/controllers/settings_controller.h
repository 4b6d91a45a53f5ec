#pragma once

#include "models/app_theme_mode_setting.h"
#include "models/pen_cursor_style.h"
#include "models/settings_panel.h"
#include "models/shortcut_gesture_action.h"
#include "models/shortcut_gesture_kind.h"
#include "models/shortcut_gesture_settings.h"
#include "toolkit/async/life_guard.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>

#include <optional>

// The user's preferences that screens read while the application runs, and
// the panel of the settings screen that is open. Its loads start on
// registration and are not awaited: readers see the initial values until
// the stored ones arrive.
class SettingsController {
 public:
  tk::Rx<SettingsPanel> panel{SettingsPanel::settings};
  tk::Rx<AppThemeModeSetting> themeMode{AppThemeModeSetting::light};
  // Canvas content shows with inverted lightness in the dark theme.
  tk::Rx<bool> canvasAutoInvertInDarkMode{true};
  tk::Rx<PenCursorStyle> penCursorStyle{PenCursorStyle::pencil};
  tk::Rx<ShortcutGestureSettings> shortcutGestureSettings;
  tk::Rx<std::optional<ShortcutGestureKind>> selectedShortcutGestureKind;

  void onInit();
  void onClose();

  AppThemeModeSetting effectiveThemeMode() const { return themeMode.value(); }
  // The root view follows themeMode at once; the save comes after.
  QCoro::Task<> setAppThemeModeAsync(AppThemeModeSetting mode);
  // The newest request decides the style: a save overtaken by a later one,
  // or a failed one, leaves the style shown as it was. Fails with the
  // store's error.
  QCoro::Task<> setPenCursorStyleAsync(PenCursorStyle style);
  QCoro::Task<> setShortcutGestureActionAsync(ShortcutGestureKind kind, ShortcutGestureAction action);

  void openAbout();
  void openShortcutGestures();
  // The gesture is set before the panel, so the action panel never shows
  // with the gesture opened before.
  void openShortcutGestureAction(ShortcutGestureKind kind);
  void backToSettings();
  void backToShortcutGestures();

 private:
  QCoro::Task<> _loadAppearanceSettingsAsync();
  QCoro::Task<> _loadPenCursorStyleAsync();
  QCoro::Task<> _loadShortcutGestureSettingsAsync();

  int _penCursorRequestSerial = 0;
  tk::LifeGuard _life;
};

// The pen cursor chosen by the user; pencil while no controller is registered.
PenCursorStyle currentPenCursorStyle();
