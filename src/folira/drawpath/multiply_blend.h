#pragma once

#include <QtGlobal>

// Blends premultiplied ARGB pixels onto premultiplied ARGB pixels at full
// opacity in Multiply mode, giving exactly what the raster engine gives for
// them. The engine blends this mode one pixel at a time through generic
// code, several times the cost of a plain blend: the markers of a page at a
// high pixel ratio took a frame's budget on their own.
void multiplyPixels(quint32* target, const quint32* source, int count);
