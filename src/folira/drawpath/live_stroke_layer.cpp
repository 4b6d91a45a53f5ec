/*
 * Carries live fountain strokes from frame to frame in a transparent image as large as the paint
 * target. advance() resets the image on a new device, lets _advance() compare each stroke's new
 * outline with its track and gather dirty pixels, drops the tracks of strokes that are gone, and
 * ends with _refill(). paint() advances and then copies the marked cells with _blit(). Tracks,
 * image and cell marks belong to one device, so _begin() resets them together.
 */
#include "folira/drawpath/live_stroke_layer.h"

#include "folira/drawpath/fountain_opaque_vertices.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/stroke_renderer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Side of the cells, in device pixels, by which the image is copied out.
constexpr int kCell = 64;

// The device pixels a polygon may ink, antialiasing included.
QRect deviceBox(const FountainPolygon& polygon, double factor, const QTransform& toDevice) {
  if (polygon.empty()) return {};
  double left = polygon[0].x, right = left, top = polygon[0].y, bottom = top;
  for (const FountainPoint& p : polygon) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const QRectF box(QPointF(left * factor, top * factor), QPointF(right * factor, bottom * factor));
  // Rounds outwards, then adds a pixel on each side for antialiasing: 10.2 to 20.5 covers pixels
  // 10 to 20 and becomes 9 to 21.
  return toDevice.mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1);
}

// Qt applies the left factor first, so the offset is added before the device transform scales it.
QTransform strokeToDevice(QPointF offset, const QTransform& device) {
  return QTransform::fromTranslate(offset.x(), offset.y()) * device;
}

}  // namespace

bool LiveStrokeLayer::draws(const DrawPathInfo& stroke) {
  return stroke.isLive() && !stroke.isMarker() && stroke.strokeAlgorithmVersion() >= 1;
}

QRegion LiveStrokeLayer::advance(const QTransform& device, QSize size, const std::vector<DrawPathInfo>& strokes) {
  const bool anyDrawn = std::any_of(strokes.begin(), strokes.end(), &LiveStrokeLayer::draws);
  if (_tracks.empty() && !anyDrawn) return {};
  QRegion dirty;
  // A new device lays everything again; what the old image showed goes.
  const bool showedInk = !_tracks.empty();
  // showedInk is read beforehand because _begin() empties the tracks, and _begin() stands first in
  // the condition so that it runs even when no ink was showing.
  if (_begin(device, size) && showedInk) dirty += QRect(QPoint(0, 0), size);
  for (Track& track : _tracks) track.seen = false;
  for (const DrawPathInfo& stroke : strokes) {
    if (draws(stroke)) _advance(_trackFor(stroke), stroke, dirty);
  }
  std::erase_if(_tracks, [&](const Track& track) {
    // The pixels are noted before the track goes, so that _refill() clears them and fills back
    // what other strokes have there.
    if (!track.seen) dirty += track.inked;
    return !track.seen;
  });
  if (_tracks.empty()) {
    // Nothing is left to keep: the image goes until the next live stroke.
    _image = QImage();
    return dirty;
  }
  // Runs once all tracks are current, since a pixel dirtied by one stroke may need the polygons of
  // another.
  _refill(dirty);
  return dirty;
}

void LiveStrokeLayer::paint(QPainter& canvas, const std::vector<DrawPathInfo>& strokes) {
  // The pixels written: a widget's painter writes into its backing store.
  advance(canvas.deviceTransform(), rasterTargetOf(canvas)->size(), strokes);
  if (!_tracks.empty()) _blit(canvas);
}

void LiveStrokeLayer::paintAmong(QPainter& canvas, const std::vector<DrawPathInfo>& strokes,
                                 const StrokeRenderOptions& options) {
  if (!paintsScaledRasterImage(canvas)) {
    StrokeRenderer().renderStrokes(canvas, strokes, options);
    return;
  }
  std::vector<DrawPathInfo> markers, segments;
  for (const DrawPathInfo& stroke : strokes) {
    if (!draws(stroke)) (stroke.isMarker() ? markers : segments).push_back(stroke);
  }
  StrokeRenderer().renderStrokes(canvas, markers, options);
  paint(canvas, strokes);
  StrokeRenderer().renderStrokes(canvas, segments, options);
}

bool LiveStrokeLayer::_begin(const QTransform& device, QSize size) {
  if (!_image.isNull() && device == _device && size == _image.size()) return false;
  _device = device;
  _tracks.clear();
  _image = QImage(size, QImage::Format_ARGB32_Premultiplied);
  _image.fill(Qt::transparent);
  // Rounds up so that a partial cell at the edge counts: a width of 1000 gives 16 columns, the
  // last 40 pixels wide.
  _columns = (size.width() + kCell - 1) / kCell;
  _inkedCells.assign(std::size_t(_columns) * ((size.height() + kCell - 1) / kCell), false);
  return true;
}

LiveStrokeLayer::Track& LiveStrokeLayer::_trackFor(const DrawPathInfo& stroke) {
  auto found = std::find_if(_tracks.begin(), _tracks.end(), [&](const Track& t) { return t.id == stroke.id(); });
  Track& track = found != _tracks.end() ? *found : _tracks.emplace_back(Track{.id = stroke.id()});
  track.seen = true;
  return track;
}

// The polygons the track shares with the stroke's outline from its start on
// stay as they are laid; the pixels of the others, old and new, are dirty.
void LiveStrokeLayer::_advance(Track& track, const DrawPathInfo& stroke, QRegion& dirty) const {
  FountainStrokeGeometry::buildLive(StrokeRenderer::fountainKey(stroke), *stroke.points(), stroke.traceCalmness(),
                                    stroke.width(), stroke.scale(), stroke.realPointCount());
  // Takes no stroke, so it has to be read right after this stroke's build and before the next
  // one's.
  const std::shared_ptr<const FountainPolygonList> outline = FountainStrokeGeometry::lastPolygons();
  const std::vector<FountainPolygonPtr>& polygons = outline->polygons;
  const double factor = FountainStrokeGeometry::strokeUnitsPerWorkingUnit(stroke.scale());
  const QRgb colour = stroke.color().rgba();
  // A new colour, offset or factor makes the laid polygons wrong, so the track starts over with
  // none and its old pixels go dirty. seen stays true, or advance() would drop the stroke in this
  // same frame.
  if (track.colour != colour || track.offset != stroke.offset() || track.factor != factor) {
    dirty += track.inked;
    track = Track{.id = track.id, .colour = colour, .offset = stroke.offset(), .factor = factor, .seen = true};
  }
  const std::size_t common = std::min(track.polygons.size(), polygons.size());
  // With 10 polygons laid, 12 in the new outline and the first 8 shared, kept ends at 8: old boxes
  // 8 and 9 and new boxes 8 to 11 make up the changed pixels.
  std::size_t kept = 0;
  while (kept < common && track.polygons[kept] == polygons[kept]) ++kept;
  QRect changed;
  for (std::size_t i = kept; i < track.boxes.size(); ++i) changed |= track.boxes[i];
  track.polygons.resize(kept);
  track.boxes.resize(kept);
  const QTransform toDevice = strokeToDevice(track.offset, _device);
  for (std::size_t i = kept; i < polygons.size(); ++i) {
    track.polygons.push_back(polygons[i]);
    track.boxes.push_back(deviceBox(*polygons[i], factor, toDevice));
    changed |= track.boxes.back();
  }
  // Grows until the track starts over, so it still covers the pixels of dropped polygons when the
  // stroke is cleared.
  track.inked |= changed;
  dirty += changed;
}

// Clears the dirty pixels and fills there, clipped to them, the union of
// the polygons that reach them, stroke by stroke: filling overlapping
// polygons one over the other would thicken their antialiased edges.
void LiveStrokeLayer::_refill(const QRegion& dirty) {
  const QRegion area = dirty & QRect(QPoint(0, 0), _image.size());
  if (area.isEmpty()) return;
  QPainter painter(&_image);
  // Set while the painter has no transform, so the region is read as image pixels.
  painter.setClipRegion(area);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& rect : area) painter.fillRect(rect, Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect bounds = area.boundingRect();
  for (const Track& track : _tracks) {
    std::vector<FountainPolygonPtr> reaching;
    for (std::size_t i = 0; i < track.polygons.size(); ++i) {
      if (track.boxes[i].intersects(bounds) && area.intersects(track.boxes[i])) reaching.push_back(track.polygons[i]);
    }
    if (reaching.empty()) continue;
    std::vector<VertexMeshPtr> meshes;
    FountainOpaqueVertices::append(reaching, track.factor, meshes);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const VertexMeshPtr& mesh : meshes) {
      for (const ColouredPath& part : mesh->fill()) path.addPath(part.path);
    }
    painter.setTransform(strokeToDevice(track.offset, _device));
    painter.fillPath(path, QColor::fromRgba(track.colour));
  }
  for (const QRect& rect : area) _markCells(rect);
}

// Expects a rectangle inside the image, as the clipped area gives. bottom() and right() are
// inclusive: pixel rows 60 to 70 mark cell rows 0 and 1. Marks stay until _begin(), so a cell
// cleared since is merely copied as transparent pixels.
void LiveStrokeLayer::_markCells(const QRect& rect) {
  for (int row = rect.top() / kCell; row <= rect.bottom() / kCell; ++row) {
    for (int column = rect.left() / kCell; column <= rect.right() / kCell; ++column) {
      _inkedCells[std::size_t(row) * _columns + column] = true;
    }
  }
}

// Pixel for pixel: the image lies on the device's pixels; runs of inked
// cells are copied a row of cells at a time.
void LiveStrokeLayer::_blit(QPainter& canvas) const {
  const QTransform world = canvas.worldTransform();
  // What the device adds to the world transform, such as a pixel ratio; setting its inverse as the
  // world transform leaves the identity overall.
  const QTransform deviceBase = world.inverted() * canvas.deviceTransform();
  const QPainter::CompositionMode blend = canvas.compositionMode();
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.setWorldTransform(deviceBase.inverted());
  const QRect image(QPoint(0, 0), _image.size());
  const int rows = _columns == 0 ? 0 : int(_inkedCells.size()) / _columns;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < _columns;) {
      if (!_inkedCells[std::size_t(row) * _columns + column]) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < _columns && _inkedCells[std::size_t(row) * _columns + column]) ++column;
      // Cells 2 to 4 give x 128 and width 192; the intersection trims cells that stick out past
      // the image edge.
      const QRect run = QRect(first * kCell, row * kCell, (column - first) * kCell, kCell) & image;
      canvas.drawImage(run.topLeft(), _image, run);
    }
  }
  canvas.setWorldTransform(world);
  canvas.setCompositionMode(blend);
}
