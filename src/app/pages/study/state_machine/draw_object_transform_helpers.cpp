/*
 * Computes and paints selection frames in document units, dividing screen lengths by the zoom.
 * Public functions clamp the zoom themselves, whereas the private drawing steps and the local
 * helpers divide by it directly and need it clamped beforehand. Hit testing and drawing share
 * getRotateHandleCenter, so the knob is painted where it can be grabbed.
 */
#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include "utils/dashed_path.h"
#include "utils/icon_image_cache.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <stdexcept>

namespace {

const QColor frameBlue(0xFF2196F3u);
const QColor handleWhite(0xFFFFFFFFu);
const QColor knobYellow(0xFFFDD835u);
constexpr QRgb rotateIconGreen = 0xFF4CAF50u;
constexpr int rotateIconRasterSize = 100;

QPen framePen(double zoom) {
  QPen pen(frameBlue, DrawObjectTransformHelpers::strokeWidth / zoom);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

void strokeDashed(QPainter& canvas, const QPainterPath& path, double zoom) {
  const double dash = DrawObjectTransformHelpers::dashLength / zoom;
  canvas.strokePath(createDashedPath(path, dash, dash), framePen(zoom));
}

void drawOutlinedCircle(QPainter& canvas, QPointF center, double radius, const QColor& fill, double zoom) {
  // The fill goes down first, so that the whole width of the outline stays visible on top of it.
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(fill);
  canvas.drawEllipse(center, radius, radius);
  canvas.setPen(framePen(zoom));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawEllipse(center, radius, radius);
}

}  // namespace

double DrawObjectTransformHelpers::clampedZoom(double zoom) {
  // Without this test the comparison below would be false for not-a-number and turn it into
  // smallestZoom.
  if (std::isnan(zoom)) return zoom;
  // Zero and negative zooms also become 0.001, which keeps every division by the result finite.
  return zoom > smallestZoom ? zoom : smallestZoom;
}

double DrawObjectTransformHelpers::minimumSelectionExtent(double zoom) {
  // 50 screen pixels are 25 document units at zoom 2 and 100 at zoom 0.5.
  return minimumSelectionSide / clampedZoom(zoom);
}

double DrawObjectTransformHelpers::selectionExtentForContent(double extent, double zoom) {
  return std::max(extent, minimumSelectionExtent(zoom));
}

double DrawObjectTransformHelpers::minimumResizeSelectionExtent(double zoom) {
  return minimumResizeSide / clampedZoom(zoom);
}

QPointF DrawObjectTransformHelpers::getRotateHandleCenter(const QRectF& rect, double zoom) {
  // The y axis points down, so the handle lies above the frame at a smaller y: a top of 100 at
  // zoom 2 gives 100 - 28 / 2 = 86.
  return {rect.center().x(), rect.top() - rotateHandleDistance / clampedZoom(zoom)};
}

QRectF DrawObjectTransformHelpers::getRotateHandleHitRect(const QRectF& rect, double zoom) {
  // The square belongs to the unrotated frame, as no angle is taken. For a turned frame, a pointer
  // position has to be turned back about the frame's centre before it is tested.
  const double side = rotateHandleHitSide / clampedZoom(zoom);
  const QPointF center = getRotateHandleCenter(rect, zoom);
  return {center.x() - side / 2, center.y() - side / 2, side, side};
}

QPointF DrawObjectTransformHelpers::rotatePoint(QPointF point, QPointF center, double angle) {
  const QPointF d = point - center;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // With y pointing down a positive angle turns clockwise: at a quarter turn the offset (1, 0)
  // becomes (0, 1), from right of the centre to below it.
  return center + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

QPointF DrawObjectTransformHelpers::oppositeResizeAnchor(const QRectF& rect, const QString& handleName, double angle) {
  QPointF corner;
  if (handleName == u"topLeft") corner = rect.bottomRight();
  else if (handleName == u"topRight") corner = rect.bottomLeft();
  else if (handleName == u"bottomLeft") corner = rect.topRight();
  else if (handleName == u"bottomRight") corner = rect.topLeft();
  else throw std::invalid_argument("handleName: " + handleName.toStdString());
  // The corner is picked in the unrotated rectangle and then turned, which gives the point that
  // must stay put on the document during the resize.
  return rotatePoint(corner, rect.center(), angle);
}

double DrawObjectTransformHelpers::anchoredResizeScale(QPointF anchor, QPointF start, QPointF current) {
  const QPointF v = start - anchor;
  const double lengthSquared = v.x() * v.x() + v.y() * v.y();
  // With the anchor at (0, 0), a start of (10, 0) and a current point of (15, 7), this is 150 /
  // 100 = 1.5; the sideways 7 has no effect. A drag past the anchor gives a negative factor, which
  // is not clamped here. The negated test also sends not-a-number this way, so it shows in the
  // result rather than passing as 1.
  if (!(lengthSquared <= smallestResizeVectorSquared)) return QPointF::dotProduct(current - anchor, v) / lengthSquared;
  return 1;
}

void DrawObjectTransformHelpers::_drawFrameAndCorners(QPainter& canvas, const QRectF& rect, double zoom) {
  QPainterPath outline;
  outline.addRect(rect);
  strokeDashed(canvas, outline, zoom);
  const double radius = cornerHandleRadius / zoom;
  for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
    drawOutlinedCircle(canvas, corner, radius, handleWhite, zoom);
}

void DrawObjectTransformHelpers::_drawRotateHandle(QPainter& canvas, const QRectF& rect, double zoom) {
  const QPointF knob = getRotateHandleCenter(rect, zoom);
  QPainterPath line(QPointF(rect.center().x(), rect.top()));
  line.lineTo(knob);
  strokeDashed(canvas, line, zoom);
  const double radius = rotateKnobRadius / zoom;
  const std::optional<QImage> icon = IconImageCache::getIcon(rotateIcon, rotateIconRasterSize, rotateIconGreen);
  // Without an icon image the knob is still drawn, as a white outlined circle like the corner
  // handles.
  if (!icon) {
    drawOutlinedCircle(canvas, knob, radius, handleWhite, zoom);
    return;
  }
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(knobYellow);
  canvas.drawEllipse(knob, radius, radius);
  // The 12-pixel icon is centred in a disc 16 pixels across, so a yellow rim remains around it.
  const double side = rotateIconSide / zoom;
  canvas.drawImage(QRectF(knob.x() - side / 2, knob.y() - side / 2, side, side), *icon);
}

void DrawObjectTransformHelpers::drawSelectionHandles(QPainter& canvas, const QRectF& rect, double angle, double zoom) {
  const double z = clampedZoom(zoom);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  if (angle != 0) {
    // Painter transforms apply to points in reverse order of these calls: the centre moves to the
    // origin, the turn happens there, and the centre moves back. QPainter::rotate takes degrees,
    // hence the conversion from radians.
    canvas.translate(rect.center());
    canvas.rotate(angle * 180 / M_PI);
    canvas.translate(-rect.center());
  }
  _drawFrameAndCorners(canvas, rect, z);
  _drawRotateHandle(canvas, rect, z);
  canvas.restore();
}

void DrawObjectTransformHelpers::drawCornerSelectionHandles(QPainter& canvas, const QRectF& rect, double zoom) {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  _drawFrameAndCorners(canvas, rect, clampedZoom(zoom));
  canvas.restore();
}
