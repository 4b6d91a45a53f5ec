#pragma once

#include <QString>

// The theme the user chose; stored by name ("light", "dark").
enum class AppThemeModeSetting { light, dark };

// "浅色" or "深色".
QString appThemeModeLabel(AppThemeModeSetting mode);
// The line under the label in the theme picker.
QString appThemeModeDescription(AppThemeModeSetting mode);
