/*
 * Turns a theme mode into its Chinese texts; a mode other than dark gets the light wording.
 */
#include "models/app_theme_mode_setting.h"

QString appThemeModeLabel(AppThemeModeSetting mode) {
  return mode == AppThemeModeSetting::dark ? QStringLiteral("深色") : QStringLiteral("浅色");
}

QString appThemeModeDescription(AppThemeModeSetting mode) {
  return mode == AppThemeModeSetting::dark ? QStringLiteral("始终使用深色界面") : QStringLiteral("始终使用浅色界面");
}
