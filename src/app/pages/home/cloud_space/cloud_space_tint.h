#pragma once

#include <QColor>
#include <QString>

// A colour laid faintly over whatever is below it, as a style-sheet value;
// it reads on light and dark grounds alike.
inline QString cloudSpaceTint(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour.name(QColor::HexArgb);
}
