#pragma once

// The kind of a card content; stored by index.
enum class EPickType { textExtract, rectangleExtract, textInput, canvas };
inline constexpr int kEPickTypeCount = 4;
