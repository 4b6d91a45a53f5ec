/*
 * Resolves each named settings colour for the widget that will paint it. The themed colours go
 * through one helper that picks between two fixed values, while the selection and accent colours
 * are the same in both themes. Nothing is cached, so a repaint after a theme change gets the new
 * colour.
 */
#include "pages/settings/settings_palette.h"

#include "pages/home/home_design.h"

namespace {

// The dark value comes first, then the light one, both as 0xAARRGGBB. A divider is thus 0xFF222D3E
// on a dark widget and 0xFFEDF0F5 on a light one.
QColor settingsColour(const QWidget& context, QRgb dark, QRgb light) {
  return QColor::fromRgba(HomeDesign::isDark(context) ? dark : light);
}

}  // namespace

QColor SettingsPalette::shellBackground(const QWidget& c) { return settingsColour(c, 0xFF080D15, 0xFFF1F4F9); }
QColor SettingsPalette::panelBackground(const QWidget& c) { return settingsColour(c, 0xFF0F1724, 0xFFFBFCFE); }
QColor SettingsPalette::surfaceBackground(const QWidget& c) { return settingsColour(c, 0xFF162131, 0xFFFFFFFF); }
QColor SettingsPalette::sectionHeaderBackground(const QWidget& c) { return settingsColour(c, 0xFF131D2B, 0xFFF0F4FA); }
QColor SettingsPalette::inkColor(const QWidget& c) { return settingsColour(c, 0xFFEDF2FA, 0xFF0D1B36); }
QColor SettingsPalette::mutedColor(const QWidget& c) { return settingsColour(c, 0xFF98A3B6, 0xFF6D778D); }
QColor SettingsPalette::border(const QWidget& c) { return settingsColour(c, 0xFF2A3548, 0xFFE3E8F0); }
QColor SettingsPalette::divider(const QWidget& c) { return settingsColour(c, 0xFF222D3E, 0xFFEDF0F5); }
// The widget is not needed here, but the shared signature lets this be passed as a colour
// function, as settings tiles expect.
QColor SettingsPalette::selection(const QWidget&) { return QColor::fromRgba(selectionGreen); }
QColor SettingsPalette::accent(const QWidget&) { return QColor::fromRgba(accentBlue); }
