#pragma once

// Glyphs of the icon font that the settings panels draw (see HomeIcon::paint).
namespace SettingsIcon {

inline constexpr char32_t darkMode = 0xe51c, tune = 0xe429, build = 0xe869, chevronRight = 0xe5cc,
                          chevronLeft = 0xe5cb, close = 0xe5cd, contentCopy = 0xe14d, callMade = 0xe0b2,
                          add = 0xe145, check = 0xe5ca, checkCircle = 0xe86c, keyboard = 0xe312, bolt = 0xea0b;

}  // namespace SettingsIcon
