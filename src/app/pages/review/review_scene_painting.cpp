/*
 * Draws the parts shared by the document preview's painters: text and picture objects, strokes and
 * tape outlines. The functions keep no state; callers pass the painter, the scene data and, for
 * pictures, the study set's folder and a callback. Painting happens in the painter's current
 * transform, which is restored afterwards.
 */
#include "pages/review/review_scene_painting.h"

#include "pages/review/review_document_page_painters.h"
#include "pages/review/review_picture_path.h"
#include "pages/study/canvas_picture_painter.h"
#include "pages/study/canvas_text_painter.h"
#include "utils/tape_paint_helper.h"

#include <QPainter>

#include <cmath>

namespace ReviewScenePainting {

// The painter's origin moves to the object's centre before it rotates, so the object turns about
// its middle. With origin (100, 50), offset (10, 0) and size 40 x 20 the centre is (110, 50) and
// drawing starts at (-20, -10).
void paintDrawObject(QPainter& canvas, const ReviewDocumentDrawObjectPreview& object, QPointF origin,
                     bool invertCanvasColors, const std::optional<QString>& studySetDirectory,
                     const std::function<void()>& pictureLoaded) {
  const QSizeF size(object.width, object.height);
  const QPointF topLeft(-object.width / 2, -object.height / 2);
  canvas.save();
  canvas.translate(origin + QPointF(object.offsetX, object.offsetY));
  canvas.rotate(object.radian * 180 / M_PI);
  if (object.type == ReviewDocumentDrawObjectType::picture) {
    // Missing picture data becomes an empty string, which resolves to no path, so nothing is
    // drawn.
    const auto path = ReviewPicturePath::resolve(studySetDirectory, object.pictureData.value_or(QString()));
    if (path) CanvasPicturePainter(*path, false, size, pictureLoaded).paint(canvas, topLeft);
  } else {
    CanvasTextPainter({object.id, object.styledCharacters, object.version}, size, invertCanvasColors, 1)
        .paint(canvas, topLeft);
  }
  canvas.restore();
}

std::vector<DrawPathInfo> strokesOf(const ReviewDocumentScene& scene, std::optional<qint64> pageNumber,
                                    const DrawPathInfoHost& host) {
  std::vector<DrawPathInfo> strokes;
  for (const ReviewDocumentLayerPreview& layer : scene.layers)
    for (const ReviewDocumentDrawPathPreview& path : layer.drawPaths)
      if (!pageNumber || path.pageNumber() == *pageNumber) strokes.push_back(drawPathInfoOf(*path.stroke, host));
  return strokes;
}

void paintTapeOutline(QPainter& canvas, QPointF start, QPointF end, double width, double penWidth) {
  const auto outline = TapePaintHelper::createTapePath(start, end, width);
  if (!outline) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.strokePath(*outline, QPen(QColor::fromRgba(ReviewDocumentPagePainters::tapeOutlineColor), penWidth));
  canvas.restore();
}

}  // namespace ReviewScenePainting
