#pragma once

#include "folira/drawpath/insertion_ordered_map.h"
#include "folira/drawpath/vertex_mesh.h"

#include <QImage>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// Device-pixel images of finished ink for painters on raster devices, which
// repaint the same strokes frame after frame. Filling a stroke's outline
// with antialiasing costs the raster engine far more than copying the
// pixels it gave: the second time a mesh list is drawn with the same colour,
// scale, rotation and sub-pixel phase, its fill is rasterised once into an
// image of its own, and later repaints copy that image, pixel for pixel what
// filling gives. A list drawn at a new placement (a zoom step) is filled
// directly. Lists outside the painter's clip are skipped either way.
//
// Entries are keyed by the identity of the mesh list and never prolong its
// life; images stay within a byte budget, the least recently drawn dropped
// first. UI thread only.
class MeshRasterCache {
 public:
  // Draws the meshes on a painter, translated already to their origin.
  using Paint = std::function<void(QPainter&)>;

  static MeshRasterCache& instance();

  // The part of the painter's device that can change, in device pixels;
  // none when the painter does not paint pixels (pictures, PDF), where
  // drawing must stay vector.
  static std::optional<QRectF> visibleDeviceRect(const QPainter& canvas);

  // colour: the one colour of the paint, none when the meshes carry their
  // own; part of the placement. paint draws the meshes in the painter's
  // current transform.
  void draw(QPainter& canvas, const QRectF& visibleDeviceRect, const VertexMeshList& meshes,
            std::optional<QRgb> colour, const Paint& paint);

  qint64 debugImageBytes() const { return _bytes; }

 private:
  struct Placement {
    qreal m11, m12, m21, m22;
    // The fractional part of the device translation.
    qreal phaseX, phaseY;
    std::optional<QRgb> colour;

    bool operator==(const Placement&) const = default;
  };

  struct Entry {
    std::weak_ptr<const std::vector<VertexMeshPtr>> meshes;
    // Of the fill, in the meshes' own coordinates.
    QRectF bounds;
    std::optional<Placement> placement;
    // The fill at that placement, once drawn there twice, and its top-left
    // from the integral part of the device translation.
    QImage image;
    QPoint imageOffset;
  };

  MeshRasterCache() = default;

  Entry& _entryFor(const VertexMeshList& meshes);
  QImage& _scratchImage();
  bool _rasterise(Entry& entry, const QTransform& device, const QPainter& canvas, const Paint& paint);
  static void _blit(QPainter& canvas, const Entry& entry, const QTransform& device);
  void _setImage(Entry& entry, QImage image);
  void _trim();

  InsertionOrderedMap<const void*, Entry> _entries;
  qint64 _bytes = 0;
  // Transparent between fills.
  QImage _scratch;
};
