#pragma once

#include "database/models/draw_path.h"
#include "folira/drawpath/draw_path_info.h"

#include <QPointF>

// What a host adds when it turns stored strokes into draw objects.
struct DrawPathInfoHost {
  // The host's night-mode flag for this paint.
  bool invertCanvasColors = false;
  // Added to every stroke's offset, for hosts with an origin of their own.
  QPointF originShift = {};
  // The host sets the points itself (a live stroke): the stroke's own are
  // passed unsmoothed.
  bool ownPoints = false;
};

// The draw object of a stored stroke, filled the same way for every host:
// the stroke's colour with its opacity as alpha (inverted for night mode),
// widths and scale of its coordinate space, its last-update time as version,
// and its shared point list (smoothed for version 0, the smoothed list
// shared as well), so that geometry built for one paint is found again by
// the next.
DrawPathInfo drawPathInfoOf(const DrawPath& stroke, const DrawPathInfoHost& host = {});
