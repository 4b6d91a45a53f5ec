#pragma once

#include <QtGlobal>

// Identifiers of the keyboard model's logical keys. A character key is the
// code point of its lower-case character ('a' is 0x61, '0' is 0x30); named
// keys have fixed identifiers above the Unicode range. Stored shortcut
// bindings hold these numbers, so they never change.
namespace tk::LogicalKeyboardKey {

inline constexpr qint64 tab = 0x00000009;
inline constexpr qint64 enter = 0x0000000d;
inline constexpr qint64 escape = 0x0000001b;
inline constexpr qint64 space = 0x00000020;
inline constexpr qint64 digit0 = 0x00000030;
inline constexpr qint64 keyA = 0x00000061;
inline constexpr qint64 arrowDown = 0x00100000301;
inline constexpr qint64 arrowLeft = 0x00100000302;
inline constexpr qint64 arrowRight = 0x00100000303;
inline constexpr qint64 arrowUp = 0x00100000304;
inline constexpr qint64 pageDown = 0x00100000307;
inline constexpr qint64 pageUp = 0x00100000308;
inline constexpr qint64 audioVolumeDown = 0x00100000a0f;
inline constexpr qint64 audioVolumeUp = 0x00100000a10;

}  // namespace tk::LogicalKeyboardKey
