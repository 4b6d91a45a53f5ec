/*
 * Builds the outline of a tape strip and paints it in plain colour, with diagonal white stripes or
 * with a repeated texture. drawCoveredTape settles the coordinate space and hands over to
 * drawCoveredTapeStyle, which fills the path with the brush from createCoveredPaint and adds
 * stripes for the striped style. Pattern sizes are written in points and converted by
 * patternUnitScale. Textures are read from the ImageHelper cache, which warmUpTexturesAsync fills
 * before it raises texturesLoaded.
 */
#include "utils/tape_paint_helper.h"

#include "database/models/tape.h"
#include "utils/image_helper.h"

#include <QPainter>

#include <cmath>

namespace {

// One point is 25.4 / 72 mm.
constexpr double kPointInMillimetres = 0.35277777777777775;
constexpr double kMinimumTapeMillimetres = 2.5;
// The same 2.5 mm limit in points: 2.5 / 0.352778 = 7.0866.
constexpr double kMinimumTapePoints = 7.086614173228347;
constexpr double kStripeSpacing = 24;
// Shown while a texture image is not loaded yet.
constexpr QRgb kTextureFallback = 0xFFD4AA62;

}  // namespace

std::optional<std::array<QPointF, 4>> TapePaintHelper::createTapePolygon(QPointF start, QPointF end, double width) {
  const QPointF d = end - start;
  const double length = std::hypot(d.x(), d.y());
  // Coinciding ends have no direction, and the division below would be by zero.
  if (length == 0) return std::nullopt;
  // The normal of the strip, scaled to half its width. From (0, 0) to (10, 0) with width 4, n is
  // (0, 2) and the corners are (0, 2), (0, -2), (10, -2) and (10, 2).
  const QPointF n = QPointF(-d.y() / length, d.x() / length) * (width / 2);
  return std::array<QPointF, 4>{start + n, start - n, end - n, end + n};
}

std::optional<QPainterPath> TapePaintHelper::createTapePath(QPointF start, QPointF end, double width) {
  const auto corners = createTapePolygon(start, end, width);
  if (!corners) return std::nullopt;
  QPainterPath path((*corners)[0]);
  for (std::size_t i = 1; i < corners->size(); ++i) path.lineTo((*corners)[i]);
  path.closeSubpath();
  return path;
}

double TapePaintHelper::patternUnitScale(TapePatternCoordinateSpace space) {
  // Points and screen pixels both use a factor of 1; only the canvas converts to millimetres.
  return space == TapePatternCoordinateSpace::canvasMillimeter ? kPointInMillimetres : 1.0;
}

double TapePaintHelper::stripeStrokeWidth(TapePatternCoordinateSpace space) { return patternUnitScale(space) * 10; }

// The margin added around the path's bounds on each side before stripes are laid: 48 points, or
// about 16.9 mm on a canvas.
double TapePaintHelper::stripeBoundsInflate(TapePatternCoordinateSpace space) { return patternUnitScale(space) * 48; }

double TapePaintHelper::textureShaderScale(TapePatternCoordinateSpace space) { return patternUnitScale(space) * 0.2; }

bool TapePaintHelper::isRectTapeSizeValid(const QRectF& rect, EPositionType positionType) {
  // The rectangle must be in the unit of its position type: millimetres for a canvas, points
  // otherwise.
  const double minimum = positionType == EPositionType::canvas ? kMinimumTapeMillimetres : kMinimumTapePoints;
  return rect.width() >= minimum && rect.height() >= minimum;
}

std::optional<QString> TapePaintHelper::textureAsset(ETextureStyle style) {
  switch (style) {
    case ETextureStyle::type1:
      return QStringLiteral("assets/tape_texture1.jpeg");
    case ETextureStyle::type2:
      return QStringLiteral("assets/tape_texture2.jpeg");
    case ETextureStyle::type3:
      return QStringLiteral("assets/tape_texture3.jpeg");
    case ETextureStyle::solid:
    case ETextureStyle::striped:
      break;
  }
  return std::nullopt;
}

CanvasPaint TapePaintHelper::createCoveredPaint(ETextureStyle style, QColor color, TapePatternCoordinateSpace space) {
  CanvasPaint paint;
  const std::optional<QString> asset = textureAsset(style);
  if (!asset) {
    // Solid and striped tapes both end here; for a striped one this is the base coat under the
    // stripes.
    paint.brush = color;
    return paint;
  }
  const std::optional<QImage> texture = ImageHelper::instance().getImageBuff(*asset);
  if (!texture) {
    paint.brush = QColor::fromRgba(kTextureFallback);
    return paint;
  }
  // The texture repeats from the origin of the space the tape is drawn in.
  paint.brush = QBrush(*texture);
  const double s = textureShaderScale(space);
  // One image pixel covers 0.2 of a point, or about 0.07 mm on a canvas.
  paint.brush.setTransform(QTransform::fromScale(s, s));
  return paint;
}

void TapePaintHelper::drawCoveredTapeStyle(QPainter& canvas, const QPainterPath& path, QColor color,
                                           TapePatternCoordinateSpace space, ETextureStyle style) {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  createCoveredPaint(style, color, space).applyTo(canvas);
  canvas.drawPath(path);
  // Restoring before the stripes gives _drawStripePattern the caller's painter state rather than
  // the brush and pen of the fill.
  canvas.restore();
  if (style == ETextureStyle::striped) _drawStripePattern(canvas, path, space);
}

void TapePaintHelper::drawCoveredTape(QPainter& canvas, const QPainterPath& path, const Tape& tape,
                                      std::optional<TapePatternCoordinateSpace> coordinateSpace) {
  const TapePatternCoordinateSpace ownSpace = tape.coordinateSpace == EPositionType::canvas
                                                  ? TapePatternCoordinateSpace::canvasMillimeter
                                                  : TapePatternCoordinateSpace::pdfPoint;
  // A space given by the caller wins over the tape's own and changes only the pattern's size, not
  // the path.
  drawCoveredTapeStyle(canvas, path, QColor::fromRgba(tape.color), coordinateSpace.value_or(ownSpace), tape.style);
}

QCoro::Task<> TapePaintHelper::warmUpTexturesAsync() {
  bool added = false;
  for (ETextureStyle style : {ETextureStyle::type1, ETextureStyle::type2, ETextureStyle::type3}) {
    const QString asset = *textureAsset(style);
    // Cached textures are skipped, so a repeated warm-up with nothing new to load leaves the
    // revision unchanged.
    if (ImageHelper::instance().getImageBuff(asset)) continue;
    // The await stands left of the ||, since on the right it would be short-circuited after the
    // first success and the remaining textures would not load.
    added = (co_await ImageHelper::instance().getImageAsync(asset)).has_value() || added;
  }
  // Raised once after the loop rather than per texture; counting up gives each successful warm-up
  // a new value.
  if (added) texturesLoaded().set(texturesLoaded().value() + 1);
}

tk::Rx<qint64>& TapePaintHelper::texturesLoaded() {
  static tk::Rx<qint64> revision{0};
  return revision;
}

void TapePaintHelper::_drawStripePattern(QPainter& canvas, const QPainterPath& path, TapePatternCoordinateSpace space) {
  const double inflate = stripeBoundsInflate(space);
  const QRectF bounds = path.boundingRect().adjusted(-inflate, -inflate, inflate, inflate);
  const double h = bounds.height();
  QColor white(Qt::white);
  white.setAlphaF(0.78f);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  // Intersecting keeps a clip the caller has already set, so stripes stay inside both it and the
  // tape.
  canvas.setClipPath(path, Qt::IntersectClip);
  canvas.setPen(QPen(white, stripeStrokeWidth(space), Qt::SolidLine, Qt::SquareCap));
  const double step = kStripeSpacing * patternUnitScale(space);
  // Each line climbs at 45 degrees, moving right by h while it rises by h. Starting h left of the
  // bounds lets the first line end at the top left corner, so no corner is left bare. In points
  // the lines are 24 apart horizontally, which is about 17 across the stripe; a stroke of 10
  // leaves gaps of about 7.
  for (double x = bounds.left() - h; x < bounds.right() + h; x += step) {
    canvas.drawLine(QPointF(x, bounds.bottom()), QPointF(x + h, bounds.top()));
  }
  canvas.restore();
}
