/*
 * Erases around a point, either whole strokes or just the samples within reach, in which case the
 * surviving runs become strokes of their own. Reach is half the stroke's width plus the eraser's
 * radius, measured to the sampled points and not to the lines between them.
 */
#include "pages/draw_demo/drawing_page_state.h"

#include "pages/draw_demo/point_bounds.h"

#include <QLineF>

#include <algorithm>
#include <utility>

namespace draw_demo {

namespace {

// Compared with a squared reach, this spares a square root per sample.
double squaredDistance(QPointF a, QPointF b) {
  const QPointF d = a - b;
  return QPointF::dotProduct(d, d);
}

// The stroke's points with half its width around them; empty, at the
// origin, for a stroke without points.
QRectF _getBoundsRect(const DrawingPath& path) {
  if (path.points.empty()) return QRectF();
  std::vector<QPointF> offsets;
  offsets.reserve(path.points.size());
  for (const DrawingPoint& point : path.points) offsets.push_back(point.offset);
  const double half = path.baseStrokeWidth / 2;
  return pointBounds(offsets).adjusted(-half, -half, half, half);
}

// Boxes that only touch do not overlap.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// Each piece gets a new id, since several pieces can come from one stroke and ids are what
// selection and deletion match on.
std::shared_ptr<DrawingPath> pieceOf(const DrawingPath& path, std::vector<DrawingPoint> points) {
  return std::make_shared<DrawingPath>(DrawingPath{DrawingPath::newId(), EBrushType::pen, path.color,
                                                   path.baseStrokeWidth, path.opacity, std::move(points)});
}

// The runs of points the eraser leaves, each a stroke of its own.
DrawingPathList piecesLeft(const DrawingPath& path, QPointF point, double radius) {
  // A stroke 10 wide and a radius of 5 give a reach of 10: a sample 9 away goes (81 < 100), one
  // exactly 10 away stays.
  const double reach = path.baseStrokeWidth / 2 + radius;
  DrawingPathList pieces;
  std::vector<DrawingPoint> run;
  for (const DrawingPoint& sample : path.points) {
    if (squaredDistance(sample.offset, point) < reach * reach) {
      // Of samples A B C D E with C in reach, A B is closed off here and D E after the loop. The
      // exchange leaves run empty for the next piece.
      if (!run.empty()) pieces.push_back(pieceOf(path, std::exchange(run, {})));
    } else {
      run.push_back(sample);
    }
  }
  if (!run.empty()) pieces.push_back(pieceOf(path, std::move(run)));
  return pieces;
}

}  // namespace

void DrawingPageState::_applyEraserEffect(QPointF point, double radius) {
  if (eraserMode == EraserMode::whole) {
    _pathIntersectsEraser(point, radius);
  } else {
    _pathIntersectsEraser2(point, radius);
  }
}

void DrawingPageState::_pathIntersectsEraser(QPointF point, double radius) {
  std::erase_if(strokes, [&](const auto& stroke) {
    const double reach = stroke->baseStrokeWidth / 2 + radius;
    return std::any_of(stroke->points.begin(), stroke->points.end(), [&](const DrawingPoint& sample) {
      // Unlike the partial eraser, this one also counts a sample exactly at the reach.
      return QLineF(sample.offset, point).length() <= reach;
    });
  });
}

void DrawingPageState::_pathIntersectsEraser2(QPointF point, double radius) {
  const QRectF eraser(point.x() - radius, point.y() - radius, 2 * radius, 2 * radius);
  DrawingPathList kept;
  for (const auto& stroke : strokes) {
    // The stroke's box includes half its width, so no sample in reach is missed by this quick
    // test. A stroke that misses keeps its object and id; one that overlaps is rebuilt, even if no
    // sample turns out to be in reach.
    if (!overlaps(_getBoundsRect(*stroke), eraser)) {
      kept.push_back(stroke);
      continue;
    }
    // Pieces take their stroke's place in the list, which keeps the stacking order.
    for (auto& piece : piecesLeft(*stroke, point, radius)) kept.push_back(std::move(piece));
  }
  strokes = std::move(kept);
}

}  // namespace draw_demo
