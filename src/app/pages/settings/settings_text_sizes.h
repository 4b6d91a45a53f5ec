#pragma once

// Text sizes of the settings rows, smaller in narrow windows (under 560
// logical pixels wide).
namespace SettingsTextSizes {

inline constexpr int narrowWindowWidth = 560;

inline int title(bool narrow) { return narrow ? 14 : 15; }
inline int subtitle(bool narrow) { return narrow ? 12 : 13; }
inline int header(bool narrow) { return narrow ? 16 : 18; }

}  // namespace SettingsTextSizes
