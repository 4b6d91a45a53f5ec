#pragma once

#include <QPainter>

// Marker ink darkens what lies under it on paper and lightens it at night, so
// overlapping strokes and the text beneath stay readable.
inline QPainter::CompositionMode markerBlend(bool darkMode) {
  return darkMode ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply;
}
