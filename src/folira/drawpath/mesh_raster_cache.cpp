#include "folira/drawpath/mesh_raster_cache.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

constexpr qint64 kByteBudget = 64 * 1024 * 1024;
constexpr std::size_t kRasterEntryLimit = 32768;
// Larger fills (a whole page of ink at a high zoom) are filled directly.
constexpr qint64 kImagePixelLimit = 4 * 1024 * 1024;
// Far beyond any device, for devices whose extent in device space is unknown.
constexpr qreal kUnbounded = 1e9;
// The side of the scratch image that small fills are drawn on.
constexpr int kScratchSide = 512;

QRectF fillBounds(const std::vector<VertexMeshPtr>& meshes) {
  QRectF bounds;
  for (const VertexMeshPtr& mesh : meshes) {
    for (const ColouredPath& part : mesh->fill()) bounds |= part.path.boundingRect();
  }
  return bounds;
}

QTransform withoutWholePixels(const QTransform& device) {
  return device * QTransform::fromTranslate(-std::floor(device.dx()), -std::floor(device.dy()));
}

}  // namespace

MeshRasterCache& MeshRasterCache::instance() {
  static MeshRasterCache cache;
  return cache;
}

std::optional<QRectF> MeshRasterCache::visibleDeviceRect(const QPainter& canvas) {
  const QPaintEngine* engine = canvas.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return std::nullopt;
  // Only an image's own pixels are sure to be the painter's device space: a
  // widget may be drawn into a larger backing store at an offset.
  const QPaintDevice* device = canvas.device();
  QRectF visible = device->devType() == QInternal::Image
                       ? QRectF(QPointF(0, 0), QSizeF(static_cast<const QImage*>(device)->size()))
                       : QRectF(QPointF(-kUnbounded, -kUnbounded), QPointF(kUnbounded, kUnbounded));
  if (canvas.hasClipping()) visible &= canvas.deviceTransform().mapRect(canvas.clipBoundingRect());
  return visible;
}

MeshRasterCache::Entry& MeshRasterCache::_entryFor(const VertexMeshList& meshes) {
  Entry* entry = _entries.touch(meshes.get());
  // Another list that lives where a released one lived.
  if (entry && entry->meshes.lock() != meshes) {
    _setImage(*entry, {});
    *entry = Entry{};
  }
  if (!entry) {
    entry = &_entries.insertNewest(meshes.get(), Entry{});
    _trim();
  }
  if (entry->meshes.expired()) {
    entry->meshes = meshes;
    entry->bounds = fillBounds(*meshes);
  }
  return *entry;
}

void MeshRasterCache::draw(QPainter& canvas, const QRectF& visibleDeviceRect, const VertexMeshList& meshes,
                           std::optional<QRgb> colour, const Paint& paint) {
  const QTransform device = canvas.deviceTransform();
  if (meshes->empty() || device.type() == QTransform::TxProject || !device.isInvertible()) {
    paint(canvas);
    return;
  }
  Entry& entry = _entryFor(meshes);
  // Antialiasing reaches one pixel beyond the outline.
  if (!device.mapRect(entry.bounds).adjusted(-1, -1, 1, 1).intersects(visibleDeviceRect)) return;
  const QTransform phase = withoutWholePixels(device);
  const Placement placement{phase.m11(), phase.m12(), phase.m21(), phase.m22(), phase.dx(), phase.dy(), colour};
  if (entry.placement != placement) {
    entry.placement = placement;
    _setImage(entry, {});
    paint(canvas);
    return;
  }
  if (entry.image.isNull() && !_rasterise(entry, device, canvas, paint)) {
    paint(canvas);
    return;
  }
  _blit(canvas, entry, device);
  _trim();
}

QImage& MeshRasterCache::_scratchImage() {
  if (_scratch.isNull()) {
    _scratch = QImage(kScratchSide, kScratchSide, QImage::Format_ARGB32_Premultiplied);
    _scratch.fill(Qt::transparent);
  }
  return _scratch;
}

bool MeshRasterCache::_rasterise(Entry& entry, const QTransform& device, const QPainter& canvas, const Paint& paint) {
  const QTransform phase = withoutWholePixels(device);
  const QRect rect = phase.mapRect(entry.bounds).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (rect.isEmpty() || qint64(rect.width()) * rect.height() > kImagePixelLimit) return false;
  // Small fills are drawn on one scratch image, whose paint engine is made
  // once, and copied out: a paint engine per image would cost more than the
  // fill.
  const bool small = rect.width() <= kScratchSide && rect.height() <= kScratchSide;
  QImage large;
  if (!small) {
    large = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::transparent);
  }
  QImage& target = small ? _scratchImage() : large;
  const QRect area(QPoint(0, 0), rect.size());
  QPainter painter(&target);
  painter.setRenderHints(canvas.renderHints());
  painter.setTransform(phase * QTransform::fromTranslate(-rect.left(), -rect.top()));
  paint(painter);
  painter.end();
  entry.imageOffset = rect.topLeft();
  _setImage(entry, small ? target.copy(area) : std::move(large));
  if (small) {
    QPainter eraser(&target);
    eraser.setCompositionMode(QPainter::CompositionMode_Source);
    eraser.fillRect(area, Qt::transparent);
  }
  return true;
}

void MeshRasterCache::_blit(QPainter& canvas, const Entry& entry, const QTransform& device) {
  // What the device adds to the painter's own transform (a pixel ratio).
  const QTransform world = canvas.worldTransform();
  const QTransform deviceBase = world.inverted() * device;
  const QPointF topLeft(std::floor(device.dx()) + entry.imageOffset.x(),
                        std::floor(device.dy()) + entry.imageOffset.y());
  // Only the transform and the blend change: a full save of the painter's
  // state would cost more than the copy itself.
  const QPainter::CompositionMode blend = canvas.compositionMode();
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.setWorldTransform(QTransform::fromTranslate(topLeft.x(), topLeft.y()) * deviceBase.inverted());
  canvas.drawImage(QPointF(0, 0), entry.image);
  canvas.setWorldTransform(world);
  canvas.setCompositionMode(blend);
}

void MeshRasterCache::_setImage(Entry& entry, QImage image) {
  _bytes -= entry.image.sizeInBytes();
  entry.image = std::move(image);
  _bytes += entry.image.sizeInBytes();
}

void MeshRasterCache::_trim() {
  while (_entries.size() > 1 && (_bytes > kByteBudget || _entries.size() > kRasterEntryLimit)) {
    _bytes -= _entries.oldest().second.image.sizeInBytes();
    _entries.eraseOldest();
  }
}
