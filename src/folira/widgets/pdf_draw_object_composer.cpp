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

}  // namespace

QImage composeDrawObjects(const QImage& image, const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& objects,
                          const QRectF& region, double scale, bool darkMode) {
  const std::vector<DrawPathInfo> strokes = strokesOf(objects);
  if (strokes.empty()) return image;
  QImage composed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&composed);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(-region.left() * scale, -region.top() * scale);
  painter.scale(scale, scale);
  StrokeRenderer().renderStrokes(painter, strokes,
                                 StrokeRenderOptions{.cacheStableStrokeBatch = false, .darkMode = darkMode});
  return composed;
}
