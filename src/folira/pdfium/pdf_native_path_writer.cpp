/*
 * Turns one stroke or rectangle into PDF path objects by driving a PdfPathObjectBuilder through a
 * fixed sequence: place, create a path, add segments, set the style, insert. Points arrive in
 * top-down page coordinates and go through the builder's toPdf, which relies on the placement, so
 * place has to come before any conversion. A stroke body takes one of three forms and may be
 * followed by one or two arrow heads, each a separate object with its own run from createPath to
 * insert. The strings handed to the builder tell which step failed.
 */
#include "folira/pdfium/pdf_native_path_writer.h"

#include "folira/pdfium/pressure_stroke_geometry.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Length of the handles of a cubic arc of a quarter circle, per unit radius.
constexpr double kKappa = 0.5522847498307936;
// Distance in PDF space at or below which two points give no usable direction for an arrow head.
constexpr double kShortest = 0.001;

QPointF pointOf(const PdfNativePoint& point) { return {point.x, point.y}; }

PdfPathObjectBuilder::Placement placementOf(const PdfNativePathObject& path, double originX,
                                            double originY) {
  return {.originX = originX,
          .originY = originY,
          .pageHeight = path.pageHeight,
          .offsetX = path.offsetX,
          .offsetY = path.offsetY};
}

// An arrow takes its direction from a neighbouring point, so a single-point stroke gets none
// whatever its arrowType.
bool hasArrowHeads(const PdfNativePathObject& path) {
  return path.arrowType != 0 && path.points.size() >= 2;
}

}  // namespace

void PdfNativePathWriter::_insertNativePath(PdfPathObjectBuilder& builder,
                                            const PdfNativePathObject& path, double originY,
                                            double originX) {
  // This must precede every toPdf call below. Mind the argument order: this method receives
  // originY first, placementOf takes originX first.
  builder.place(placementOf(path, originX, originY));
  // Contours win over pressure and centre line. That branch adds its own arrow heads, so returning
  // here keeps them from being written twice.
  if (path.contours) {
    _insertContours(builder, path);
    return;
  }
  // A pressure stroke without points goes to the centre line, which throws std::logic_error, so
  // the pressure geometry is never built from an empty list.
  if (path.usePressure && !path.points.empty())
    _insertPressurePath(builder, path);
  else
    _insertCentreLine(builder, path);
  _insertArrowHeads(builder, path);
}

void PdfNativePathWriter::_insertContours(PdfPathObjectBuilder& builder,
                                          const PdfNativePathObject& path) {
  // Empty polygons are left out first because front() on one would be undefined. The pointers
  // refer into path.contours, which stays alive for the whole call.
  std::vector<const PdfNativePolygon*> polygons;
  for (const PdfNativePolygon& polygon : *path.contours)
    if (!polygon.empty()) polygons.push_back(&polygon);
  // With nothing to fill, neither an outline nor arrow heads are written.
  if (polygons.empty()) return;
  builder.createPath(builder.toPdf(pointOf(polygons.front()->front())), "新版钢笔PDF轮廓创建失败");
  for (const PdfNativePolygon* polygon : polygons) {
    // Each polygon opens its own subpath here. The first one repeats the point createPath already
    // started at, which paints nothing extra and lets the loop treat all polygons alike.
    builder.moveTo(builder.toPdf(pointOf(polygon->front())), "新版钢笔PDF轮廓起点写入失败");
    for (std::size_t i = 1; i < polygon->size(); ++i)
      builder.lineTo(builder.toPdf(pointOf((*polygon)[i])), "新版钢笔PDF轮廓写入失败");
    builder.close("新版钢笔PDF轮廓闭合失败");
  }
  // The polygons share one filled object, so where they overlap a translucent colour is laid down
  // once and not once per polygon.
  builder.setDrawMode(true, false, "新版钢笔PDF填充设置失败");
  builder.setFillColor(PdfNativeColor::fromArgb(path.color, path.opacity), "新版钢笔PDF填充设置失败");
  _setNativeBlendMode(builder, path.blendMode);
  builder.insert();
  _insertArrowHeads(builder, path);
}

void PdfNativePathWriter::_insertCentreLine(PdfPathObjectBuilder& builder,
                                            const PdfNativePathObject& path) {
  if (path.points.empty()) throw std::logic_error("a centre-line stroke needs a start point");
  builder.createPath(builder.toPdf(pointOf(path.points.front())), "FPDFPageObj_CreateNewPath failed.");
  for (std::size_t i = 1; i < path.points.size(); ++i)
    builder.lineTo(builder.toPdf(pointOf(path.points[i])), "FPDFPath_LineTo failed.");
  // A lone start point paints nothing; a line back to it paints a dot under
  // round caps.
  if (path.points.size() == 1)
    builder.lineTo(builder.toPdf(pointOf(path.points.front())), "FPDFPath_LineTo failed.");
  const char* styleFailure = "PDF 路径样式设置失败";
  builder.setDrawMode(false, true, styleFailure);
  builder.setStrokeColor(PdfNativeColor::fromArgb(path.color, path.opacity), styleFailure);
  builder.setStrokeWidth(path.width, styleFailure);
  builder.setLineCap(path.lineCap, styleFailure);
  builder.setLineJoin(path.lineJoin, styleFailure);
  _setNativeBlendMode(builder, path.blendMode);
  builder.insert();
}

void PdfNativePathWriter::_insertPressurePath(PdfPathObjectBuilder& builder,
                                              const PdfNativePathObject& path) {
  // The geometry may keep fewer points than the stroke had, so the choice between curve and dot
  // below goes by its count and not by path.points.
  const PressureStrokeGeometry geometry =
      PressureStrokeGeometry::_buildPressureStrokeGeometry(path.points, path.width);
  const std::size_t n = geometry.points.size();
  if (n >= 2) {
    // The path already starts at the left start of segment 0, so that segment gets no moveTo;
    // later ones need one because each segment closes its subpath. With n = 4 the loop writes
    // segments 0, 1 and 2.
    builder.createPath(builder.toPdf(geometry._buildPressureCurveSegment(0).leftStart),
                       "FPDFPageObj_CreateNewPath failed for pressure path.");
    for (std::size_t segment = 0; segment + 1 < n; ++segment)
      _appendPressureSegmentSubpath(builder, geometry, segment, segment > 0);
  } else {
    // A tap: the one kept point shows as a dot of its own radius.
    builder.createPath(builder.toPdf(geometry.points.front()),
                       "FPDFPageObj_CreateNewPath failed for pressure path.");
  }
  // Capped points get a full circle on top of the segment outlines. A lone point gets one whatever
  // its capped flag says, since there is no segment to paint it.
  for (std::size_t i = 0; i < n; ++i)
    if (n == 1 || geometry.capped[i])
      _appendPressureCircleSubpath(builder, geometry.points[i].x(), geometry.points[i].y(),
                                   geometry.radii[i]);
  builder.setDrawMode(true, false, "PDF 压感路径样式设置失败");
  builder.setFillColor(PdfNativeColor::fromArgb(path.color, path.opacity), "PDF 压感路径样式设置失败");
  _setNativeBlendMode(builder, path.blendMode);
  builder.insert();
}

void PdfNativePathWriter::_appendPressureSegmentSubpath(PdfPathObjectBuilder& builder,
                                                        const PressureStrokeGeometry& geometry,
                                                        std::size_t segment, bool move) {
  // The outline follows the left curve, crosses over at the far end and comes back along the right
  // curve; close() then draws the edge from rightEnd to leftStart.
  const PressureCurveSegment outline = geometry._buildPressureCurveSegment(segment);
  const auto pdf = [&builder](QPointF point) { return builder.toPdf(point); };
  const char* bezierFailure = "FPDFPath_BezierTo failed for pressure path.";
  if (move) builder.moveTo(pdf(outline.leftStart), "FPDFPath_MoveTo failed for pressure path.");
  builder.bezierTo(pdf(outline.leftControl1), pdf(outline.leftControl2), pdf(outline.leftEnd),
                   bezierFailure);
  builder.lineTo(pdf(outline.rightStart), "FPDFPath_LineTo failed for pressure path.");
  builder.bezierTo(pdf(outline.rightControl1), pdf(outline.rightControl2), pdf(outline.rightEnd),
                   bezierFailure);
  builder.close("FPDFPath_Close failed for pressure segment.");
}

void PdfNativePathWriter::_appendPressureCircleSubpath(PdfPathObjectBuilder& builder, double x,
                                                       double y, double radius) {
  // Four quarter arcs in top-down space, in the rotational sense of the
  // segment outlines, so overlaps add up under the nonzero rule.
  const QPointF centre(x, y);
  const double r = radius;
  // For a radius of 10 the handles are about 5.52 long. The arcs run from the right over the top,
  // left and bottom back to the right; the opposite order would let the windings cancel and leave
  // holes where a circle overlaps a segment.
  const double k = kKappa * radius;
  const auto at = [&](double dx, double dy) { return builder.toPdf(centre + QPointF(dx, dy)); };
  const char* bezierFailure = "FPDFPath_BezierTo failed for pressure path.";
  builder.moveTo(at(r, 0), "FPDFPath_MoveTo failed for pressure path.");
  builder.bezierTo(at(r, -k), at(k, -r), at(0, -r), bezierFailure);
  builder.bezierTo(at(-k, -r), at(-r, -k), at(-r, 0), bezierFailure);
  builder.bezierTo(at(-r, k), at(-k, r), at(0, r), bezierFailure);
  builder.bezierTo(at(k, r), at(r, k), at(r, 0), bezierFailure);
  builder.close("FPDFPath_Close failed for pressure circle.");
}

void PdfNativePathWriter::_insertArrowHeads(PdfPathObjectBuilder& builder,
                                            const PdfNativePathObject& path) {
  if (!hasArrowHeads(path)) return;
  const std::vector<PdfNativePoint>& points = path.points;
  // The head at the end is aligned with the last segment, the one at the start with the first, not
  // with the stroke as a whole. For a two-point stroke each end serves as the other's reference.
  _insertArrowHead(builder, path, points.back(), points[points.size() - 2]);
  if (path.arrowType == 2) _insertArrowHead(builder, path, points.front(), points[1]);
}

void PdfNativePathWriter::_insertArrowHead(PdfPathObjectBuilder& builder,
                                           const PdfNativePathObject& path,
                                           const PdfNativePoint& tipPoint,
                                           const PdfNativePoint& referencePoint) {
  // Both points are converted first and the triangle is then computed in PDF space, so its corners
  // must not go through toPdf again.
  const QPointF tip = builder.toPdf(pointOf(tipPoint));
  const QPointF delta = tip - builder.toPdf(pointOf(referencePoint));
  const double distance = std::hypot(delta.x(), delta.y());
  // Without this check, coinciding points would lead to a division by zero below.
  if (distance <= kShortest) return;
  const QPointF direction = delta / distance;
  const QPointF normal(-direction.y(), direction.x());
  // The head grows with the line width but has a minimum size: width 2 would give 7 and 3.6, so 8
  // and 4 are used, while width 4 gives 14 and 7.2.
  const double headLength = std::max(3.5 * path.width, 8.0);
  const double halfWidth = std::max(1.8 * path.width, 4.0);
  const QPointF baseCentre = tip - direction * headLength;
  const char* geometryFailure = "PDF 箭头几何设置失败";
  const char* styleFailure = "PDF 箭头样式设置失败";
  builder.createPath(tip, "FPDFPageObj_CreateNewPath failed for arrow.");
  builder.lineTo(baseCentre + normal * halfWidth, geometryFailure);
  builder.lineTo(baseCentre - normal * halfWidth, geometryFailure);
  builder.close(geometryFailure);
  // The triangle is both filled and stroked in one colour. The stroke is centred on the outline,
  // so the visible head reaches beyond the computed corners.
  builder.setDrawMode(true, true, geometryFailure);
  const PdfNativeColor color = PdfNativeColor::fromArgb(path.color, path.opacity);
  builder.setFillColor(color, styleFailure);
  builder.setStrokeColor(color, styleFailure);
  builder.setStrokeWidth(path.width, styleFailure);
  _setNativeBlendMode(builder, path.blendMode);
  builder.insert();
}

void PdfNativePathWriter::_insertNativeRect(PdfPathObjectBuilder& builder,
                                            const PdfNativeRectObject& rect, double originY,
                                            double originX) {
  builder.place({.originX = originX, .originY = originY, .pageHeight = rect.pageHeight});
  // The lower edge has the larger y in top-down coordinates: top 100 and height 50 put this corner
  // at y = 150 before the conversion.
  const QPointF lowerLeft = builder.toPdf({rect.left, rect.top + rect.height});
  builder.createRect(lowerLeft, rect.width, rect.height, "FPDFPageObj_CreateNewRect failed.");
  // An alpha of 0 switches off the fill or the outline through the draw mode, which is why both
  // colours can be set below without a check.
  builder.setDrawMode(rect.fillAlpha > 0, rect.strokeAlpha > 0, "FPDFPath_SetDrawMode failed.");
  builder.setFillColor(PdfNativeColor::fromArgb(rect.color, rect.fillAlpha),
                       "FPDFPageObj_SetFillColor failed.");
  builder.setStrokeColor(PdfNativeColor::fromArgb(rect.color, rect.strokeAlpha),
                         "FPDFPageObj_SetStrokeColor failed.");
  builder.setStrokeWidth(rect.strokeWidth, "FPDFPageObj_SetStrokeColor failed.");
  _setNativeBlendMode(builder, rect.blendMode);
  builder.insert();
}

// Only multiply is written out; for any other mode the builder is left untouched. Callers do this
// before insert(), while the object is still being built.
void PdfNativePathWriter::_setNativeBlendMode(PdfPathObjectBuilder& builder, PdfNativeBlendMode mode) {
  if (mode == PdfNativeBlendMode::multiply) builder.setBlendMode("Multiply");
}
