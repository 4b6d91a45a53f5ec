/*
 * Turns a stored stroke into its draw object, taking units from whether the stroke lies on a PDF
 * page, and inversion, shift and the choice of points from the host.
 */
#include "utils/draw_path_info_of.h"

#include "utils/canvas_night_mode.h"
#include "utils/stroke_bounds.h"
#include "utils/stroke_smoothing.h"

#include <algorithm>

DrawPathInfo drawPathInfoOf(const DrawPath& stroke, const DrawPathInfoHost& host) {
  const bool onPage = stroke.positionType == EPositionType::pdfPage;
  QColor color = QColor::fromRgba(stroke.color);
  // The opacity replaces whatever alpha the stored colour had. It is clamped before narrowing to
  // int, so 300 becomes 255.
  color.setAlpha(int(std::clamp<qint64>(stroke.opacity, 0, 255)));
  // Page strokes have their width turned from millimetres into points: 2.54 becomes 7.2. Elsewhere
  // it stays as stored.
  return DrawPathInfo({
      .id = stroke.id,
      .strokeAlgorithmVersion = stroke.strokeAlgorithmVersion,
      .traceCalmness = stroke.traceCalmness,
      .scale = onPage ? pointsPerMillimetre : 1.0,
      .color = CanvasNightMode::invertCanvasColor(color, host.invertCanvasColors),
      .points = host.ownPoints ? stroke.pointList() : StrokeSmoothing::smoothPathPoints(stroke),
      .offset = QPointF(stroke.offsetXOfPage, stroke.offsetYOfPage) + host.originShift,
      .width = onPage ? stroke.baseStrokeWidth * 72 / 25.4 : stroke.baseStrokeWidth,
      .version = stroke.lastUpdateTime.toMSecsSinceEpoch(),
      .isMarker = stroke.brushType == EBrushType::marker,
  });
}
