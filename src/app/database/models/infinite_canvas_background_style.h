#pragma once

#include <QString>

// What is drawn behind a free canvas's content, stored by index.
enum class InfiniteCanvasBackgroundStyle { lightDot, pureWhite, squareGrid };

inline constexpr int infiniteCanvasBackgroundStyleCount = 3;

// "InfiniteCanvasBackgroundStyle.lightDot".
QString toString(InfiniteCanvasBackgroundStyle style);
