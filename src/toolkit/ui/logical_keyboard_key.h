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
inline constexpr qint64 keyY = 0x00000079;
inline constexpr qint64 keyZ = 0x0000007a;
inline constexpr qint64 unidentified = 0x00100000001;
inline constexpr qint64 backspace = 0x00100000008;
inline constexpr qint64 delete_ = 0x0010000007f;
inline constexpr qint64 arrowDown = 0x00100000301;
inline constexpr qint64 arrowLeft = 0x00100000302;
inline constexpr qint64 arrowRight = 0x00100000303;
inline constexpr qint64 arrowUp = 0x00100000304;
inline constexpr qint64 pageDown = 0x00100000307;
inline constexpr qint64 pageUp = 0x00100000308;
inline constexpr qint64 end = 0x00100000305;
inline constexpr qint64 home = 0x00100000306;
inline constexpr qint64 insert = 0x00100000407;
inline constexpr qint64 f1 = 0x00100000801;
inline constexpr qint64 audioVolumeDown = 0x00100000a0f;
inline constexpr qint64 audioVolumeUp = 0x00100000a10;
inline constexpr qint64 controlLeft = 0x00200000100;
inline constexpr qint64 shiftLeft = 0x00200000102;
inline constexpr qint64 altLeft = 0x00200000104;
inline constexpr qint64 metaLeft = 0x00200000106;
inline constexpr qint64 controlRight = 0x00200000101;
inline constexpr qint64 shiftRight = 0x00200000103;
inline constexpr qint64 altRight = 0x00200000105;
inline constexpr qint64 metaRight = 0x00200000107;

}  // namespace tk::LogicalKeyboardKey
