/*
 * Sorts the objects into strokes and others, then paints both onto a copy of the image, others
 * first, so that strokes end on top. One painter transform, from page coordinates to image pixels,
 * serves both passes.
 */
#include "folira/widgets/pdf_draw_object_composer.h"

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/stroke_renderer.h"

#include <QPainter>

namespace {

std::vector<DrawPathInfo> strokesOf(const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& objects) {
  std::vector<DrawPathInfo> strokes;
  for (const auto& object : objects)
    if (const auto* stroke = dynamic_cast<const DrawPathInfo*>(object.get())) strokes.push_back(*stroke);
  return strokes;
}

// A null entry fails the cast too: strokesOf drops it, while here it is passed on to the callback.
std::vector<std::shared_ptr<CanvasDrawObjectInfo>> othersOf(const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& objects) {
  std::vector<std::shared_ptr<CanvasDrawObjectInfo>> others;
  for (const auto& object : objects)
    if (!dynamic_cast<const DrawPathInfo*>(object.get())) others.push_back(object);
  return others;
}

}  // namespace

QImage composeDrawObjects(const QImage& image, const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& objects,
                          const QRectF& region, double scale, bool darkMode, const DrawObjectPainter& paintOthers) {
  const std::vector<DrawPathInfo> strokes = strokesOf(objects);
  const auto others = paintOthers ? othersOf(objects) : std::vector<std::shared_ptr<CanvasDrawObjectInfo>>{};
  // Only without strokes and without a callback does the image come back in its own format; a
  // callback runs even for an empty list.
  if (strokes.empty() && !paintOthers) return image;
  QImage composed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&composed);
  painter.setRenderHint(QPainter::Antialiasing);
  // Points are scaled first and shifted afterwards: at scale 2 with the region's left at 100, page
  // x 110 lands on pixel 220 - 200 = 20.
  painter.translate(-region.left() * scale, -region.top() * scale);
  painter.scale(scale, scale);
  if (paintOthers) paintOthers(painter, others);
  StrokeRenderer().renderStrokes(painter, strokes,
                                 StrokeRenderOptions{.cacheStableStrokeBatch = false, .darkMode = darkMode});
  return composed;
}
