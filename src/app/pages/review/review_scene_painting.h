#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "services/review_resolved_content.h"
#include "utils/draw_path_info_of.h"

#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// What the page painters and the canvas painter of the document preview
// draw alike, in the units of the element's own space.
namespace ReviewScenePainting {

// A text box, picture or glyph centred on origin + its offset, rotated by
// its radian. Pictures outside the study set's folder are not drawn.
void paintDrawObject(QPainter& canvas, const ReviewDocumentDrawObjectPreview& object, QPointF origin,
                     bool invertCanvasColors, const std::optional<QString>& studySetDirectory,
                     const std::function<void()>& pictureLoaded);
// The strokes of every layer in layer order, of one page or of all.
std::vector<DrawPathInfo> strokesOf(const ReviewDocumentScene& scene, std::optional<qint64> pageNumber,
                                    const DrawPathInfoHost& host);
// A tape's outline; nothing when its ends meet.
void paintTapeOutline(QPainter& canvas, QPointF start, QPointF end, double width, double penWidth);

}  // namespace ReviewScenePainting
