/*
 * Paints a layer's content on one page as a tiny picture. contentBounds first gathers the box
 * around the page's visible items in stored coordinates; paint then derives one scale and origin
 * from it, collects a drawing function for each item, sorts these by time and runs them. Both
 * methods filter by page, stroke visibility and hidden tapes, so a change to one filter belongs in
 * the other as well. The bundle is held by reference and must outlive the painter.
 */
#include "pages/study/layer_thumbnail_painter.h"

#include "folira/drawpath/stroke_renderer.h"
#include "utils/draw_path_info_of.h"
#include "utils/tape_paint_helper.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace {

// The fit margin is in stored units and shrinks with the content, while the edge is in thumbnail
// pixels.
constexpr double kFitMargin = 16;
constexpr double kEdge = 5;

struct Placeholder {
  QColor fill;
  QColor line;
};

// Types other than picture share the blue card.
Placeholder placeholderOf(EDrawType type) {
  return type == EDrawType::picture ? Placeholder{QColor(QRgb(0xFFD6DEE9)), QColor(QRgb(0xFF5E738F))}
                                    : Placeholder{QColor(QRgb(0xFFE7EFFF)), QColor(QRgb(0xFF2D5BFF))};
}

QRectF centred(QPointF centre, double width, double height) {
  return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

}  // namespace

LayerThumbnailPainter::LayerThumbnailPainter(const DocumentLayerObjects& bundle, std::optional<qint64> pageNumber,
                                             QSet<QString> hiddenTapeIds)
    : _bundle(bundle), _pageNumber(pageNumber), _hiddenTapeIds(std::move(hiddenTapeIds)) {}

void LayerThumbnailPainter::_paintCheckerboard(QPainter& painter, QSize area) {
  painter.fillRect(QRect(QPoint(0, 0), area), QColor(QRgb(0xFFF7F8FB)));
  // The loops run while a square starts inside the area, so 58 x 42 takes 8 columns and 6 rows,
  // the last of them reaching past the edge.
  for (int row = 0; row * 8 < area.height(); ++row) {
    for (int column = 0; column * 8 < area.width(); ++column) {
      if ((row + column) % 2 == 0) painter.fillRect(column * 8, row * 8, 8, 8, QColor(QRgb(0xFFE8ECF4)));
    }
  }
}

QRectF LayerThumbnailPainter::contentBounds() const {
  QRectF bounds;
  // A null box means that nothing has been added yet. The minimum sizes below keep even a
  // zero-sized object or a single point from producing a null box.
  const auto add = [&bounds](const QRectF& rect) { bounds = bounds.isNull() ? rect : bounds.united(rect); };
  if (!_pageNumber) return bounds;
  for (const TextOrPictureInfo& object : _bundle.objects) {
    if (object.pageNumber != *_pageNumber) continue;
    add(centred({object.offsetX, object.offsetY}, std::max(object.width, 12.0), std::max(object.height, 12.0)));
  }
  for (const DrawPath& stroke : _bundle.strokes) {
    if (!stroke.visable || stroke.pageNumber != *_pageNumber) continue;
    // Used as half the side, so a stroke of width 2 still claims a square of 8 around each point.
    const double half = std::max(stroke.baseStrokeWidth, 4.0);
    const StrokePointList& points = *stroke.pointList();
    for (std::size_t i = 0; i < points.size(); ++i) {
      add(centred({points[i].x + stroke.offsetXOfPage, points[i].y + stroke.offsetYOfPage}, 2 * half, 2 * half));
    }
  }
  for (const Tape& tape : _bundle.tapes) {
    if (tape.pageNumber != *_pageNumber || _hiddenTapeIds.contains(tape.id)) continue;
    const double grow = std::max(tape.width, 8.0);
    // A tape may run in any direction, so its corners are normalized before the box grows
    // outwards.
    add(QRectF(tape.start, tape.end).normalized().adjusted(-grow, -grow, grow, grow));
  }
  return bounds;
}

void LayerThumbnailPainter::paint(QPainter& painter, QSize area) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  _paintCheckerboard(painter, area);
  const QRectF content = contentBounds();
  // This also covers a missing page number, which gives null bounds; the code below relies on that
  // when it dereferences _pageNumber.
  if (content.isNull()) {
    painter.restore();
    return;
  }
  const QRectF box = content.adjusted(-kFitMargin, -kFitMargin, kFitMargin, kFitMargin);
  // The tighter side sets one scale for both axes. A padded box of 200 x 100 in 58 x 42 gives
  // min(48 / 200, 32 / 100) = 0.24, and the origin (5, 9) centres it.
  const double scale = std::min((area.width() - 2 * kEdge) / std::max(box.width(), 1.0),
                                (area.height() - 2 * kEdge) / std::max(box.height(), 1.0));
  const QPointF origin((area.width() - box.width() * scale) / 2, (area.height() - box.height() * scale) / 2);
  const auto map = [&](QPointF p) { return origin + (p - box.topLeft()) * scale; };

  // Everything of the page in order of change, the latest on top.
  std::vector<std::pair<QDateTime, std::function<void()>>> items;
  for (const TextOrPictureInfo& object : _bundle.objects) {
    if (object.pageNumber != *_pageNumber) continue;
    // The item is captured by copy, the painter and the mapping by reference; that holds because
    // the functions run before paint returns.
    items.emplace_back(object.lastUpdateTime, [&, object] {
      const QRectF r = QRectF(map({object.offsetX - object.width / 2, object.offsetY - object.height / 2}),
                              map({object.offsetX + object.width / 2, object.offsetY + object.height / 2}));
      const Placeholder colours = placeholderOf(object.type);
      painter.setPen(QPen(colours.line, 1.2));
      painter.setBrush(colours.fill);
      painter.drawRoundedRect(r, 6, 6);
      painter.setPen(QPen(colours.line, 1));
      if (object.type == EDrawType::picture) {
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
      } else {
        const double cy = r.center().y();
        // These insets are thumbnail pixels and don't follow the scale; the second line ends 7
        // pixels earlier.
        painter.drawLine(QPointF(r.left() + 5, cy - 4), QPointF(r.right() - 5, cy - 4));
        painter.drawLine(QPointF(r.left() + 5, cy + 2), QPointF(r.right() - 12, cy + 2));
      }
    });
  }
  for (const DrawPath& stroke : _bundle.strokes) {
    if (!stroke.visable || stroke.pageNumber != *_pageNumber || stroke.pointList()->size() == 0) continue;
    items.emplace_back(stroke.lastUpdateTime, [&, stroke] {
      painter.save();
      // Together with the scaling this equals map(), applied to the painter because the stroke is
      // handed over in stored coordinates. The save and restore keep it from the items drawn next.
      painter.translate(origin - box.topLeft() * scale);
      painter.scale(scale, scale);
      StrokeRenderer().renderStrokes(painter, {drawPathInfoOf(stroke)}, {.rasterCache = false});
      painter.restore();
    });
  }
  for (const Tape& tape : _bundle.tapes) {
    if (tape.pageNumber != *_pageNumber || _hiddenTapeIds.contains(tape.id)) continue;
    items.emplace_back(tape.lastUpdateTime, [&, tape] {
      // The ends are mapped but the thickness isn't scaled: a width of 20 gives 12 pixels, and
      // small widths stop at 8.
      const auto path = TapePaintHelper::createTapePath(map(tape.start), map(tape.end), std::max(tape.width * 0.6, 8.0));
      if (path) TapePaintHelper::drawCoveredTape(painter, *path, tape, TapePatternCoordinateSpace::screenPixel);
    });
  }
  // Only the times are compared, and a stable sort keeps items of equal time in the order objects,
  // strokes, tapes.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [time, draw] : items) draw();
  painter.restore();
}
