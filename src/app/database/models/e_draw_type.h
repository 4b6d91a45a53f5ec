#pragma once

// What a placed object shows; stored by index.
enum class EDrawType { text, picture };
inline constexpr int kEDrawTypeCount = 2;
