#pragma once

#include "database/models/e_position_type.h"
#include "database/models/e_texture_style.h"
#include "folira/drawpath/canvas_paint.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>

struct Tape;

// The unit of the space a tape is drawn in, which fixes the size of its
// pattern so that stripes and textures look the same on pages and canvases.
enum class TapePatternCoordinateSpace { canvasMillimeter, pdfPoint, screenPixel };

// Geometry and look of a covering memory tape: a straight strip between two
// end points, covered in plain colour, white stripes or a paper texture.
class TapePaintHelper {
 public:
  // Corners start + n, start - n, end - n, end + n; none when the ends meet.
  static std::optional<std::array<QPointF, 4>> createTapePolygon(QPointF start, QPointF end, double width);
  static std::optional<QPainterPath> createTapePath(QPointF start, QPointF end, double width);

  // Paper textures come from the image cache and are never loaded here:
  // until warmUpTexturesAsync has loaded one, its tapes show a plain
  // fallback colour.
  static CanvasPaint createCoveredPaint(ETextureStyle style, QColor color, TapePatternCoordinateSpace space);
  static void drawCoveredTapeStyle(QPainter& canvas, const QPainterPath& path, QColor color,
                                   TapePatternCoordinateSpace space, ETextureStyle style);
  // In the tape's own space (canvas millimetres or page points) unless the
  // host draws it in another one.
  static void drawCoveredTape(QPainter& canvas, const QPainterPath& path, const Tape& tape,
                              std::optional<TapePatternCoordinateSpace> coordinateSpace = std::nullopt);

  static double patternUnitScale(TapePatternCoordinateSpace space);
  static double stripeStrokeWidth(TapePatternCoordinateSpace space);
  static double stripeBoundsInflate(TapePatternCoordinateSpace space);
  static double textureShaderScale(TapePatternCoordinateSpace space);

  // Rectangle tapes smaller than 2.5 mm either way are refused.
  static bool isRectTapeSizeValid(const QRectF& rect, EPositionType positionType);

  // Loads the three textures into the image cache, one after another; a
  // texture that fails to load stays on its fallback colour.
  static QCoro::Task<> warmUpTexturesAsync();
  // Raised once a warm-up has brought textures into the cache that were not
  // there: whatever painted their tapes in the fallback colour repaints.
  static tk::Rx<qint64>& texturesLoaded();
  // The image-cache path of a style's texture; none for plain and striped.
  static std::optional<QString> textureAsset(ETextureStyle style);

 private:
  static void _drawStripePattern(QPainter& canvas, const QPainterPath& path, TapePatternCoordinateSpace space);
};
