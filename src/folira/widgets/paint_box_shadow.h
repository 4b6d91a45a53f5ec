#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Fills a box with a shadow whose edges fade out over the blur radius: the
// colour at full strength a blur sigma inside the box's edge, half of it on
// the edge and nothing a sigma outside, as a Gaussian blur of the box would
// look. A blur radius of 0 fills the box plainly. covered, when given, is
// painted over opaquely right after (the page the shadow lies under): the
// shadow's plain middle is not filled there.
void paintBoxShadow(QPainter& painter, const QRectF& box, const QColor& color, double blurRadius,
                    const QRectF& covered = {});

// The same shadow filled part by part, each part over its whole length:
// the pixels paintBoxShadow paints, which copies the rows a tall shadow has
// alike instead.
void paintBoxShadowByFills(QPainter& painter, const QRectF& box, const QColor& color, double blurRadius,
                           const QRectF& covered = {});
