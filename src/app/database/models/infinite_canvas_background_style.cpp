/*
 * Spells a background style as its qualified enum name; the return after the switch serves
 * squareGrid as well as values outside the enum.
 */
#include "database/models/infinite_canvas_background_style.h"

QString toString(InfiniteCanvasBackgroundStyle style) {
  switch (style) {
    case InfiniteCanvasBackgroundStyle::lightDot:
      return QStringLiteral("InfiniteCanvasBackgroundStyle.lightDot");
    case InfiniteCanvasBackgroundStyle::pureWhite:
      return QStringLiteral("InfiniteCanvasBackgroundStyle.pureWhite");
    case InfiniteCanvasBackgroundStyle::squareGrid:
      break;
  }
  return QStringLiteral("InfiniteCanvasBackgroundStyle.squareGrid");
}
