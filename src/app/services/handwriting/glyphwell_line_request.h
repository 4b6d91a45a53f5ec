#pragma once

#include "database/models/draw_path.h"
#include "toolkit/channel/channel_value.h"

#include <QPointF>
#include <QSizeF>

// The recognize arguments of one line of strokes: moved to the line's
// origin, without unusable or crowded points, pressures clamped.
struct GlyphwellLineRequest {
  tk::ChannelList strokes;
  QSizeF writingArea;

  static GlyphwellLineRequest fromLine(const DrawPathList& line);

  // The smallest absolute x and y of all points; (0, 0) without points.
  static QPointF _resolveWritingOrigin(const DrawPathList& line);
  // The extent of all points, each side at least 1; 1 × 1 without points.
  static QSizeF _resolveWritingArea(const DrawPathList& line);
};
